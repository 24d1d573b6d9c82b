// References to objects that survive the reuse of their address: each watched object gets a
// serial from a counter that never repeats, and the kernel's free hook drops it, so a new object
// at the same address is watched, if ever, under another serial.
#include "shell/ui/objectref.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "kernel/kernel_internal.h"

namespace {

std::mutex refs_mutex;
std::unordered_map<void *, uint64_t> refs;  // guarded by refs_mutex
uint64_t last_serial = 0;                    // guarded by refs_mutex
// How many objects are watched: the free hook returns at once while there are none.
std::atomic<size_t> watched{0};

// Objects are freed on any thread (the scheduler's in overdrive).
void objectref_freed(void *x) {
  if (!watched.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(refs_mutex);
  if (refs.erase(x)) watched.store(refs.size(), std::memory_order_release);
}

}  // namespace

void objectref_init(void) { object_setfreedhook(objectref_freed); }

uint64_t objectref_watch(void *x) {
  if (!x) return 0;
  objectref_init();
  std::lock_guard<std::mutex> lock(refs_mutex);
  auto [it, made] = refs.try_emplace(x, 0);
  if (made) {
    it->second = ++last_serial;
    watched.store(refs.size(), std::memory_order_release);
  }
  return it->second;
}

bool objectref_is(void *x, uint64_t serial) {
  if (!x || !serial) return false;
  std::lock_guard<std::mutex> lock(refs_mutex);
  auto it = refs.find(x);
  return it != refs.end() && it->second == serial;
}

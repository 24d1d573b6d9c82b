// The registry of live objects behind the validity test. Lookups are lock-free probes of an
// open-addressed table of addresses; changes take a mutex. A table outgrown is kept, not freed,
// so that a reader still probing it never touches freed memory.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "kel/kel_class.h"
#include "kernel_internal.h"

namespace {

constexpr uintptr_t kEmpty = 0;
constexpr uintptr_t kTombstone = 1;

struct LiveTable {
  size_t mask;
  std::atomic<uintptr_t> *slots;
};

std::atomic<LiveTable *> live_table{nullptr};
std::mutex live_mutex;
size_t live_count = 0;
size_t live_used = 0;  // live entries plus tombstones
std::vector<LiveTable *> &retired() {
  static auto *tables = new std::vector<LiveTable *>;  // never destroyed: kept for the process
  return *tables;
}

size_t slot_of(uintptr_t p, size_t mask) {
  uint64_t h = (uint64_t)p * 0x9E3779B97F4A7C15ull;
  return (size_t)(h >> 17) & mask;
}

LiveTable *make_table(size_t capacity) {
  auto *t = new LiveTable;
  t->mask = capacity - 1;
  t->slots = new std::atomic<uintptr_t>[capacity];
  for (size_t i = 0; i < capacity; i++) t->slots[i].store(kEmpty, std::memory_order_relaxed);
  return t;
}

void put(LiveTable *t, uintptr_t p) {
  size_t i = slot_of(p, t->mask);
  while (true) {
    uintptr_t v = t->slots[i].load(std::memory_order_relaxed);
    if (v == kEmpty || v == kTombstone) {
      t->slots[i].store(p, std::memory_order_release);
      return;
    }
    i = (i + 1) & t->mask;
  }
}

// Rebuilds the table without tombstones, larger when it is more than a quarter full.
void rehash_locked() {
  LiveTable *old = live_table.load(std::memory_order_relaxed);
  size_t capacity = old ? old->mask + 1 : 1024;
  while (live_count * 4 >= capacity) capacity *= 2;
  LiveTable *t = make_table(capacity);
  if (old)
    for (size_t i = 0; i <= old->mask; i++) {
      uintptr_t v = old->slots[i].load(std::memory_order_relaxed);
      if (v != kEmpty && v != kTombstone) put(t, v);
    }
  live_used = live_count;
  live_table.store(t, std::memory_order_release);
  if (old) retired().push_back(old);
}

}  // namespace

size_t object_live_count() {
  std::lock_guard<std::mutex> lock(live_mutex);
  return live_count;
}

extern "C" {

void object_live_add(void *x) {
  if (!x) return;
  std::lock_guard<std::mutex> lock(live_mutex);
  LiveTable *t = live_table.load(std::memory_order_relaxed);
  if (!t || (live_used + 1) * 2 > t->mask + 1) {
    rehash_locked();
    t = live_table.load(std::memory_order_relaxed);
  }
  uintptr_t p = (uintptr_t)x;
  size_t i = slot_of(p, t->mask);
  // Already present: nothing to do; otherwise take the first free slot.
  for (size_t j = i;; j = (j + 1) & t->mask) {
    uintptr_t v = t->slots[j].load(std::memory_order_relaxed);
    if (v == p) return;
    if (v == kEmpty) break;
  }
  for (;; i = (i + 1) & t->mask) {
    uintptr_t v = t->slots[i].load(std::memory_order_relaxed);
    if (v == kEmpty || v == kTombstone) {
      if (v == kEmpty) live_used++;
      t->slots[i].store(p, std::memory_order_release);
      live_count++;
      return;
    }
  }
}

void object_live_remove(void *x) {
  if (!x) return;
  std::lock_guard<std::mutex> lock(live_mutex);
  LiveTable *t = live_table.load(std::memory_order_relaxed);
  if (!t) return;
  uintptr_t p = (uintptr_t)x;
  for (size_t i = slot_of(p, t->mask);; i = (i + 1) & t->mask) {
    uintptr_t v = t->slots[i].load(std::memory_order_relaxed);
    if (v == kEmpty) return;
    if (v == p) {
      t->slots[i].store(kTombstone, std::memory_order_release);
      live_count--;
      return;
    }
  }
}

int object_isvalid(const void *x) {
  if (!x) return 0;
  LiveTable *t = live_table.load(std::memory_order_acquire);
  if (!t) return 0;
  uintptr_t p = (uintptr_t)x;
  for (size_t i = slot_of(p, t->mask);; i = (i + 1) & t->mask) {
    uintptr_t v = t->slots[i].load(std::memory_order_acquire);
    if (v == p) return __atomic_load_n(&((const t_object *)x)->o_magic, __ATOMIC_ACQUIRE) == KEL_MAGIC;
    if (v == kEmpty) return 0;
  }
}

}  // extern "C"

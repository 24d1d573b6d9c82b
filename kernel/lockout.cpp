// The lockout flag: raised while kernel code changes shared lists or makes objects, so that no
// scheduler pass runs meanwhile.
// Each thread raises and restores its own flag; the process-wide flag is up while any thread's
// is. A thread that restores what it saved therefore never lowers another thread's flag, nor
// leaves the flag up because another thread restored in between. The kernel's own raises
// around its list changes are counted apart.
#include <atomic>

#include "kel/kel_kernel.h"
#include "kernel_internal.h"

namespace {
thread_local short thread_flag = 0;
std::atomic<int> raised_threads{0};
std::atomic<int> kernel_raised{0};
}  // namespace

void lockout_raise() { kernel_raised.fetch_add(1, std::memory_order_acq_rel); }
void lockout_lower() { kernel_raised.fetch_sub(1, std::memory_order_acq_rel); }

bool lockout_raisedelsewhere() {
  const int others = raised_threads.load(std::memory_order_acquire) - (thread_flag ? 1 : 0);
  return others > 0 || kernel_raised.load(std::memory_order_acquire) > 0;
}

extern "C" {

short lockout_set(short n) {
  short old = thread_flag;
  thread_flag = n;
  if (!old && n)
    raised_threads.fetch_add(1, std::memory_order_acq_rel);
  else if (old && !n)
    raised_threads.fetch_sub(1, std::memory_order_acq_rel);
  return old;
}

short lockout_get(void) {
  return raised_threads.load(std::memory_order_acquire) > 0 || kernel_raised.load(std::memory_order_acquire) > 0;
}

}  // extern "C"

// The lockout flag: raised while kernel code changes shared lists, so a tick waits for it.
// lockout_set sets the flag that callers save and restore; the kernel's own raises are counted
// apart, so threads that raise and lower at once never leave it up nor take it down under
// another thread.
#include <atomic>

#include "kel/kel_kernel.h"
#include "kernel_internal.h"

namespace {
std::atomic<short> lockout_flag{0};
std::atomic<int> lockout_raised{0};
}  // namespace

void lockout_raise() { lockout_raised.fetch_add(1, std::memory_order_acq_rel); }
void lockout_lower() { lockout_raised.fetch_sub(1, std::memory_order_acq_rel); }

extern "C" {

short lockout_set(short n) { return lockout_flag.exchange(n, std::memory_order_acq_rel); }

short lockout_get(void) {
  return lockout_flag.load(std::memory_order_acquire) || lockout_raised.load(std::memory_order_acquire) > 0;
}

}  // extern "C"

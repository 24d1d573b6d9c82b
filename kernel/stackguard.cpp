// The stack guard of delivery: a depth counter per thread, and from depth 24 on a check of the
// stack position against the calling thread's own stack limit. An overflow drops the message,
// raises the alert and stops the scheduler, instead of crashing the program.
#include "inout_internal.h"
#include "kel/kel_alert.h"
#include "kernel_internal.h"
#include "platsys/stack.h"

namespace {

// The space kept below the limit for the alert and the code that unwinds: 64-bit frames are
// larger than the frames the classic 40000 bytes were measured on.
constexpr size_t kMarginMax = 128 * 1024;
constexpr size_t kMarginMin = 40000;

uintptr_t compute_limit() {
  size_t size = 0;
  uintptr_t lowest = sysstack_lowest(&size);
  if (!lowest) {
    // Without the thread's bounds: allow 250000 bytes below the position of the first check.
    return (uintptr_t)__builtin_frame_address(0) - 250000;
  }
  size_t margin = size / 4;
  if (margin > kMarginMax) margin = kMarginMax;
  if (margin < kMarginMin) margin = kMarginMin;
  return lowest + margin;
}

}  // namespace

constinit thread_local DeliveryGuard delivery_guard __attribute__((tls_model("initial-exec"))) = {0, 0};

__attribute__((noinline, cold)) bool delivery_checkstack() {
  DeliveryGuard &g = delivery_guard;
  if (!g.limit) g.limit = compute_limit();
  if ((uintptr_t)__builtin_frame_address(0) >= g.limit) return true;
  g.depth = 0;
  ouchstring("Stack overflow. Choose Resume to restart the scheduler");
  sched_overflow();
  return false;
}

t_atom_long delivery_depth() { return delivery_guard.depth; }

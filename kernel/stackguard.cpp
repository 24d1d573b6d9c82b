// The stack guard of delivery: a depth counter per thread, and from depth 24 on a check of the
// stack position against the calling thread's own stack limit. An overflow drops the message,
// raises the alert and stops the scheduler, instead of crashing the program; every delivery on
// the thread is then refused until its outermost delivery has returned, so the recursion
// unwinds instead of starting again from each level it returns to.
#include <cstdint>

#include "inout_internal.h"
#include "kernel_internal.h"
#include "platsys/stack.h"

namespace {

// The space kept below the limit for the alert (its formatting and the console it goes to)
// and for the frames of the delivery that finds the overflow: 64-bit frames are larger than the
// frames the classic 40000 bytes were measured on.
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

constinit thread_local DeliveryGuard delivery_guard __attribute__((tls_model("initial-exec"))) = {
    0, UINTPTR_MAX, 0, nullptr, false};

__attribute__((noinline, cold)) bool delivery_checkstack() {
  DeliveryGuard &g = delivery_guard;
  if (g.depth & kDeliveryRefusing) {
    g.depth--;
    return false;
  }
  if (!g.stacklimit) {
    g.stacklimit = compute_limit();
    g.limit = g.stacklimit;
  }
  if ((uintptr_t)__builtin_frame_address(0) >= g.limit) return true;
  // The deliveries under way unwind, each refused a further delivery, until the outermost
  // returns; the alert runs now, in the space kept below the limit.
  g.depth = (g.depth - 1) | kDeliveryRefusing;
  g.limit = UINTPTR_MAX;
  g.unsettled = true;
  sched_stackoverflow();
  return false;
}

__attribute__((noinline, cold)) void delivery_settle() {
  DeliveryGuard &g = delivery_guard;
  if (g.depth & ~kDeliveryRefusing) return;  // deliveries still running
  g.depth = 0;
  g.limit = g.stacklimit ? g.stacklimit : UINTPTR_MAX;
  g.unsettled = false;
  outletconn *c = g.removed;
  g.removed = nullptr;
  while (c) {
    outletconn *prev = c->prev;
    kel_freebytes(c, sizeof *c);
    c = prev;
  }
}

void delivery_keepremoved(outletconn *c) {
  DeliveryGuard &g = delivery_guard;
  // A connection kept earlier that leads to this one now leads past it.
  for (outletconn *k = g.removed; k; k = k->prev)
    if (k->next == c) k->next = c->next;
  c->prev = g.removed;
  g.removed = c;
  g.unsettled = true;
}

t_atom_long delivery_depth() { return (t_atom_long)(delivery_guard.depth & ~kDeliveryRefusing); }

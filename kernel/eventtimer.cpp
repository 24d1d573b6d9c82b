// The kernel's part of the event timer's visit on the main thread, for the run loop to call,
// and the same idle work for a host that runs its own event loop.
#include <atomic>

#include "kel/kel_hostloop.h"
#include "kel/kel_pool.h"
#include "kel/kel_qelem.h"
#include "kel/kel_sched.h"
#include "kernel_internal.h"

namespace {

std::atomic<uint32_t> pass_serial{0};

void drain_and_refill() {
  qelem_run();
  if (!systimer_ininterrupt()) {
    mempool_refill(kel_pool_a);
    mempool_refill(kel_pool_b);
  }
}

}  // namespace

uint32_t kel_passserial(void) { return pass_serial.load(); }

uint32_t serialno(void) { return pass_serial.load(); }

void kel_doeventtimerproc(void) {
  pass_serial.fetch_add(1);
  evnum_incr();
  bool overdrive = sched_overdrive();
  if (!overdrive) sched_setlogicaltime(systimer_timertime());
  drain_and_refill();
  if (!overdrive) sched_timerpoll();
}

void plug_preevent(short flag) {
  (void)flag;
  pass_serial.fetch_add(1);
  evnum_incr();
  drain_and_refill();
}

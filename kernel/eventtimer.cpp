// The kernel's part of the event timer's visit on the main thread, for the run loop to call,
// and the same idle work for a host that runs its own event loop; when the next visit is
// wanted, and the wake-up by which anything that makes work for a visit ends the event timer
// thread's wait for it.
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include "kel/kel_hostloop.h"
#include "kel/kel_pool.h"
#include "kel/kel_qelem.h"
#include "kel/kel_sched.h"
#include "kernel_internal.h"
#include "platsys/clock.h"

namespace {

std::atomic<uint32_t> pass_serial{0};

// The wake-up: a serial that every wake raises, and the waiters' count, so that a wake with
// nobody waiting (the common case: a metro's clock set again) costs two atomic operations.
std::atomic<uint64_t> wake_serial{0};
std::atomic<int> waiters{0};
std::mutex wake_mutex;
std::condition_variable wake_cv;

void drain_and_refill() {
  qelem_run();
  if (!systimer_ininterrupt()) {
    mempool_refill(kel_pool_a);
    mempool_refill(kel_pool_b);
  }
}

}  // namespace

uint32_t kel_passserial(void) { return pass_serial.load(); }

void eventtimer_wake(void) {
  wake_serial.fetch_add(1);
  // Both sides are sequentially consistent: either the waiter counted itself before this load,
  // or its test of the serial (under the mutex) comes after the raise above.
  if (waiters.load() == 0) return;
  { std::lock_guard<std::mutex> lock(wake_mutex); }
  wake_cv.notify_all();
}

uint64_t eventtimer_wakeserial(void) { return wake_serial.load(); }

void eventtimer_wait(int64_t deadline_ns, uint64_t serial) {
  std::unique_lock<std::mutex> lock(wake_mutex);
  waiters.fetch_add(1);
  while (wake_serial.load() == serial) {
    if (deadline_ns == INT64_MAX) {
      wake_cv.wait(lock);
      continue;
    }
    const int64_t left = deadline_ns - platsys_monotonic_ns();
    if (left <= 0) break;
    wake_cv.wait_for(lock, std::chrono::nanoseconds(left));
  }
  waiters.fetch_sub(1);
}

void eventtimer_followtime(void) {
  if (sched_overdrive() || sched_isinpoll() || !systimer_followsclock()) return;
  systimer_refresh();
  sched_setlogicaltime(systimer_timertime());
}

int64_t eventtimer_nextvisit_ns(void) {
  if (qelem_pending() || console_echopending()) return 0;
  if (sched_overdrive()) return INT64_MAX;  // the timer thread runs the clocks
  // A tick that ran all its passes may have left due clocks or MIDI input behind.
  if (sched_lastpollfull()) return 0;
  const double due = clocklist_headdue();
  if (due == HUGE_VAL) return INT64_MAX;
  const int64_t at = systimer_deadline_ns(due);
  // A timer time that does not follow the monotonic clock (a test's clock, the timer stopped)
  // is looked at every interval while a clock waits, as a periodic timer would.
  if (at < 0) return 0;
  return at;
}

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

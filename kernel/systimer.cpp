// The millisecond timer driver: a thread of its own wakes every period on the monotonic clock
// (absolute deadlines, so waking late never adds up), writes the timer time and, in
// overdrive, runs the scheduler's tick under the kernel lock. A stop raises the generation,
// so that a callback already under way for a stopped timer does nothing. Outside overdrive
// the timer time is read from the clock itself (systimer_timertime), so the thread has
// nothing to do: it waits until overdrive is switched on or the timer stopped (or an idle
// step at a time, while a test's clock is installed or a test sets a step).
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include "kel/kel_critical.h"
#include "kel/kel_kernel.h"
#include "kel/kel_sched.h"
#include "kel/kel_systhread.h"
#include "kernel_internal.h"
#include "platsys/clock.h"
#include "platsys/thread.h"

volatile char inISR = 0;

namespace {

std::mutex control_mutex;  // start, stop and arm
std::atomic<char> running{0};
std::atomic<uint32_t> timer_thread{0};  // the thread armed for the current generation, 0: none
std::atomic<uint32_t> generation{0};
std::atomic<double> armed_period{0};
std::atomic<double> period_setting{0};
std::atomic<double> start_time{0};
std::atomic<int64_t> anchor_ns{0};  // the monotonic clock at the first start: periods count from it
std::atomic<double> timer_time{0};
volatile char intimer = 0;
std::atomic<char> rerun{0};
std::atomic<double (*)(void)> test_clock{nullptr};
// The idle wait: the step between wakes outside overdrive (0: none, the wait lasts until a
// wake-up), and what ends a wait early.
std::atomic<int64_t> idle_step_ns{0};
std::mutex wake_mutex;
std::condition_variable wake_cv;
std::atomic<uint64_t> idle_waits{0};
std::atomic<uint64_t> callbacks{0};

bool overdrive_on() { return __atomic_load_n(&kel_overdrive, __ATOMIC_ACQUIRE) != 0; }
void set_intimer(char v) { __atomic_store_n(&intimer, v, __ATOMIC_RELEASE); }

// Ends an idle wait at once. The mutex orders the change the waiter tests (overdrive or the
// generation, already stored) before its test, so no wake-up is lost.
void wake_timer() {
  { std::lock_guard<std::mutex> lock(wake_mutex); }
  wake_cv.notify_all();
}

// Outside overdrive: waits until the next whole idle step counted from the anchor (without a
// step, until a wake-up), or until overdrive is switched on or the timer stopped. Returns the
// monotonic time it ended.
int64_t idle_wait(uint32_t gen, int64_t anchor) {
  int64_t step = idle_step_ns.load();
  // A test's clock is not read between callbacks: the thread writes it every 50 ms.
  if (step == 0 && test_clock.load()) step = 50 * 1000000;
  int64_t now = platsys_monotonic_ns();
  const int64_t deadline = step > 0 ? anchor + ((now - anchor) / step + 1) * step : INT64_MAX;
  idle_waits.fetch_add(1);
  std::unique_lock<std::mutex> lock(wake_mutex);
  while (now < deadline && !overdrive_on() && generation.load(std::memory_order_acquire) == gen) {
    if (deadline == INT64_MAX) {
      if (test_clock.load()) break;  // installed while waiting: step from here
      wake_cv.wait(lock);
    }
    else
      wake_cv.wait_for(lock, std::chrono::nanoseconds(deadline - now));
    now = platsys_monotonic_ns();
  }
  return now;
}

// Wakes on whole periods counted from the first start, so that the timer time of each
// callback falls on the period (a clock due at 5 ms is seen at 5 ms, not 5 ms and the time it
// took to start the thread). Periods missed are skipped, not made up in a burst.
void *timer_main(void *arg) {
  uint32_t gen = (uint32_t)(uintptr_t)arg;
  platsys_thread_lowlatency();
  int64_t anchor = anchor_ns.load();
  int64_t next = 0;
  while (generation.load(std::memory_order_acquire) == gen) {
    double period = std::floor(armed_period.load());
    int64_t step = (int64_t)(period < 1 ? 1 : period) * 1000000;
    int64_t now = platsys_monotonic_ns();
    if (!overdrive_on()) {
      now = idle_wait(gen, anchor);
      // Back on the period's whole steps from here, should overdrive have woken the wait.
      next = anchor + ((now - anchor) / step) * step;
      systimer_callback(gen);
      continue;
    }
    next += step;
    if (next <= now) next = anchor + ((now - anchor) / step + 1) * step;
    platsys_sleep_until_ns(next);
    systimer_callback(gen);
  }
  return nullptr;
}

// Under control_mutex: arms a timer thread for the current generation at the period setting.
void arm_locked() {
  double setting = period_setting.load();
  if (setting == armed_period.load() && timer_thread.load()) return;
  armed_period.store(setting);
  if (timer_thread.load()) return;  // the running thread takes the new period at its next wait
  uint32_t id = 0;
  if (platsys_thread_start(timer_main, (void *)(uintptr_t)generation.load(), 0, &id) == 0) timer_thread.store(id);
}

// One tick on the timer thread; a busy kernel lock or a raised lockout flag skips it.
void tick_on_timer() {
  if (lockout_get() || critical_tryenter(kel_kernel_lock) != 0) return;
  set_intimer(1);
  sched_timerpoll();
  critical_exit(kel_kernel_lock);
  set_intimer(0);
}

}  // namespace

double systimer_ms(void) {
  if (auto clock = test_clock.load()) return clock();
  return (double)platsys_monotonic_ns() / 1e6;
}

void systimer_setclock(double (*ms)(void)) {
  test_clock.store(ms);
  wake_timer();  // an idle wait without a step takes one
}

void systimer_start(void) {
  std::lock_guard<std::mutex> lock(control_mutex);
  if (timer_thread.load()) return;
  if (period_setting.load() == 0) period_setting.store(1);
  if (start_time.load() == 0) {
    start_time.store(systimer_ms());
    anchor_ns.store(platsys_monotonic_ns());
  }
  arm_locked();
  running.store(1);
}

void systimer_stop(void) {
  uint32_t thread;
  {
    std::lock_guard<std::mutex> lock(control_mutex);
    if (!running.load()) return;
    thread = timer_thread.exchange(0);
    armed_period.store(0);
    generation.fetch_add(1);
    running.store(0);
  }
  wake_timer();
  if (!thread) return;
  // The timer thread may stop its own timer from inside a tick: it ends on its own then.
  if (thread == platsys_thread_self())
    platsys_thread_detach(thread);
  else
    platsys_thread_join(thread, nullptr);
}

void systimer_setinterval(double ms) { period_setting.store(ms < 1 ? 1 : ms); }

int systimer_isrunning(void) { return running.load(); }

uint32_t systimer_generation(void) { return generation.load(); }

void systimer_callback(uint32_t gen) {
  if (gen != generation.load(std::memory_order_acquire)) return;
  callbacks.fetch_add(1, std::memory_order_relaxed);
  timer_time.store(systimer_ms() - start_time.load());
  if (overdrive_on() && !__atomic_load_n(&intimer, __ATOMIC_ACQUIRE)) tick_on_timer();
  std::lock_guard<std::mutex> lock(control_mutex);
  if (gen == generation.load() && running.load()) arm_locked();
}

void systimer_takeoverpoll(void) {
  if (__atomic_exchange_n(&intimer, (char)1, __ATOMIC_ACQ_REL)) {
    rerun.store(1);
    return;
  }
  do {
    rerun.store(0);
    if (!overdrive_on()) break;
    if (critical_tryenter(kel_kernel_lock) != 0) continue;
    if (critical_tryenter(kel_clock_lock) == 0) {
      sched_poll();
      critical_exit(kel_clock_lock);
    }
    critical_exit(kel_kernel_lock);
  } while (rerun.load());
  set_intimer(0);
}

void systimer_refresh(void) {
  if (running.load() && !overdrive_on()) timer_time.store(systimer_ms() - start_time.load());
}

void systimer_overdrivechanged(void) { wake_timer(); }

// The timer time is the monotonic clock less the start time; a microsecond more keeps a clock
// due at ms from being missed by the rounding of the time read at the wake.
bool systimer_followsclock(void) { return !test_clock.load() && running.load(); }

int64_t systimer_deadline_ns(double ms) {
  if (!systimer_followsclock()) return -1;
  const double ns = std::ceil((ms + start_time.load()) * 1e6) + 1000;
  if (!(ns < 9e18)) return INT64_MAX;
  return ns < 0 ? 0 : (int64_t)ns;
}

void systimer_setidlestep(double ms) { idle_step_ns.store(ms <= 0 ? 0 : (int64_t)(ms < 1 ? 1 : ms) * 1000000); }

uint64_t systimer_idlewaits(void) { return idle_waits.load(); }

uint64_t systimer_callbacks(void) { return callbacks.load(std::memory_order_relaxed); }

int systimer_intimer(void) { return __atomic_load_n(&intimer, __ATOMIC_ACQUIRE); }
volatile char *systimer_intimerflag(void) { return &intimer; }
double systimer_timertime(void) {
  // Outside overdrive on the monotonic clock the time is the clock's now, as a thread waking
  // every period would have written it; a test's clock keeps to what the callbacks wrote.
  if (!overdrive_on() && systimer_followsclock()) return systimer_ms() - start_time.load();
  return timer_time.load();
}
void systimer_settimertime(double ms) { timer_time.store(ms); }

extern "C" {

double systimer_gettime(void) { return systimer_ms() - start_time.load(); }

t_atom_long inisr_set(t_atom_long flag) {
  return __atomic_exchange_n(&inISR, (char)(flag != 0), __ATOMIC_ACQ_REL);
}

}  // extern "C"

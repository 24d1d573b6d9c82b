// The event timer: a thread of its own ticks every event interval and, when no tick is waiting,
// posts one event-timer message that wakes the event loop; the Toolbox's pump (WaitNextEvent and
// every step of every modal loop) then makes the visit on the main thread. So at most one tick is
// ever waiting, a busy main thread never piles them up, and the scheduler runs while the mouse
// is held in a drag, a menu, a scroll bar or a dialog.
#include <atomic>
#include <mutex>

#include "kel/kel.h"
#include "kernel/kernel_internal.h"
#include "platform/toolbox/host_internal.h"
#include "platsys/clock.h"
#include "platsys/thread.h"
#include "shell/shell_internal.h"
#include "toolbox/events.h"

namespace {

std::atomic<uint32_t> generation{0};
std::atomic<int> pending{0};
std::atomic<bool> running{false};
std::mutex control;
uint32_t timer_thread = 0;

int64_t interval_ns() {
  const t_atom_long ms = kel_settings.eventinterval > 0 ? kel_settings.eventinterval : 1;
  return (int64_t)ms * 1000000;
}

// Wakes on whole intervals counted from the last (re)start; a late wake is one tick, never a
// burst of the ticks it missed. A tick armed before a restart carries the old generation and
// is dropped.
void *timer_main(void *) {
  platsys_thread_lowlatency();
  uint32_t gen = generation.load();
  int64_t next = platsys_monotonic_ns();
  while (running.load()) {
    const uint32_t now_gen = generation.load();
    if (now_gen != gen) {
      gen = now_gen;
      next = platsys_monotonic_ns();
    }
    next += interval_ns();
    const int64_t now = platsys_monotonic_ns();
    if (next <= now) next = now + interval_ns();
    platsys_sleep_until_ns(next);
    // The scheduler timer's thread sleeps outside overdrive: the visit reads a fresh time.
    systimer_refresh();
    main_eventtimer_callback(gen);
  }
  return nullptr;
}

}  // namespace

uint32_t main_eventtimer_generation(void) { return generation.load(); }

void main_eventtimer_callback(uint32_t gen) {
  if (gen != generation.load()) return;
  int none = 0;
  if (!pending.compare_exchange_strong(none, 1)) return;
  tb_post_internal(kInternalEventTimer, nullptr);
}

void main_eventtimer_hook(void *) {
  // After quit nothing more runs: the loop returns after the event that set the flag.
  if (!pending.load() || shell_quitting()) return;
  main_eventtimerproc();
  // What the visit posted reaches standard output whole, not with the next line.
  console_echoflush();
  pending.store(0);
}

void main_seteventtimer(void) {
  std::lock_guard<std::mutex> lock(control);
  generation.fetch_add(1);
  if (running.load()) return;  // the running thread takes the new interval at its next wake
  running.store(true);
  if (platsys_thread_start(timer_main, nullptr, 0, &timer_thread) != 0) {
    running.store(false);
    timer_thread = 0;
  }
}

void main_stopeventtimer(void) {
  uint32_t thread;
  {
    std::lock_guard<std::mutex> lock(control);
    if (!running.exchange(false)) return;
    generation.fetch_add(1);
    thread = timer_thread;
    timer_thread = 0;
  }
  if (thread) platsys_thread_join(thread, nullptr);
  pending.store(0);
}

// The event timer: a thread of its own waits until a visit is wanted (the next clock falls
// due, an element is queued, a line waits for its end; at most one visit per event interval)
// and then posts one event-timer message that wakes the event loop; the Toolbox's pump
// (WaitNextEvent and every step of every modal loop) then makes the visit on the main thread.
// So at most one tick is ever waiting, a busy main thread never piles them up, the scheduler
// runs while the mouse is held in a drag, a menu, a scroll bar or a dialog, and an idle
// program sleeps.
#include <algorithm>
#include <atomic>
#include <climits>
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

// When the shell's own periodic work (the idle routine) next wants a visit; null: none.
std::atomic<int64_t (*)(void)> duty{nullptr};

int64_t interval_ns() {
  const t_atom_long ms = kel_settings.eventinterval > 0 ? kel_settings.eventinterval : 1;
  return (int64_t)ms * 1000000;
}

// Ticks when a visit is wanted and the last tick is one interval old; while a tick waits for
// its visit the thread sleeps until the visit's end wakes it. A tick armed before a restart
// carries the old generation and is dropped.
void *timer_main(void *) {
  platsys_thread_lowlatency();
  uint32_t gen = generation.load();
  int64_t last = INT64_MIN / 2;
  while (running.load()) {
    // Read before everything the wait depends on: a change after it ends the wait at once.
    const uint64_t serial = eventtimer_wakeserial();
    const uint32_t now_gen = generation.load();
    if (now_gen != gen) {
      gen = now_gen;
      last = INT64_MIN / 2;
    }
    if (pending.load()) {
      eventtimer_wait(INT64_MAX, serial);
      continue;
    }
    int64_t at = eventtimer_nextvisit_ns();
    if (auto next = duty.load()) at = std::min(at, next());
    if (at != INT64_MAX) at = std::max(at, last + interval_ns());
    const int64_t now = platsys_monotonic_ns();
    if (at > now) {
      eventtimer_wait(at, serial);
      continue;
    }
    last = now;
    // The scheduler timer's thread sleeps outside overdrive: the visit reads a fresh time.
    systimer_refresh();
    main_eventtimer_callback(gen);
  }
  return nullptr;
}

}  // namespace

uint32_t main_eventtimer_generation(void) { return generation.load(); }

void main_seteventtimerduty(int64_t (*next_ns)(void)) {
  duty.store(next_ns);
  eventtimer_wake();
}

void main_eventtimer_callback(uint32_t gen) {
  if (gen != generation.load()) return;
  int none = 0;
  if (!pending.compare_exchange_strong(none, 1)) return;
  tb_post_internal(kInternalEventTimer, nullptr);
}

void main_eventtimer_hook(void *) {
  // After quit nothing more runs: the loop returns after the event that set the flag.
  if (shell_quitting()) return;
  if (!pending.load()) {
    eventtimer_followtime();
    return;
  }
  main_eventtimerproc();
  // What the visit posted reaches standard output whole, not with the next line.
  console_echoflush();
  pending.store(0);
  eventtimer_wake();  // the thread waits for this visit's end to look at what is due next
}

void main_seteventtimer(void) {
  std::lock_guard<std::mutex> lock(control);
  generation.fetch_add(1);
  if (running.load()) {
    eventtimer_wake();  // the running thread takes the new interval at once
    return;
  }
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
  eventtimer_wake();
  if (thread) platsys_thread_join(thread, nullptr);
  pending.store(0);
}

// The event timer's thread on the real clocks: with nothing due it posts no ticks and the
// program sleeps; a clock set, an element queued or a call deferred from another thread
// while it sleeps wakes it, and the visit that follows serves them.
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "../support/thread_test.h"
#include "../toolbox/ui_fixture.h"
#include "kel/kel.h"
#include "kel/kel_hostloop.h"
#include "kernel/kernel_internal.h"
#include "shell/shell_internal.h"
#include "shell/ui/uibox.h"

namespace {

using Clock = std::chrono::steady_clock;

class EventTimerIdleThreads : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    clocklist_empty();
    while (qelem_run()) {
    }
    sched_restart();
    sched_resume();
    sched_setoverdrive(0);
    systimer_setclock(nullptr);
    saved_interval_ = kel_settings.eventinterval;
    kel_settings.eventinterval = 2;
    sched_starttimer();
    shell_toolbox_init();
    main_seteventtimer();
    // Whatever start-up left for a visit is served before the tests look.
    pump_for(std::chrono::milliseconds(50));
  }
  void TearDown() override {
    main_stopeventtimer();
    sched_stop();
    clocklist_empty();
    kel_settings.eventinterval = saved_interval_;
    UiTest::TearDown();
  }

  // The run loop's wait, one tick of sleep at a time, for the time given.
  static void pump_for(Clock::duration d) {
    const auto end = Clock::now() + d;
    EventRecord ev;
    while (Clock::now() < end) WaitNextEvent(everyEvent, &ev, 1, nullptr);
  }
  // The same until done() holds; false when ten seconds go by first.
  static bool pump_until(const std::function<bool()> &done) {
    const auto end = Clock::now() + std::chrono::seconds(10);
    EventRecord ev;
    while (!done()) {
      if (Clock::now() >= end) return false;
      WaitNextEvent(everyEvent, &ev, 1, nullptr);
    }
    return true;
  }

  t_atom_long saved_interval_ = 0;
};

// Two hundred milliseconds at an event interval of 2 ms were a hundred visits with nothing to
// do in them.
KEL_THREAD_TEST_F(EventTimerIdleThreads, NothingDueMakesNoVisits) {
  const uint32_t before = kel_passserial();
  pump_for(std::chrono::milliseconds(200));
  EXPECT_LE(kel_passserial() - before, 5u);
}

struct Served {
  std::atomic<int> count{0};
  std::atomic<bool> on_main{false};
};

void *note_served(Served *s) {
  s->on_main.store(systhread_ismainthread() != 0);
  s->count.fetch_add(1);
  return nullptr;
}

// A deferred call's target must be a live object or none: the record served comes apart.
std::atomic<Served *> deferred_record{nullptr};
void deferred_call(void *, t_symbol *, short, t_atom *) { note_served(deferred_record.load()); }

// Each way of handing work to the sleeping event timer from another thread, then served on
// the main thread by a visit.
struct Handover {
  const char *name;
  std::function<void(Served *)> from_thread;
};

KEL_THREAD_TEST_F(EventTimerIdleThreads, WorkFromAnotherThreadWakesTheSleepingTimer) {
  t_clock *clock = nullptr;
  t_qelem *qelem = nullptr;
  const Handover cases[] = {
      {"a clock due in 5 ms",
       [&](Served *s) {
         clock = clock_new(s, (method)note_served);
         clock_fdelay(clock, 5);
       }},
      {"a clock due at once", [&](Served *s) {
         clock = clock_new(s, (method)note_served);
         clock_fdelay(clock, 0);
       }},
      {"a queue element",
       [&](Served *s) {
         qelem = qelem_new(s, (method)note_served);
         qelem_set(qelem);
       }},
      {"a deferred call",
       [](Served *s) {
         deferred_record.store(s);
         defer_low(nullptr, (method)deferred_call, nullptr, 0, nullptr);
       }},
      {"a deferred call at the front",
       [](Served *s) {
         deferred_record.store(s);
         defer(nullptr, (method)deferred_call, nullptr, 0, nullptr);
       }},
  };
  for (const Handover &c : cases) {
    SCOPED_TRACE(c.name);
    // Asleep: a few ticks with nothing to do go by without a visit.
    pump_for(std::chrono::milliseconds(20));
    Served served;
    std::thread([&] { c.from_thread(&served); }).join();
    EXPECT_TRUE(pump_until([&] { return served.count.load() > 0; }));
    EXPECT_EQ(served.count.load(), 1);
    EXPECT_TRUE(served.on_main.load());
    if (clock) freeobject((t_object *)clock);
    if (qelem) qelem_free(qelem);
    clock = nullptr;
    qelem = nullptr;
  }
}

// A clock set far ahead, then one moved before it: the timer wakes for the earlier one and
// the later one is still waiting after it fired.
KEL_THREAD_TEST_F(EventTimerIdleThreads, AClockMovedEarlierFromAnotherThreadIsServed) {
  Served late, early;
  t_clock *later = clock_new(&late, (method)note_served);
  t_clock *sooner = clock_new(&early, (method)note_served);
  clock_fdelay(later, 3600e3);
  pump_for(std::chrono::milliseconds(20));
  std::thread([&] { clock_fdelay(sooner, 10); }).join();
  EXPECT_TRUE(pump_until([&] { return early.count.load() > 0; }));
  EXPECT_EQ(late.count.load(), 0);
  EXPECT_EQ(clocklist_headdue(), later->c_due);
  freeobject((t_object *)later);
  freeobject((t_object *)sooner);
}

// The shell's own periodic work gets its visits while it wants them, and none after.
std::atomic<bool> duty_wanted{false};
int64_t duty_next() { return duty_wanted.load() ? 0 : INT64_MAX; }

KEL_THREAD_TEST_F(EventTimerIdleThreads, TheShellsOwnDutyGetsVisitsWhileItWantsThem) {
  main_seteventtimerduty(duty_next);
  duty_wanted.store(true);
  eventtimer_wake();
  const uint32_t before = kel_passserial();
  EXPECT_TRUE(pump_until([&] { return kel_passserial() - before >= 10; }));
  duty_wanted.store(false);
  main_seteventtimerduty(nullptr);
  pump_for(std::chrono::milliseconds(20));
  const uint32_t after = kel_passserial();
  pump_for(std::chrono::milliseconds(200));
  EXPECT_LE(kel_passserial() - after, 5u);
}

// A box redraw held for the next display frame gets a visit of the sleeping event timer at
// that frame's start, which makes it; then nothing more is due and the visits stop.
std::atomic<int> held_drawn{0};

KEL_THREAD_TEST_F(EventTimerIdleThreads, AHeldBoxRedrawGetsItsVisitAtTheNextFrame) {
  main_idleinit();
  uibox_framereset();
  // Only a key for the pacing: the redraw made again is the counter's.
  auto *box = reinterpret_cast<t_box *>(&held_drawn);
  const t_uiboxagain again = [](void *, t_uiboxdraw) { held_drawn++; };
  held_drawn.store(0);
  // The first asks draw; one asked again within the same frame is held.
  while (uibox_frameready(box, again, nullptr)) {
  }
  ASSERT_NE(uibox_framedue(), INT64_MAX);
  EXPECT_TRUE(pump_until([] { return held_drawn.load() == 1; }));
  EXPECT_EQ(uibox_framedue(), INT64_MAX);
  pump_for(std::chrono::milliseconds(20));
  const uint32_t after = kel_passserial();
  pump_for(std::chrono::milliseconds(200));
  EXPECT_LE(kel_passserial() - after, 5u);
  EXPECT_EQ(held_drawn.load(), 1);
  uibox_frameforget(box);
  main_seteventtimerduty(nullptr);
}

}  // namespace

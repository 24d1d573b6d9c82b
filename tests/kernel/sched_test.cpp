// The scheduler driven by a test clock: clocks in time order, slop, the poll throttle, the
// stops, scheduler objects, overdrive on a timer thread, takeover, the event-timer visit.
#include <gtest/gtest.h>
#include "thread_test.h"

#include <atomic>
#include <chrono>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "console_capture.h"
#include "kel/kel.h"
#include "kernel/kernel_internal.h"

namespace {

struct Fired {
  std::string name;
  double logical;
  bool in_poll;
  bool isr;
  bool main_thread;
};
std::vector<Fired> fired;

struct Owner {
  std::string name;
  t_clock *clock = nullptr;
  t_clock *then = nullptr;  // set to fire at the same time when this one fires
};

void *owner_fire(Owner *o) {
  double t;
  clock_getftime(&t);
  fired.push_back({o->name, t, sched_isinpoll() != 0, isr() != 0, systhread_ismainthread() != 0});
  if (o->then) clock_fset(o->then, t);
  return nullptr;
}

std::atomic<double> fake_now{0};
double fake_clock() { return fake_now.load(); }
// Sets the test clock so that the timer's time (counted from its first start) reads ms.
void set_timer_ms(double ms) { fake_now = fake_now.load() - systimer_gettime() + ms; }

class Sched : public ::testing::Test {
 protected:
  void SetUp() override {
    fired.clear();
    clocklist_empty();
    while (qelem_run()) {
    }
    sched_restart();
    sched_resume();
    sched_setoverdrive(0);
    sched_setpollthrottle(30);
    sched_setqueuethrottle(10);
    sched_setslop(25);
    sched_setlogicaltime(0);
    systimer_setclock(fake_clock);
    fake_now = 0;
  }
  void TearDown() override {
    for (Owner *o : owners_) {
      freeobject(o->clock);
      delete o;
    }
    sched_setinterrupthook(nullptr);
    sched_setmidisource(nullptr);
    sched_setoverdrive(0);
    sched_restart();
    clocklist_empty();
    systimer_setclock(nullptr);
  }
  Owner *owner(const std::string &name) {
    auto *o = new Owner{name};
    o->clock = clock_new(o, (method)owner_fire);
    owners_.push_back(o);
    return o;
  }
  // One tick at the given logical time.
  int tick_at(double t) {
    sched_setlogicaltime(t);
    return sched_poll();
  }
  static std::vector<std::string> names() {
    std::vector<std::string> out;
    for (auto &f : fired) out.push_back(f.name);
    return out;
  }
  ConsoleCapture console_;

 private:
  std::vector<Owner *> owners_;
};

using Names = std::vector<std::string>;

KEL_THREAD_TEST_F(Sched, EqualTimesFireFirstInFirstOut) {
  Owner *c = owner("c"), *a = owner("a"), *b = owner("b"), *early = owner("early");
  clock_fset(a->clock, 100);
  clock_fset(b->clock, 100);
  clock_fset(c->clock, 100);
  clock_fset(early->clock, 50);
  tick_at(99);
  EXPECT_EQ(names(), (Names{"early"}));
  tick_at(100);
  EXPECT_EQ(names(), (Names{"early", "a", "b", "c"}));
  EXPECT_TRUE(fired[1].in_poll);
  EXPECT_FALSE(sched_isinpoll());
  EXPECT_EQ(sched_logicaltime(), 100);  // the tick puts its time back
}

// The end of the list moves as clocks come and go there: later clocks still land after every
// earlier or equal one, whichever clock was last.
KEL_THREAD_TEST_F(Sched, TheEndOfTheListFollowsUnsetsAndFirings) {
  Owner *a = owner("a"), *b = owner("b"), *c = owner("c"), *d = owner("d"), *e = owner("e");
  clock_fset(a->clock, 10);
  clock_fset(b->clock, 20);
  clock_unset(b->clock);     // the last one leaves
  clock_fset(c->clock, 15);  // after a, the new end
  clock_fset(d->clock, 5);   // before both
  clock_fset(e->clock, 15);  // equal to the end: after it
  tick_at(10);
  EXPECT_EQ(names(), (Names{"d", "a"}));
  tick_at(15);
  clock_fset(a->clock, 15);  // the list emptied: a starts it again
  clock_fset(b->clock, 16);
  clock_fset(c->clock, 15);
  tick_at(16);
  EXPECT_EQ(names(), (Names{"d", "a", "c", "e", "a", "c", "b"}));
  clocklist_empty();
  clock_fset(d->clock, 1);  // an emptied list has no end to skip to
  tick_at(17);
  EXPECT_EQ(fired.back().name, "d");
}

KEL_THREAD_TEST_F(Sched, SlopDecidesTheTimeAClockSees) {
  struct Case {
    double tick, slop, seen;
  };
  const Case cases[] = {{110, 25, 100}, {124.9, 25, 100}, {125, 25, 125}, {130, 25, 130}, {110, 5, 110}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.tick);
    fired.clear();
    sched_setslop(k.slop);
    Owner *o = owner("o");
    clock_fset(o->clock, 100);
    tick_at(k.tick);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].logical, k.seen);
  }
  EXPECT_EQ(sched_setslop(0.5), -1);  // below 1 ms is refused
  EXPECT_EQ(sched_slop(), 5);
}

KEL_THREAD_TEST_F(Sched, DelaysOffsetsAndNegativeDelays) {
  Owner *o = owner("offset"), *n = owner("negative");
  sched_setlogicaltime(100);
  clock_fdelay2(o->clock, 10, 5);  // due 115, seen as 110
  clock_delay(n->clock, -5);       // due now
  tick_at(100);
  EXPECT_EQ(names(), (Names{"negative"}));
  EXPECT_EQ(fired[0].logical, 100);
  tick_at(114);
  EXPECT_EQ(fired.size(), 1u);
  tick_at(115);
  ASSERT_EQ(fired.size(), 2u);
  EXPECT_EQ(fired[1].logical, 110);
  sched_setlogicaltime(-5.75);
  EXPECT_EQ(gettime(), -5);
}

KEL_THREAD_TEST_F(Sched, PollThrottleLimitsPassesPerTick) {
  sched_setpollthrottle(1);
  Owner *a = owner("a"), *b = owner("b");
  clock_fset(a->clock, 10);
  clock_fset(b->clock, 10);
  EXPECT_EQ(tick_at(10), 0);  // used its one pass
  EXPECT_EQ(names(), (Names{"a"}));
  tick_at(10);
  EXPECT_EQ(names(), (Names{"a", "b"}));
  EXPECT_EQ(tick_at(10), 1);  // nothing to do: ended early
  EXPECT_EQ(sched_setpollthrottle(0), -1);
  EXPECT_EQ(sched_pollthrottle(), 1);
}

KEL_THREAD_TEST_F(Sched, ClocksSetAgainUnsetOrFreedWhilePending) {
  Owner *moved = owner("moved"), *unset = owner("unset"), *idle = owner("idle");
  clock_fset(moved->clock, 200);
  clock_fset(moved->clock, 50);
  clock_fset(unset->clock, 50);
  clock_unset(unset->clock);
  clock_unset(idle->clock);  // idle: nothing happens
  t_clock *freed = clock_new(nullptr, (method)owner_fire);
  clock_fset(freed, 50);
  freeobject(freed);
  tick_at(300);
  EXPECT_EQ(names(), (Names{"moved"}));
}

KEL_THREAD_TEST_F(Sched, ChainedClocksKeepExactIntervalsWhenTheTickRunsLate) {
  Owner *first = owner("first"), *second = owner("second");
  first->then = second->clock;  // set at the time the first one sees
  clock_fset(first->clock, 100);
  tick_at(110);
  EXPECT_EQ(names(), (Names{"first", "second"}));
  EXPECT_EQ(fired[1].logical, 100);
}

int chord_down() { return 1; }

KEL_THREAD_TEST_F(Sched, InterruptChordStopsAndEmptiesTheList) {
  Owner *o = owner("o");
  clock_fset(o->clock, 10);
  sched_setinterrupthook(chord_down);
  sched_suspend();  // while suspended the chord is not looked at
  tick_at(10);
  EXPECT_EQ(names(), (Names{"o"}));
  sched_resume();
  clock_fset(o->clock, 20);
  tick_at(20);
  EXPECT_EQ(fired.size(), 1u);
  EXPECT_TRUE(sched_isstopped());
  EXPECT_TRUE(console_.has(error_line("Choose Resume to restart the scheduler.")));
  sched_setinterrupthook(nullptr);
  sched_restart();
  tick_at(30);
  EXPECT_EQ(fired.size(), 1u);  // the emptied clock stays idle
}

KEL_THREAD_TEST_F(Sched, AfterAStackOverflowOldClocksNeverFire) {
  Owner *old = owner("old"), *later = owner("later");
  clock_fset(old->clock, 10);
  sched_stackoverflow();
  EXPECT_TRUE(console_.has(error_line("Stack overflow. Choose Resume to restart the scheduler")));
  clock_fset(later->clock, 10);
  tick_at(10);
  EXPECT_TRUE(fired.empty());  // stopped
  sched_restart();
  clock_unset(old->clock);  // idle after the emptying: nothing to unlink
  tick_at(10);
  EXPECT_EQ(names(), (Names{"later"}));
}

KEL_THREAD_TEST_F(Sched, TakedumpListsTheGlobalClocks) {
  Owner *a = owner("a"), *b = owner("b");
  clock_fset(b->clock, 20);
  clock_fset2(a->clock, 10, 2.5);
  console_ = ConsoleCapture();
  kel_takedump();
  EXPECT_EQ(console_.lines(), (Names{"time 0.0000", "  1: t    12.50    10.00     0", "  2: t    20.00    20.00     0"}));
}

KEL_THREAD_TEST_F(Sched, SchedulerObjectsKeepTheirOwnClocks) {
  t_scheduler *s = scheduler_new();
  s->s_time = 1000;
  EXPECT_EQ(scheduler_set(s), nullptr);
  Owner *mine = owner("mine");
  EXPECT_EQ(mine->clock->c_sched, s);
  double t;
  clock_getftime(&t);
  EXPECT_EQ(t, 1000);
  clock_fdelay(mine->clock, 5);
  EXPECT_EQ(mine->clock->c_due, 1005);
  EXPECT_EQ(scheduler_set(nullptr), s);
  scheduler_run(s, 2000);
  tick_at(5000);
  EXPECT_TRUE(fired.empty());  // nothing fires a scheduler object's clocks
  scheduler_set(s);
  freeobject(s);  // clears the current setting and leaves its clocks idle
  EXPECT_EQ(scheduler_set(nullptr), nullptr);
  EXPECT_EQ(mine->clock->c_state, -1);
  // Its clocks belong to the global scheduler from then on.
  sched_setlogicaltime(10);
  clock_fdelay(mine->clock, 5);
  tick_at(15);
  EXPECT_EQ(names(), (Names{"mine"}));
}

// A freed scheduler object lets go of every clock made for it, waiting or idle: they belong to
// the global scheduler from then on, and a new scheduler in its block never gets them.
KEL_THREAD_TEST_F(Sched, AFreedSchedulerLetsGoOfItsClocks) {
  t_scheduler *s = scheduler_new();
  scheduler_set(s);
  Owner *waiting = owner("waiting"), *idle = owner("idle");
  t_clock *gone = clock_new(nullptr, (method)owner_fire);
  scheduler_set(nullptr);
  clock_fdelay(waiting->clock, 5);
  freeobject(gone);  // freed before its scheduler: the scheduler forgets it
  freeobject(s);
  EXPECT_EQ(waiting->clock->c_sched, nullptr);
  EXPECT_EQ(idle->clock->c_sched, nullptr);
  t_scheduler *next = scheduler_new();
  sched_setlogicaltime(10);
  clock_fdelay(waiting->clock, 5);
  clock_fdelay(idle->clock, 5);
  EXPECT_EQ(next->s_head, nullptr);
  tick_at(15);
  EXPECT_EQ(names(), (Names{"waiting", "idle"}));
  freeobject(next);
}

// A clock that sets itself again with no delay fires once more in each later pass of the
// tick, up to the poll throttle, and the tick ends; the next tick goes on with it.
void *fire_and_set_again(Owner *o) {
  owner_fire(o);
  clock_delay(o->clock, 0);
  return nullptr;
}

KEL_THREAD_TEST_F(Sched, AClockSetAgainWithNoDelayFiresOncePerPass) {
  sched_setpollthrottle(4);
  Owner *o = owner("again");
  o->clock->c_fn = (method)fire_and_set_again;
  clock_fset(o->clock, 100);
  EXPECT_EQ(tick_at(110), 0);  // every pass fired: it did not end early
  ASSERT_EQ(fired.size(), 4u);
  for (const Fired &f : fired) EXPECT_EQ(f.logical, 100);  // on time within the slop
  EXPECT_EQ(o->clock->c_state, 0);                       // waiting for the next tick
  tick_at(111);
  EXPECT_EQ(fired.size(), 8u);
  clock_unset(o->clock);
  EXPECT_EQ(tick_at(112), 1);
  EXPECT_EQ(fired.size(), 8u);
}

// The MIDI input queue's seam: one pending record per pass, interleaved with due clocks.
int pending_records = 0;
int midi_active() { return 1; }
int midi_take(double now) {
  (void)now;
  if (!pending_records) return 0;
  pending_records--;
  fired.push_back({"midi", now, true, false, true});
  return 1;
}

KEL_THREAD_TEST_F(Sched, EachPassTakesOneMidiRecordAndFiresOneClock) {
  static const sched_midisource source = {midi_active, midi_take, nullptr};
  sched_setmidisource(&source);
  pending_records = 3;
  Owner *a = owner("a"), *b = owner("b");
  clock_fset(a->clock, 5);
  clock_fset(b->clock, 5);
  tick_at(5);
  EXPECT_EQ(names(), (Names{"midi", "a", "midi", "b", "midi"}));
}

// ---- Queue elements and deferred calls ----

std::vector<std::string> ran;
void *record_run(const char *name) {
  ran.push_back(name);
  return nullptr;
}

KEL_THREAD_TEST_F(Sched, QueueElementIsQueuedOnceAndFrontMovesIt) {
  ran.clear();
  t_qelem *a = qelem_new((void *)"a", (method)record_run);
  t_qelem *b = qelem_new((void *)"b", (method)record_run);
  t_qelem *gone = qelem_new((void *)"gone", (method)record_run);
  qelem_set(a);
  qelem_set(b);
  qelem_set(a);
  qelem_set(gone);
  qelem_set(a);
  qelem_front(b);
  qelem_free(gone);  // freeing a queued element takes it out
  EXPECT_EQ(qelem_run(), 1);
  EXPECT_EQ(ran, (Names{"b", "a"}));
  EXPECT_EQ(qelem_run(), 0);
  qelem_set(a);
  qelem_unset(a);
  EXPECT_EQ(qelem_run(), 0);
  qelem_free(a);
  qelem_free(b);
}

int throttle_count = 0;
void *count_run(void *) {
  throttle_count++;
  return nullptr;
}

KEL_THREAD_TEST_F(Sched, QueueDrainStopsAtTheThrottle) {
  std::vector<t_qelem *> qs;
  for (int i = 0; i < 15; i++) {
    qs.push_back(qelem_new(nullptr, (method)count_run));
    qelem_set(qs.back());
  }
  throttle_count = 0;
  EXPECT_NE(qelem_run(), 0);
  EXPECT_EQ(throttle_count, 10);
  EXPECT_NE(qelem_run(), 0);
  EXPECT_EQ(throttle_count, 15);
  EXPECT_EQ(qelem_run(), 0);
  for (t_qelem *q : qs) qelem_free(q);
}

t_qelem *self_setting = nullptr;
int self_runs = 0;
void *set_self_again(void *) {
  if (++self_runs < 3) qelem_set(self_setting);
  return nullptr;
}

KEL_THREAD_TEST_F(Sched, ElementSetByItsOwnFunctionRunsAgainLater) {
  self_setting = qelem_new(nullptr, (method)set_self_again);
  self_runs = 0;
  qelem_set(self_setting);
  sched_setqueuethrottle(2);
  qelem_run();
  EXPECT_EQ(self_runs, 2);
  qelem_run();
  EXPECT_EQ(self_runs, 3);
  qelem_free(self_setting);
}

struct DeferSeen {
  std::string tag;
  void *target;
  short argc;
  bool null_argv;
  bool main_thread;
};
std::vector<DeferSeen> deferred;
void *defer_record(void *target, t_symbol *s, short argc, t_atom *argv) {
  deferred.push_back({s ? s->s_name : "", target, argc, argv == nullptr, systhread_ismainthread() != 0});
  return nullptr;
}

KEL_THREAD_TEST_F(Sched, DeferRunsAtOnceOnTheMainThreadAndQueuesElsewhere) {
  deferred.clear();
  t_atom two[2] = {};
  EXPECT_EQ(defer(nullptr, (method)defer_record, gensym("now"), 2, two), nullptr);
  ASSERT_EQ(deferred.size(), 1u);
  EXPECT_EQ(deferred[0].argc, 2);
  EXPECT_NE(defer_low(nullptr, (method)defer_record, gensym("low"), 0, nullptr), nullptr);
  EXPECT_EQ(deferred.size(), 1u);
  std::thread other([] {
    // Not the main thread: defer queues at the head, defer_low at the tail.
    EXPECT_NE(defer(nullptr, (method)defer_record, gensym("x"), 0, nullptr), nullptr);
    EXPECT_NE(defer(nullptr, (method)defer_record, gensym("y"), 0, nullptr), nullptr);
    EXPECT_NE(defer_low(nullptr, (method)defer_record, gensym("p"), 0, nullptr), nullptr);
    EXPECT_NE(defer_medium(nullptr, (method)defer_record, gensym("q"), 0, nullptr), nullptr);
  });
  other.join();
  while (qelem_run()) {
  }
  std::vector<std::string> order;
  for (auto &d : deferred) order.push_back(d.tag);
  EXPECT_EQ(order, (Names{"now", "q", "y", "x", "low", "p"}));
  for (auto &d : deferred) {
    EXPECT_TRUE(d.main_thread);
    if (d.tag != "now") {
      EXPECT_TRUE(d.null_argv);
    }
  }
}

KEL_THREAD_TEST_F(Sched, DeferredCallToAFreedTargetIsDropped) {
  deferred.clear();
  t_clock *target = clock_new(nullptr, nullptr);
  t_clock *kept = clock_new(nullptr, nullptr);
  defer_low(target, (method)defer_record, gensym("gone"), 0, nullptr);
  defer_low(kept, (method)defer_record, gensym("kept"), 0, nullptr);
  freeobject(target);
  qelem_run();
  ASSERT_EQ(deferred.size(), 1u);
  EXPECT_EQ(deferred[0].target, kept);
  freeobject(kept);
}

KEL_THREAD_TEST_F(Sched, InterruptLevelMakesDeferQueue) {
  deferred.clear();
  EXPECT_EQ(inisr_set(1), 0);
  EXPECT_NE(defer(nullptr, (method)defer_record, gensym("a"), 0, nullptr), nullptr);
  EXPECT_EQ(inisr_set(0), 1);
  EXPECT_TRUE(deferred.empty());
  qelem_run();
  EXPECT_EQ(deferred.size(), 1u);
}

// ---- The event timer, overdrive and takeover ----

KEL_THREAD_TEST_F(Sched, EventTimerVisitDrainsTheQueueThenTicks) {
  ran.clear();
  Owner *o = owner("clock");
  clock_fset(o->clock, 40);
  t_qelem *q = qelem_new((void *)"queue", (method)record_run);
  qelem_set(q);
  auto *fire_into_ran = +[](Owner *) -> void * { return record_run("clock"); };
  o->clock->c_fn = (method)fire_into_ran;
  uint32_t pass = kel_passserial();
  t_atom_long events = evnum_get();
  set_timer_ms(39);
  systimer_callback(systimer_generation());
  kel_doeventtimerproc();
  EXPECT_EQ(ran, (Names{"queue"}));
  set_timer_ms(40);
  systimer_callback(systimer_generation());
  kel_doeventtimerproc();
  EXPECT_EQ(ran, (Names{"queue", "clock"}));
  EXPECT_EQ(sched_logicaltime(), 40);
  EXPECT_EQ(kel_passserial(), pass + 2);
  EXPECT_GE(evnum_get(), events + 4);
  systimer_callback(systimer_generation() + 1);  // a stopped timer's late callback
  qelem_free(q);
}

void run_timer_callback() {
  std::thread timer([] { systimer_callback(systimer_generation()); });
  timer.join();
}

KEL_THREAD_TEST_F(Sched, OverdriveTicksOnTheTimerThreadAndSkipsWhileTheKernelLockIsHeld) {
  Owner *o = owner("o");
  sched_setoverdrive(1);
  set_timer_ms(50);
  clock_fset(o->clock, 40);
  kel_doeventtimerproc();  // in overdrive the main thread does not tick
  EXPECT_TRUE(fired.empty());

  critical_enter(KEL_CRITICAL_KERNEL);
  run_timer_callback();
  EXPECT_TRUE(fired.empty());  // skipped, not queued up
  critical_exit(KEL_CRITICAL_KERNEL);

  run_timer_callback();
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_FALSE(fired[0].main_thread);
  EXPECT_TRUE(fired[0].in_poll);
  EXPECT_TRUE(fired[0].isr);
  EXPECT_EQ(fired[0].logical, 40);
  EXPECT_FALSE(systhread_istimerthread());
  EXPECT_FALSE(isr());
}

// While the lockout flag is raised, by a thread's own setting or by the kernel changing its
// lists, no pass runs: not the main thread's tick, not the timer thread's in overdrive. The
// clocks wait for the first tick after it is put back.
KEL_THREAD_TEST_F(Sched, NoPassRunsWhileLockoutIsRaised) {
  struct Case {
    const char *what;
    void (*raise)();
    void (*lower)();
  };
  static short saved = 0;
  const Case cases[] = {
      {"lockout_set", [] { saved = lockout_set(1); }, [] { lockout_set(saved); }},
      {"the kernel's raise", lockout_raise, lockout_lower},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    fired.clear();
    sched_setoverdrive(0);
    Owner *o = owner("o");
    clock_fset(o->clock, 10);
    k.raise();
    tick_at(20);
    set_timer_ms(20);
    kel_doeventtimerproc();
    sched_setoverdrive(1);
    run_timer_callback();
    EXPECT_TRUE(fired.empty());
    k.lower();
    run_timer_callback();
    EXPECT_EQ(names(), (Names{"o"}));
  }
}

// A thread that raises the lockout flag and keeps it up until told to put it back.
struct LockoutHolder {
  std::latch raised{1}, release{1};
  std::thread thread;
  void start() {
    thread = std::thread([this] {
      short saved = lockout_set(1);
      raised.count_down();
      release.wait();
      lockout_set(saved);
    });
    raised.wait();
  }
  void finish() {
    release.count_down();
    thread.join();
  }
};
LockoutHolder *holder = nullptr;

void *fire_and_raise_elsewhere(Owner *o) {
  owner_fire(o);
  holder->start();
  return nullptr;
}

// Lockout raised by another thread while a tick runs ends the tick after the pass under way.
KEL_THREAD_TEST_F(Sched, LockoutRaisedDuringATickEndsItAfterThePass) {
  LockoutHolder h;
  holder = &h;
  Owner *a = owner("a"), *b = owner("b");
  a->clock->c_fn = (method)fire_and_raise_elsewhere;
  clock_fset(a->clock, 10);
  clock_fset(b->clock, 10);
  tick_at(10);
  EXPECT_EQ(names(), (Names{"a"}));
  h.finish();
  tick_at(10);
  EXPECT_EQ(names(), (Names{"a", "b"}));
  holder = nullptr;
}

t_sched_takeover *takeover_record() { return (t_sched_takeover *)gensym("__takeover")->s_thing; }

Owner *rerun_owner = nullptr;
void *fire_and_call_run(Owner *o) {
  owner_fire(o);
  takeover_record()->run();  // a tick under way: asks for one more pass instead
  clock_fset(rerun_owner->clock, 100);
  return nullptr;
}

KEL_THREAD_TEST_F(Sched, TakeoverRecordDrivesTheTick) {
  t_sched_takeover *rec = takeover_record();
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->rates[0], 44.1);
  EXPECT_EQ(*rec->overdrive, 0);
  Owner *first = owner("first");
  rerun_owner = owner("rerun");
  first->clock->c_fn = (method)fire_and_call_run;
  clock_fset(first->clock, 100);
  sched_setpollthrottle(1);
  rec->logicaltime = 100;
  rec->run();  // overdrive off: nothing
  EXPECT_TRUE(fired.empty());
  sched_setoverdrive(1);
  rec->run();
  EXPECT_EQ(names(), (Names{"first", "rerun"}));
  EXPECT_EQ(*rec->intimer, 0);
}

KEL_THREAD_TEST_F(Sched, GlobalsOfTheSuspendRecordAndInitialEnable) {
  auto *rec = (sched_suspendrecord *)gensym("##suspend##")->s_thing;
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->outlet, nullptr);
  EXPECT_EQ((intptr_t)gensym("##_initialenable_##")->s_thing, 1);
  Owner *o = owner("o");
  clock_fset(o->clock, 1);
  sched_setinterrupthook(chord_down);
  rec->nochord = 1;  // the record's byte keeps the tick off the chord
  tick_at(1);
  rec->nochord = 0;
  EXPECT_EQ(names(), (Names{"o"}));
  sched_notifysuspend();  // no outlet: nothing
}

}  // namespace

namespace {

// Waits, without sleeping, until the timer thread's callback has written the time wanted.
void wait_for_timertime(double ms) {
  while (systimer_timertime() != ms) std::this_thread::yield();
}

KEL_THREAD_TEST_F(Sched, TimerThreadKeepsItsStartTimeAcrossStops) {
  ASSERT_FALSE(systimer_isrunning());
  fake_now = 1000;
  systimer_setinterval(0.3);  // below 1 ms counts as 1
  sched_starttimer();
  EXPECT_TRUE(systimer_isrunning());
  double start = fake_now - systimer_gettime();  // 1000 unless an earlier start set it
  fake_now = start + 250;
  wait_for_timertime(250);
  sched_starttimer();  // running already: nothing changes
  sched_stop();
  EXPECT_FALSE(systimer_isrunning());
  fake_now = start + 2000;
  sched_starttimer();
  wait_for_timertime(2000);  // counts from the first start, not from this one
  sched_stop();
}

// Set by a clock's function on whatever thread ticks, with the logical time it saw.
struct Beat {
  std::atomic<bool> fired{false};
  std::atomic<double> logical{-1};
  std::atomic<bool> main_thread{true};
};

void beat_fire(Beat *b) {
  b->logical.store(sched_logicaltime());
  b->main_thread.store(systhread_ismainthread() != 0);
  b->fired.store(true);
}

// Sets the timer thread's idle step for a test; afterwards the timer is stopped, outside
// overdrive, with the usual wait without a step.
struct IdleStep {
  explicit IdleStep(double ms) { systimer_setidlestep(ms); }
  ~IdleStep() {
    sched_setoverdrive(0);
    sched_stop();
    systimer_setidlestep(0);
  }
};

// Outside overdrive the timer thread waits out whole idle steps instead of waking every
// period; here the step is an hour, so only a wake-up ends the wait. Switching overdrive on
// wakes it at once and a clock set while it waited fires on it; stopping wakes it too.
KEL_THREAD_TEST_F(Sched, TimerThreadWaitsOutsideOverdriveUntilOverdriveWakesIt) {
  ASSERT_FALSE(systimer_isrunning());
  IdleStep hour(3600e3);
  sched_starttimer();
  const uint64_t ran = systimer_callbacks();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(systimer_callbacks(), ran);  // twenty periods went by and the thread slept on

  Beat beat;
  t_clock *c = (t_clock *)clock_new(&beat, (method)beat_fire);
  set_timer_ms(50);
  clock_fset(c, 40);
  sched_setoverdrive(1);
  while (!beat.fired.load()) std::this_thread::yield();
  EXPECT_EQ(beat.logical.load(), 40);
  EXPECT_FALSE(beat.main_thread.load());
  freeobject((t_object *)c);

  // Back outside overdrive the thread waits again, and a stop still ends it.
  const uint64_t waits = systimer_idlewaits();
  sched_setoverdrive(0);
  while (systimer_idlewaits() == waits) std::this_thread::yield();
  sched_stop();
  EXPECT_FALSE(systimer_isrunning());
}

// The event timer writes the timer time itself before a visit, as the timer thread no longer
// does every period outside overdrive; a stopped timer's time stays.
KEL_THREAD_TEST_F(Sched, RefreshWritesTheTimerTimeWhileTheTimerRuns) {
  ASSERT_FALSE(systimer_isrunning());
  IdleStep hour(3600e3);
  sched_starttimer();
  set_timer_ms(300);
  systimer_refresh();
  EXPECT_EQ(systimer_timertime(), 300);
  sched_stop();
  set_timer_ms(400);
  systimer_refresh();
  EXPECT_EQ(systimer_timertime(), 300);
}

KEL_THREAD_TEST_F(Sched, TakeoverInOverdriveStopsTheTimerAndGivesItTheLogicalTime) {
  fake_now = 5000;
  sched_starttimer();
  sched_setoverdrive(1);
  sched_set_takeover(1);
  EXPECT_FALSE(systimer_isrunning());
  sched_set_takeover(1);  // already in takeover: nothing changes
  sched_setlogicaltime(777);
  fake_now = fake_now - systimer_gettime() + 777;  // a callback in between writes 777 as well
  sched_set_takeover(0);
  EXPECT_TRUE(systimer_isrunning());
  EXPECT_EQ(systimer_timertime(), 777);
  sched_setoverdrive(0);
  sched_stop();
  sched_set_takeover(0);
}

}  // namespace

namespace {

std::atomic<int> stress_deferred{0};
void *stress_count(void *, t_symbol *, short, t_atom *) {
  stress_deferred++;
  return nullptr;
}
std::atomic<int> stress_fired{0};
void *stress_fire(void *) {
  stress_fired++;
  return nullptr;
}

// Threads set, move and unset clocks and queue work while the main thread ticks and drains.
KEL_THREAD_TEST_F(Sched, ClocksAndQueueUnderConcurrentUse) {
  constexpr int kThreads = 4, kRounds = 2000;
  stress_deferred = 0;
  stress_fired = 0;
  std::atomic<int> finished{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++)
    threads.emplace_back([&finished] {
      t_clock *c = clock_new(nullptr, (method)stress_fire);
      t_qelem *q = qelem_new(nullptr, (method)stress_fire);
      for (int i = 0; i < kRounds; i++) {
        clock_fdelay(c, i % 3);
        if (i % 5 == 0) clock_unset(c);
        qelem_set(q);
        defer_low(nullptr, (method)stress_count, nullptr, 0, nullptr);
      }
      clock_unset(c);
      qelem_unset(q);
      freeobject(c);
      qelem_free(q);
      finished++;
    });
  double t = 0;
  while (finished.load() < kThreads) {
    tick_at(t += 1);
    qelem_run();
  }
  for (auto &th : threads) th.join();
  while (qelem_run()) {
  }
  EXPECT_EQ(stress_deferred.load(), kThreads * kRounds);
}

}  // namespace

// The timing objects on a scheduler driven by the test: delay, metro, line, makenote, pipe,
// timer, and setclock in its modes, each output stamped with the logical time it came at.
#include <gtest/gtest.h>
#include "thread_test.h"

#include <algorithm>
#include <map>
#include <thread>

#include "console_capture.h"
#include "kel/kel.h"
#include "kernel/kernel_internal.h"
#include "clocked_test.h"
#include "objects/objects_internal.h"
#include "objects_support.h"

namespace {

using Lines = std::vector<std::string>;

class Timing : public ClockedTest {};

// ---- delay ----

TEST_F(Timing, DelayRetriggerMovesThePendingBang) {
  t_object *d = obj("delay 500");
  watch(d, 0, "d");
  send(d, 0, "bang");
  run_to(300);
  send(d, 0, "bang");
  EXPECT_EQ(run_to(1000), (Lines{"800: d bang"}));
}

TEST_F(Timing, DelayTimesStopAndUnknownClock) {
  t_object *d = obj("del 200");
  watch(d, 0, "d");
  send(d, 0, "int -5");  // time 0: the next pass
  EXPECT_EQ(run_to(1), (Lines{"1: d bang"}));
  send(d, 1, "float 100");
  EXPECT_TRUE(run_to(50).empty());  // the right inlet schedules nothing
  send(d, 0, "bang");
  EXPECT_EQ(run_to(200), (Lines{"150: d bang"}));
  send(d, 0, "bang");
  run_to(250);
  send(d, 0, "stop");
  send(d, 0, "stop");
  send(d, 0, "clock nobody");  // nothing bound: stays on the scheduler
  EXPECT_TRUE(run_to(500).empty());
  send(d, 0, "bang");
  EXPECT_EQ(run_to(700), (Lines{"600: d bang"}));
}

TEST_F(Timing, DelayOnAPassSetclockFiresWhenItsTimeArrives) {
  t_object *sc = obj("setclock dsc");
  t_object *d = obj("delay 100");
  watch(d, 0, "d");
  send(d, 0, "clock dsc");
  send(d, 0, "bang");
  EXPECT_TRUE(run_to(500).empty());  // the scheduler's time does not move a pass setclock
  send(sc, 0, "float 99");
  EXPECT_TRUE(take().empty());
  send(sc, 0, "float 100");
  EXPECT_EQ(take(), (Lines{"500: d bang"}));
}

// ---- metro ----

TEST_F(Timing, MetroBangsAtOnceThenEveryInterval) {
  t_object *m = obj("metro 100");
  watch(m, 0, "m");
  send(m, 0, "bang");
  // The first bang comes on the next pass with logical time 0; the series keeps exact steps.
  EXPECT_EQ(run_to(350), (Lines{"1: m bang", "100: m bang", "200: m bang", "300: m bang"}));
  send(m, 1, "float 50");  // from the next bang on
  EXPECT_EQ(run_to(520), (Lines{"400: m bang", "450: m bang", "500: m bang"}));
  send(m, 0, "int 0");
  EXPECT_TRUE(run_to(700).empty());
}

TEST_F(Timing, MetroRestartStopDuringBangAndIntervalLimits) {
  t_object *m = obj("metro 0");
  watch(m, 0, "m");
  send(m, 1, "float -5");  // 0.02
  send(m, 1, "float 100");
  send(m, 0, "bang");
  run_to(150);
  send(m, 0, "bang");  // a running metro restarts its interval from now
  EXPECT_EQ(run_to(260), (Lines{"151: m bang", "250: m bang"}));
  send(m, 0, "stop");
  EXPECT_TRUE(run_to(400).empty());
}

// ---- line ----

TEST_F(Timing, LineRampsInGrainStepsAndBangsAtTheEnd) {
  t_object *l = obj("line 0 20");
  watch_all(l);
  send(l, 1, "float 1000");
  send(l, 0, "int 100");
  Lines out = run_to(1100);
  ASSERT_EQ(out.size(), 51u);
  EXPECT_EQ(out[0], "0: 0 int 2");
  EXPECT_EQ(out[1], "20: 0 int 4");
  EXPECT_EQ(out[49], "980: 0 int 100");
  EXPECT_EQ(out[50], "980: 1 bang");
}

TEST_F(Timing, LineJumpsShortRampsFloatsAndRetargets) {
  t_object *l = obj("line 0.");
  watch_all(l);
  send(l, 1, "float 15");  // not above the grain: the target at once, no bang
  send(l, 0, "float 7.5");
  EXPECT_EQ(take(), (Lines{"0: 0 float 7.5"}));
  send(l, 1, "float 60");
  send(l, 0, "float 10.5");  // 3 steps of 1
  EXPECT_EQ(run_to(25), (Lines{"0: 0 float 8.5", "20: 0 float 9.5"}));
  send(l, 1, "float 40");  // a new ramp from the current value
  send(l, 0, "float 0");
  EXPECT_EQ(run_to(60), (Lines{"25: 0 float 4.75", "45: 0 float 0", "45: 1 bang"}));
  send(l, 0, "stop");
  send(l, 0, "float 3");  // no ramp time: a jump
  EXPECT_EQ(take(), (Lines{"60: 0 float 3"}));

  t_object *li = obj("line 0");
  watch(li, 0, "i");
  send(li, 0, "float -0.5");
  EXPECT_EQ(take(), (Lines{"60: i int 0"}));
}

// Records the logical time at which each number reaches it.
struct TimeLog {
  t_object ob;
  std::vector<double> *times;
};
void *timelog_float(TimeLog *x, double) {
  double now;
  clock_getftime(&now);
  x->times->push_back(now);
  return nullptr;
}
void *timelog_int(TimeLog *x, t_atom_long n) { return timelog_float(x, (double)n); }
t_object *timelog(std::vector<double> *times) {
  static t_class *c = [] {
    t_class *k = class_new("timelog", nullptr, nullptr, sizeof(TimeLog), nullptr, 0);
    class_addmethod(k, (method)timelog_int, "int", A_LONG, 0);
    class_addmethod(k, (method)timelog_float, "float", A_FLOAT, 0);
    class_register(gensym("box"), k);
    return k;
  }();
  auto *x = (TimeLog *)object_alloc(c);
  x->times = times;
  return &x->ob;
}

// A step later than a grain makes the next one come at once, at the same logical time: time
// never runs backwards, and the steps after it keep the grain from there.
TEST_F(Timing, LineStepLaterThanAGrainNeverRunsTimeBackwards) {
  t_object *l = obj("line 0 20");
  std::vector<double> times;
  t_object *log = timelog(&times);
  outlet_add(l->o_outlet, log);
  send(l, 1, "float 1000");
  send(l, 0, "int 100");
  set_time(50);  // the step due at 20 comes 30 ms late, beyond the slop
  sched_poll();
  run_to(200);
  EXPECT_EQ(std::vector<double>(times.begin(), times.begin() + 5), (std::vector<double>{0, 50, 50, 70, 90}));
  EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
  outlet_rm(l->o_outlet, log);
  freeobject(log);
}

// ---- makenote ----

TEST_F(Timing, MakenoteSendsNoteOffsAfterTheDuration) {
  t_object *mk = obj("makenote 64 100");
  watch_all(mk);
  send(mk, 0, "int 60");
  EXPECT_EQ(take(), (Lines{"0: 1 int 64", "0: 0 int 60"}));
  send(mk, 2, "int 0");
  send(mk, 1, "int 0");
  send(mk, 0, "float 61.9");
  EXPECT_EQ(take(), (Lines{"0: 1 int 0", "0: 0 int 61"}));  // duration 0: the next pass
  EXPECT_EQ(run_to(150), (Lines{"1: 1 int 0", "1: 0 int 61", "100: 1 int 0", "100: 0 int 60"}));
}

TEST_F(Timing, MakenoteStopClearAndFree) {
  t_object *mk = obj("makenote 90 500");
  watch_all(mk);
  send(mk, 0, "int 1");
  send(mk, 0, "int 2");
  take();
  send(mk, 0, "stop");
  EXPECT_EQ(take(), (Lines{"0: 1 int 0", "0: 0 int 1", "0: 1 int 0", "0: 0 int 2"}));
  send(mk, 0, "int 3");
  take();
  send(mk, 0, "clear");
  EXPECT_TRUE(run_to(1000).empty());
  send(mk, 0, "int 4");
  take();
  objs_.pop_back();
  freeobject(mk);  // pending note-offs go out
  EXPECT_EQ(take(), (Lines{"1000: 1 int 0", "1000: 0 int 4"}));
  release(nullptr);
}

// ---- pipe ----

TEST_F(Timing, PipeSendsEachTriggerAfterTheDelayRightToLeft) {
  t_object *p = obj("pipe 1 2.5 500");
  EXPECT_EQ(inlet_count(p), 3);
  EXPECT_EQ(outlet_count(p), 2);
  watch_all(p);
  send(p, 0, "int 7");
  run_to(100);
  send(p, 1, "float 3.25");
  send(p, 0, "float 8.9");
  EXPECT_EQ(run_to(700), (Lines{"500: 1 float 2.5", "500: 0 int 7", "600: 1 float 3.25", "600: 0 int 8"}));
  send(p, 2, "float -10");  // sends on the next pass and keeps delay 0
  send(p, 0, "bang");
  EXPECT_EQ(run_to(701), (Lines{"701: 1 float 3.25", "701: 0 int 8"}));
}

TEST_F(Timing, PipeFlushNewestFirstClearAndFree) {
  t_object *p = obj("pipe 100");
  watch_all(p);
  send(p, 0, "int 1");
  send(p, 0, "int 2");
  send(p, 0, "flush");
  EXPECT_EQ(take(), (Lines{"0: 0 int 2", "0: 0 int 1"}));
  send(p, 0, "int 3");
  send(p, 0, "clear");
  EXPECT_TRUE(run_to(300).empty());
}

// A receiver that sends flush to a pipe the first time it gets an int.
struct Flusher {
  t_object ob;
  t_object *pipe;
  int seen;
};
void *flusher_int(Flusher *f, t_atom_long) {
  if (f->seen++ == 0) typedmess(f->pipe, gensym("flush"), 0, nullptr);
  return nullptr;
}

// A pipe whose output flushes it sends each other pending record once, and the record in
// progress not again.
TEST_F(Timing, PipeFlushedByItsOwnOutputSendsEachRecordOnce) {
  static t_class *flusher_class = [] {
    t_class *c = class_new("flusher", nullptr, nullptr, sizeof(Flusher), nullptr, 0);
    class_addmethod(c, (method)flusher_int, "int", A_LONG, 0);
    return c;
  }();
  t_object *p = obj("pipe 0 100");
  watch(p, 0, "0");
  auto *f = (Flusher *)object_alloc(flusher_class);
  f->pipe = p;
  outlet_add(p->o_outlet, f);
  send(p, 0, "int 1");
  run_to(50);
  send(p, 0, "int 2");
  send(p, 0, "int 3");
  Lines out = run_to(300);
  std::sort(out.begin(), out.end());
  EXPECT_EQ(out, (Lines{"100: 0 int 1", "100: 0 int 2", "100: 0 int 3"}));
  EXPECT_EQ(f->seen, 3);
  std::erase(objs_, p);
  release(p);
  freeobject(f);
}

// ---- timer ----

TEST_F(Timing, TimerReportsTheTimeSinceTheLastStart) {
  t_object *t = obj("timer");
  watch(t, 0, "t");
  run_to(40);
  send(t, 1, "bang");  // measured from creation
  send(t, 0, "bang");
  EXPECT_EQ(run_to(290), (Lines{"40: t float 40"}));
  send(t, 1, "bang");
  EXPECT_EQ(take(), (Lines{"290: t float 250"}));
}

// ---- setclock ----

TEST_F(Timing, SetclockPassAndAddModesFireByWholeTime) {
  t_object *sc = obj("setclock pa");
  t_object *d = obj("delay 10.7");
  watch(d, 0, "d");
  send(d, 0, "clock pa");
  send(d, 0, "bang");
  send(sc, 0, "float 10");  // the whole part 10 is due
  EXPECT_EQ(take(), (Lines{"0: d bang"}));
  watch(sc, 0, "sc");
  send(sc, 0, "bang");
  EXPECT_EQ(take(), (Lines{"0: sc float 10"}));

  t_object *add = obj("setclock ad add");
  watch(add, 0, "a");
  send(add, 0, "float 0.5");
  send(add, 0, "float 0.5");
  send(add, 0, "bang");
  EXPECT_EQ(take(), (Lines{"0: a float 1"}));
}

TEST_F(Timing, SetclockMulModeAdvancesByTheMultiplier) {
  obj("setclock mu mul 0.5");
  t_object *t = obj("timer");
  watch(t, 0, "t");
  send(t, 0, "clock mu");
  send(t, 0, "bang");
  run_to(20);
  send(t, 1, "bang");
  // 10 units a tick: the tick at activation, then one every 5 ms up to 20.
  EXPECT_EQ(take(), (Lines{"20: t float 50"}));
}

// Mul mode advances interval / multiplier units a tick on average: the carry of the
// remainders counts whole divisors.
TEST_F(Timing, SetclockMulModeRunsAtTheRateOfItsMultiplier) {
  struct Case {
    const char *multiplier;
    double per_second;
  } cases[] = {{"3.", 333}, {"4.", 250}, {"2.", 500}, {"0.5", 2000}, {"1.", 1000}};
  int n = 0;
  for (const Case &c : cases) {
    SetUp();
    const std::string name = "murate" + std::to_string(n++);
    t_object *sc = obj("setclock " + name + " mul " + c.multiplier);
    t_object *t = obj("timer");
    watch(t, 0, "t");
    send(t, 0, "clock " + name);
    run_to(5);
    send(t, 0, "bang");
    run_to(1005);  // 200 ticks of 5 ms
    send(t, 1, "bang");
    EXPECT_EQ(take(), (Lines{"1005: t float " + std::to_string((long)c.per_second)})) << c.multiplier;
    for (t_object *x : {t, sc}) {
      std::erase(objs_, x);
      release(x);
    }
  }
}

// reset puts an interp setclock at the value: the ticks after it go on from there.
TEST_F(Timing, SetclockInterpResetKeepsTheTimeAtTheValue) {
  t_object *sc = obj("setclock irs interp");
  watch(sc, 0, "sc");
  send(sc, 0, "float 10");  // 10 units in the next 5 ms: time runs up to 9 at once
  run_to(20);
  send(sc, 0, "reset 100");
  run_to(25);
  send(sc, 0, "bang");
  EXPECT_EQ(take(), (Lines{"25: sc float 109"}));
}

// An alias has mode 0 until it inherits the name: it lists as 0 and ignores clock.
TEST_F(Timing, SetclockAliasHasNoModeOfItsOwn) {
  obj("setclock amo add");
  t_object *alias = obj("setclock amo mul 2");
  t_atom out[4];
  t_atom_long n = 6;
  setclock_listall(out, &n);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(atom_getlong(out + 1), 0);  // the alias, newest first
  EXPECT_EQ(atom_getlong(out + 3), 2);
  ConsoleCapture cap;
  send(alias, 0, "clock nosuchclock");
  EXPECT_TRUE(cap.lines().empty()) << cap.text();
}

// A clock that sets itself again during a tick waits for the next tick, even at delay 0.
struct Rearm {
  void *sc;
  t_clock *clock;
  int fired;
};
void *rearm_fire(Rearm *r) {
  if (++r->fired < 1000) setclock_fdelay(r->sc, r->clock, 0);  // bounded, so a fault shows as a count
  return nullptr;
}
TEST_F(Timing, SetclockClockSetAgainDuringATickFiresOnTheNextTick) {
  t_object *sc = obj("setclock rearm");
  Rearm r{sc, nullptr, 0};
  r.clock = clock_new(&r, (method)rearm_fire);
  setclock_fdelay(sc, r.clock, 0);
  send(sc, 0, "float 0");
  EXPECT_EQ(r.fired, 1);
  send(sc, 0, "float 0");
  EXPECT_EQ(r.fired, 2);
  setclock_unset(sc, r.clock);
  freeobject(r.clock);
}

// A clock whose function frees its setclock ends the tick: the clocks due with it are dropped.
struct FreeIt {
  t_object *sc;
  int fired;
};
void *freeit_fire(FreeIt *f) {
  if (f->sc) freeobject(f->sc);
  f->sc = nullptr;
  f->fired++;
  return nullptr;
}
TEST_F(Timing, SetclockFreedByItsOwnClockFiresNoMore) {
  FreeIt f{make("setclock freeit"), 0};
  ASSERT_NE(f.sc, nullptr);
  t_clock *a = clock_new(&f, (method)freeit_fire), *b = clock_new(&f, (method)freeit_fire);
  setclock_fdelay(f.sc, a, 1);
  setclock_fdelay(f.sc, b, 2);
  t_atom five;
  atom_setfloat(&five, 5);
  typedmess(f.sc, gensym("float"), 1, &five);
  EXPECT_EQ(f.fired, 1);
  EXPECT_EQ(gensym("freeit")->s_thing, nullptr);
  freeobject(a);
  freeobject(b);
}

TEST_F(Timing, SetclockSameTimeClocksFireInOrderAndFreeingDropsThem) {
  t_object *sc = obj("setclock ord");
  t_object *a = obj("delay 5"), *b = obj("delay 5");
  watch(a, 0, "a");
  watch(b, 0, "b");
  send(a, 0, "clock ord");
  send(b, 0, "clock ord");
  send(a, 0, "bang");
  send(b, 0, "bang");
  send(sc, 0, "float 5");
  EXPECT_EQ(take(), (Lines{"0: a bang", "0: b bang"}));

  t_object *m = obj("metro 10");
  watch(m, 0, "m");
  send(m, 0, "clock ord");
  send(m, 0, "bang");
  std::erase(objs_, sc);
  freeobject(sc);  // the metro stops without a word
  EXPECT_TRUE(run_to(100).empty());
  EXPECT_EQ(gensym("ord")->s_thing, nullptr);
}

TEST_F(Timing, SetclockAliasForwardsAndInheritsTheName) {
  ConsoleCapture cap;
  t_object *first = obj("setclock al");
  t_object *alias = obj("setclock al add");
  watch(alias, 0, "al");
  send(alias, 0, "float 7");  // pass mode of the master
  send(alias, 0, "bang");
  EXPECT_EQ(take(), (Lines{"0: al float 7"}));
  std::erase(objs_, first);
  freeobject(first);
  EXPECT_EQ(gensym("al")->s_thing, alias);
  send(alias, 0, "float 1");
  send(alias, 0, "float 1");  // its own add mode
  send(alias, 0, "bang");
  EXPECT_EQ(take(), (Lines{"0: al float 2"}));

  EXPECT_EQ(make("setclock"), nullptr);
  EXPECT_TRUE(cap.has(error_line("setclock: bad arguments")));
  t_object *r = obj("print inuse");
  gensym("busy")->s_thing = r;
  obj("setclock busy");
  EXPECT_TRUE(cap.has(error_line("setclock: busy in use")));
  gensym("busy")->s_thing = nullptr;
  obj("setclock nm bogus");
  EXPECT_TRUE(cap.has(error_line("setclock: no mode bogus")));
}

// ---- the schedule calls ----

// Records each call with the logical time, the selector and the atoms it got.
std::vector<std::string> &calls() {
  static std::vector<std::string> c;
  return c;
}
// The tags of the objects handed to the calls (deferred calls go to live objects only).
std::map<void *, std::string> &tags() {
  static std::map<void *, std::string> t;
  return t;
}
void *record_call(void *x, t_symbol *s, long argc, t_atom *argv) {
  double now;
  clock_getftime(&now);
  std::string line = std::to_string((long)now) + ": " + (tags().count(x) ? tags()[x] : (const char *)x) + " " + (s ? s->s_name : "-");
  for (long i = 0; i < argc; i++) line += " " + std::to_string(atom_getlong(argv + i));
  calls().push_back(line);
  return nullptr;
}

TEST_F(Timing, ScheduleCallsFireAtTheirTimesWithCopiedAtoms) {
  calls().clear();
  run_to(100);
  {
    // The atoms are copied: the caller's array is gone before the calls fire.
    std::vector<t_atom> a = atoms_of("1 2 3");
    schedule((void *)"abs", (method)record_call, 150, gensym("go"), 3, a.data());
    schedulef((void *)"past", (method)record_call, 20.0, gensym("late"), 1, a.data());
    schedule_delay((void *)"del", (method)record_call, 30, gensym("d"), 2, a.data());
    schedule_fdelay((void *)"fdel", (method)record_call, 10.5, nullptr, 0, nullptr);
    schedule_delay((void *)"neg", (method)record_call, -5, gensym("n"), 0, nullptr);
    schedule_delay((void *)"none", nullptr, 5, gensym("x"), 1, a.data());  // freed, nothing called
    a.assign(3, t_atom{});
  }
  EXPECT_TRUE(calls().empty());  // a time already past waits for the next pass
  run_to(200);
  EXPECT_EQ(calls(), (std::vector<std::string>{"100: past late 1", "100: neg n", "110: fdel -", "130: del d 1 2",
                                               "150: abs go 1 2 3"}));
}

KEL_THREAD_TEST_F(Timing, ScheduleDeferRunsOnTheMainThread) {
  calls().clear();
  t_object *def = obj("print def"), *fdef = obj("print fdef");
  tags() = {{def, "def"}, {fdef, "fdef"}};
  std::vector<t_atom> a = atoms_of("7");
  schedule_defer(def, (method)record_call, 10, gensym("q"), 1, a.data());
  schedule_fdefer(fdef, (method)record_call, 20.0, gensym("r"), 0, nullptr);
  // The tick runs on another thread, as in overdrive: the calls wait for the main thread.
  std::thread tick([] {
    sched_setlogicaltime(30);
    sched_poll();
  });
  tick.join();
  EXPECT_TRUE(calls().empty());
  while (qelem_run()) {
  }
  // defer queues at the front from another thread: the later call comes first.
  EXPECT_EQ(calls(), (std::vector<std::string>{"30: fdef r", "30: def q 7"}));
}

TEST_F(Timing, SetclockTimeAndListAll) {
  t_object *p = obj("setclock la");
  obj("setclock lb add");
  obj("setclock lc mul 2");
  send(p, 0, "float 12.5");
  run_to(10);
  EXPECT_EQ(setclock_time(nullptr), 10);
  EXPECT_EQ(setclock_time(p), 12.5);
  t_atom out[8];
  t_atom_long n = 8;
  setclock_listall(out, &n);
  ASSERT_EQ(n, 6);  // three pairs, newest first
  EXPECT_EQ(atom_getsym(out + 0), gensym("lc"));
  EXPECT_EQ(atom_getlong(out + 1), 6);
  EXPECT_EQ(atom_getsym(out + 2), gensym("lb"));
  EXPECT_EQ(atom_getlong(out + 3), 2);
  EXPECT_EQ(atom_getsym(out + 4), gensym("la"));
  EXPECT_EQ(atom_getlong(out + 5), 1);
  n = 5;  // room for fewer than all: pairs while fewer than count - 2 are written
  setclock_listall(out, &n);
  EXPECT_EQ(n, 4);
}

}  // namespace

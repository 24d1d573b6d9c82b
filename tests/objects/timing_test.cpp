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

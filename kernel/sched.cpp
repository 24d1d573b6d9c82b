// The scheduler's tick and its process-wide state: logical time, the throttles and the slop,
// the stopped and suspended flags, the event serial number, takeover and the stops.
#include <atomic>

#include "kel/kel_alert.h"
#include "kel/kel_class.h"
#include "kel/kel_console.h"
#include "kel/kel_critical.h"
#include "kel/kel_inout.h"
#include "kel/kel_kernel.h"
#include "kel/kel_sched.h"
#include "kel/kel_symbol.h"
#include "kel/kel_systhread.h"
#include "kernel_internal.h"

namespace {

t_sched_takeover takeover_record = {systimer_takeoverpoll, sched_set_takeover, 0.0, {44.1, 1 / 44.1, 44.1, 1 / 44.1},
                                    nullptr, nullptr, nullptr};
char takeover_unused = 0;
sched_suspendrecord suspend_record = {nullptr, 0};

std::atomic<t_atom_long> pollthrottle{30};
std::atomic<t_atom_long> queuethrottle{10};
std::atomic<double> slop{25.0};
std::atomic<int> stopped{0};
std::atomic<char> suspended{0};
std::atomic<char> takeover{0};
std::atomic<int> ticks_running{0};
thread_local int tick_depth = 0;
std::atomic<t_atom_long> event_serial{0};
std::atomic<int (*)(void)> interrupt_hook{nullptr};
std::atomic<const sched_midisource *> midi_source{nullptr};
// Whether the last tick ran all its passes: due clocks or MIDI input may be left for the next.
std::atomic<bool> last_full{false};

std::atomic_ref<double> logical() { return std::atomic_ref<double>(takeover_record.logicaltime); }

void alert(const char *text) { ouchstring("%s", text); }

int overdrive_on() { return __atomic_load_n(&kel_overdrive, __ATOMIC_ACQUIRE); }

}  // namespace

double sched_logicaltime(void) { return logical().load(std::memory_order_acquire); }
void sched_setlogicaltime(double t) { logical().store(t, std::memory_order_release); }
void sched_setoverdrive(int on) {
  __atomic_store_n(&kel_overdrive, (char)(on != 0), __ATOMIC_RELEASE);
  systimer_overdrivechanged();
  // Outside overdrive the event timer's visits run the clocks: its thread wakes to look again.
  eventtimer_wake();
}
int sched_overdrive(void) { return overdrive_on(); }
int sched_takeover_inforce(void) { return takeover.load(); }
int sched_isstopped(void) { return stopped.load(); }
bool sched_lastpollfull(void) { return last_full.load(); }
void sched_restart(void) { stopped.store(0); }

int sched_setpollthrottle(t_atom_long n) {
  if (n < 1) return -1;
  pollthrottle.store(n);
  return 0;
}
int sched_setqueuethrottle(t_atom_long n) {
  if (n < 1) return -1;
  queuethrottle.store(n);
  return 0;
}
int sched_setslop(double ms) {
  if (!(ms >= 1.0)) return -1;
  slop.store(ms);
  return 0;
}
t_atom_long sched_pollthrottle(void) { return pollthrottle.load(); }
t_atom_long sched_queuethrottle(void) { return queuethrottle.load(); }
double sched_slop(void) { return slop.load(); }

void sched_setinterrupthook(int (*down)(void)) { interrupt_hook.store(down); }
void sched_setmidisource(const sched_midisource *source) { midi_source.store(source); }

void sched_init(void) {
  takeover_record.unused = &takeover_unused;
  takeover_record.intimer = systimer_intimerflag();
  takeover_record.overdrive = &kel_overdrive;
  gensym("##suspend##")->s_thing = (t_object *)&suspend_record;
  gensym("##_initialenable_##")->s_thing = (t_object *)(intptr_t)1;
  gensym("__takeover")->s_thing = (t_object *)&takeover_record;
}

void sched_overflow(void) {
  stopped.store(1);
  clocklist_empty();
}

void sched_stackoverflow(void) {
  alert("Stack overflow. Choose Resume to restart the scheduler");
  sched_overflow();
}

int sched_poll(void) {
  if (stopped.load()) return 0;
  if (!suspended.load() && !__atomic_load_n(&suspend_record.nochord, __ATOMIC_ACQUIRE)) {
    auto down = interrupt_hook.load();
    if (down && down()) {
      alert("Choose Resume to restart the scheduler.");
      sched_overflow();
      return 0;
    }
  }
  // Lockout keeps every pass from running: something is making objects or changing the lists
  // that clock functions use. The clocks wait for the next tick.
  if (lockout_get()) return 1;
  if (overdrive_on() && !systhread_istimerthread()) systhread_settimerthread(systhread_self());
  short saved_lockout = lockout_set(1);
  tick_depth++;
  ticks_running.fetch_add(1);
  const sched_midisource *midi = midi_source.load();
  bool midi_active = midi && midi->active && midi->take_one && midi->active();
  double now = sched_logicaltime();
  t_atom_long passes = pollthrottle.load();
  bool ended_early = false;
  for (t_atom_long pass = 0; pass < passes; pass++) {
    // Raised by another thread while this tick runs (its own raise does not count): the tick
    // ends after the pass under way.
    if (lockout_raisedelsewhere()) {
      ended_early = true;
      break;
    }
    sched_setlogicaltime(now);
    bool took_midi = false;
    if (midi_active) {
      // One pending MIDI input record per pass, dispatched at its own time.
      took_midi = midi->take_one(now) != 0;
      sched_setlogicaltime(now);
    }
    // The clock lock is always taken (it is recursive), so a tick in takeover mode, whose
    // run function holds it already, and one that does not never race on the list.
    t_duecall due;
    bool fired = clocklist_takedue(now, &due);
    if (fired) {
      if (now - due.due < slop.load()) sched_setlogicaltime(due.logical);
      if (due.fn) ((void *(*)(void *))due.fn)(due.owner);
    }
    if (!fired && !took_midi) {
      ended_early = true;
      break;
    }
  }
  sched_setlogicaltime(now);
  last_full.store(!ended_early);
  ticks_running.fetch_sub(1);
  tick_depth--;
  lockout_set(saved_lockout);
  return ended_early;
}

void sched_timerpoll(void) {
  sched_setlogicaltime(systimer_timertime());
  evnum_incr();
  char saved = qelem_setindrain(0);
  sched_poll();
  qelem_setindrain(saved);
}

void sched_starttimer(void) {
  if (systimer_isrunning()) return;
  systimer_settimertime(0);
  systimer_start();
}

void sched_stop(void) {
  systimer_stop();
  const sched_midisource *midi = midi_source.load();
  if (midi && midi->stop) midi->stop();
}

void kel_takedump(void) {
  std::vector<t_clock> listed = clocklist_snapshot();
  post("time %.4f", sched_logicaltime());
  for (size_t i = 0; i < listed.size(); i++)
    post("%3ld: t %8.2f %8.2f %5ld", (long)(i + 1), listed[i].c_due, listed[i].c_logical, (long)listed[i].c_zero);
}

extern "C" {

void sched_suspend(void) {
  suspended.store(1);
  if (kel_verbose) post("sched_suspend");
}

void sched_resume(void) {
  suspended.store(0);
  if (kel_verbose) post("sched_resume");
}

t_atom_long sched_isinpoll(void) { return overdrive_on() ? tick_depth > 0 : ticks_running.load() > 0; }

t_atom_long isr(void) { return overdrive_on() && tick_depth > 0 && systhread_istimerthread(); }

void evnum_incr(void) {
  event_serial.fetch_add(1);
  __atomic_store_n(&_sym_nothing->s_thing, (t_object *)nullptr, __ATOMIC_RELAXED);
}

t_atom_long evnum_get(void) { return event_serial.load(); }

void sched_set_takeover(t_atom_long flag) {
  short saved = lockout_set(1);
  if (flag && !takeover.load()) {
    if (overdrive_on()) systimer_stop();
    takeover.store(1);
  } else if (!flag && takeover.load()) {
    if (overdrive_on()) sched_starttimer();
    takeover.store(0);
    systimer_settimertime(sched_logicaltime());
  }
  lockout_set(saved);
}

void sched_notifysuspend(void) {
  void *o = __atomic_load_n(&suspend_record.outlet, __ATOMIC_ACQUIRE);
  if (o) outlet_int((t_outlet *)o, 0);
}

void sched_notifyresume(void) {
  void *o = __atomic_load_n(&suspend_record.outlet, __ATOMIC_ACQUIRE);
  if (o) outlet_int((t_outlet *)o, 1);
}

}  // extern "C"

// The delay object: a bang a set time after the last trigger, on the scheduler or a setclock.
#include "kernel/kernel_internal.h"
#include "objects/objects_internal.h"

namespace {

// Arms one clock per object and sends a bang when it fires. A bang, int or float goes through
// delay_schedule, the numbers setting the time first, and delay_tick does the output; the right
// inlet changes the time without arming anything. The clock source is kept as a name and looked up
// at each use, so an object bound to it may come and go between calls.
struct Delay {
  t_object ob;
  t_outlet *out;
  t_clock *clock;
  double time;  // ms, never negative
  t_symbol *source;
};
t_messlist *delay_class = nullptr;

void *delay_tick(Delay *x) { return outlet_bang(x->out); }

void *delay_schedule(Delay *x) {
  void *s = clocksource_find(x->source);
  if (kel_verbose) post("delay_bang %s %p", x->source->s_name, s);
  setclock_fdelay(s, x->clock, x->time);
  return nullptr;
}
// Zero, negative and NaN times fail the comparison and are stored as 0.
void *delay_settime(Delay *x, double t) { return x->time = t > 0 ? t : 0, nullptr; }
void *delay_int(Delay *x, t_atom_long n) { return delay_settime(x, (double)(int32_t)n), delay_schedule(x); }
void *delay_float(Delay *x, double f) { return delay_settime(x, f), delay_schedule(x); }
void *delay_stop(Delay *x) { return setclock_unset(clocksource_find(x->source), x->clock), nullptr; }
void *delay_clock(Delay *x, t_symbol *s) {
  t_symbol *before = x->source;
  if (!clocksource_choose(&x->source, s)) return nullptr;
  // A firing pending on the scheduler's own clock stays; one on a setclock is cancelled.
  if (void *old = clocksource_find(before)) setclock_unset(old, x->clock);
  return nullptr;
}
void *delay_free(Delay *x) {
  // The pending firing is cancelled before the clock is freed, since delay_tick would use the
  // object.
  delay_stop(x);
  freeobject(x->clock);
  return nullptr;
}

void *delay_new(double t) {
  if (!delay_class) {
    objclass_begin("delay");
    setup(&delay_class, (method)delay_new, (method)delay_free, sizeof(Delay), nullptr, A_DEFFLOAT, 0);
    addbang((method)delay_schedule);
    addint((method)delay_int);
    addfloat((method)delay_float);
    addftx((method)delay_settime, 1);
    addmess((method)delay_stop, "stop", 0);
    addmess((method)delay_clock, "clock", A_DEFSYM, 0);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_end(&delay_class);
    if (!delay_class) return nullptr;
  }
  auto *x = (Delay *)newobject(delay_class);
  if (!x) return nullptr;
  // Makes the right inlet, whose floats reach delay_settime through the addftx entry for inlet 1.
  floatin(x, 1);
  x->out = (t_outlet *)outlet_new(x, "bang");
  x->clock = clock_new(x, (method)delay_tick);
  x->time = t > 0 ? t : 0;
  x->source = gensym("");
  return x;
}

}  // namespace

void objects_delay_init(void) {
  object_maker_addcreator(gensym("delay"), (method)delay_new, A_DEFFLOAT, 0);
  object_maker_addcreator(gensym("del"), (method)delay_new, A_DEFFLOAT, 0);
}

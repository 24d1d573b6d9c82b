// The metro object: a bang at once and then every interval, on the scheduler or a setclock.
#include "objects/objects_internal.h"

namespace {

// Starting sets the running flag and schedules a tick with no delay; the tick sends the bang and,
// while the flag still holds, sets the same clock again. Stopping clears the flag and unsets the
// clock, which ends the series whether a tick is pending or in progress. The source symbol is
// looked up again at each scheduling: a setclock found under it does the timing, otherwise the
// scheduler does, with the lookahead.
struct Metro {
  t_object ob;
  double interval;
  int32_t running;
  t_clock *clock;
  t_symbol *source;
  double lookahead;  // stored negated: the offset of the clock's due time from its logical time
  t_outlet *out;
};
t_messlist *metro_class = nullptr;

void *metro_tick(Metro *x) {
  outlet_bang(x->out);
  if (!x->running) return nullptr;  // a stop sent during the bang ends the series
  // Interval and source are read after the bang, so a change made by what the outlet reached
  // already applies to the next tick.
  if (void *s = clocksource_find(x->source)) setclock_fdelay(s, x->clock, x->interval);
  else clock_fdelay2(x->clock, x->interval, x->lookahead);
  return nullptr;
}
void *metro_bang(Metro *x) {
  x->running = 1;
  if (void *s = clocksource_find(x->source)) {
    setclock_fdelay(s, x->clock, 0);
  } else {
    double now;
    clock_getftime(&now);
    clock_insert(x->clock, now, x->lookahead);
  }
  return nullptr;
}
void *metro_stop(Metro *x) {
  x->running = 0;
  clock_unset(x->clock);
  return nullptr;
}
void *metro_int(Metro *x, t_atom_long n) { return (int32_t)n ? metro_bang(x) : metro_stop(x); }
void *metro_float(Metro *x, double f) { return metro_int(x, f2i(f)); }
// A tick already pending keeps its old delay. 0.01 becomes 0.02 here, though metro_new goes down
// to 0.001.
void *metro_ft1(Metro *x, double f) { return x->interval = f > 0.02 ? f : 0.02, nullptr; }
void *metro_lookahead(Metro *x, double f) { return x->lookahead = -f, nullptr; }
void *metro_clock(Metro *x, t_symbol *s) {
  if (!clocksource_choose(&x->source, s)) return nullptr;
  if (x->running) setclock_fdelay(clocksource_find(x->source), x->clock, 0);
  return nullptr;
}
void *metro_free(Metro *x) { return freeobject(x->clock), nullptr; }

void *metro_new(t_symbol *, long argc, t_atom *argv) {
  if (!metro_class) {
    objclass_begin("metro");
    setup(&metro_class, (method)metro_new, (method)metro_free, sizeof(Metro), nullptr, A_GIMME, 0);
    addbang((method)metro_bang);
    addint((method)metro_int);
    addfloat((method)metro_float);
    addftx((method)metro_ft1, 1);
    addmess((method)metro_stop, "stop", 0);
    addmess((method)metro_lookahead, "lookahead", A_FLOAT, 0);
    addmess((method)nullfn, "ext", A_LONG, 0);
    addmess((method)metro_clock, "clock", A_DEFSYM, 0);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_end(&metro_class);
    if (!metro_class) return nullptr;
  }
  auto *x = (Metro *)newobject(metro_class);
  if (!x) return nullptr;
  double interval = argc > 0 && argv[0].a_type != A_SYM ? atom_todouble(argv) : 5;
  x->interval = interval < 0.001 ? 0.001 : interval;
  x->source = gensym("");
  // Only the second and third arguments can name the source, the later symbol winning; a symbol in
  // first place just leaves the interval at 5.
  for (long i = 1; i < 3 && i < argc; i++) {
    if (argv[i].a_type == A_SYM) x->source = argv[i].a_w.w_sym;
  }
  floatin(x, 1);
  x->out = (t_outlet *)outlet_new(x, "bang");
  x->clock = clock_new(x, (method)metro_tick);
  return x;
}

}  // namespace

void objects_metro_init(void) { object_maker_addcreator(gensym("metro"), (method)metro_new, A_GIMME, 0); }

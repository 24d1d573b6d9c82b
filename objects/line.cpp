// The line object: a ramp from its value to a target in steps a grain apart, or a jump.
#include <algorithm>
#include <cmath>

#include "objects/objects_internal.h"

namespace {

struct Line {
  t_object ob;
  t_outlet *out;
  t_clock *clock;
  t_outlet *bangout;
  double target;
  double grain;
  double current;
  int32_t steps;
  double increment;
  double ramptime;  // consumed by the next target
  double expected;  // logical time of the next step; 0 = none
  int32_t stepped;  // an intermediate value went out since the last end
  t_symbol *source;
  int16_t floats;
};
t_messlist *line_class = nullptr;

void line_out(Line *x, double v) {
  if (x->floats) outlet_float(x->out, v);
  else outlet_int(x->out, f2i(v));
}

void *line_step(Line *x) {
  if (x->steps > 0) x->steps--;
  if (x->steps > 0) {
    x->current += x->increment;
    double now;
    clock_getftime(&now);
    // A late step shortens the next delay by its lateness, so the ramp keeps its pace; a step
    // later than a grain makes the next one come at once, never before now.
    const double delay = x->expected == 0 ? x->grain : std::max(0.0, x->grain - (now - x->expected));
    x->expected = now + delay;
    setclock_fdelay(clocksource_find(x->source), x->clock, delay);
    line_out(x, x->current);
    x->stepped = 1;
  } else {
    line_out(x, x->target);
    if (x->stepped) outlet_bang(x->bangout);
    x->stepped = 0;
  }
  return nullptr;
}

void *line_float(Line *x, double v) {
  if (x->ramptime == 0) {
    x->target = x->current = v;
    x->steps = 0;
    x->stepped = 0;
    clock_unset(x->clock);
    line_out(x, v);
    return nullptr;
  }
  const double start = x->steps > 0 ? x->current : x->target;
  const double t = x->ramptime < 1 ? 1 : x->ramptime;
  const double n = std::trunc((t - 1) / x->grain + 1);
  x->steps = n > INT32_MAX ? INT32_MAX : (int32_t)n;
  x->increment = (v - start) / x->steps;
  x->current = start;
  x->target = v;
  x->ramptime = 0;
  x->expected = 0;
  return line_step(x);
}
void *line_int(Line *x, t_atom_long n) { return line_float(x, (double)(int32_t)n); }
void *line_ft1(Line *x, double t) { return x->ramptime = t < 0 ? 0 : t, nullptr; }
double grain_of(double g) { return g == 0 ? 20 : g < 1 ? 1 : g; }
void *line_ft2(Line *x, double g) { return x->grain = grain_of(g), nullptr; }
void *line_halt(Line *x, double v) {
  x->target = x->current = v;
  x->steps = 0;
  clock_unset(x->clock);
  return nullptr;
}
void *line_set(Line *x, double v) {
  x->stepped = 0;
  return line_halt(x, v);
}
void *line_stop(Line *x) { return line_halt(x, x->steps > 0 ? x->current : x->target); }
void *line_clock(Line *x, t_symbol *s) {
  if (!clocksource_choose(&x->source, s)) return nullptr;
  if (x->steps > 0) {
    x->expected = 0;
    setclock_fdelay(clocksource_find(x->source), x->clock, 0);
  }
  return nullptr;
}
void *line_free(Line *x) { return freeobject(x->clock), nullptr; }

void *line_new(t_symbol *, long argc, t_atom *argv) {
  if (!line_class) {
    objclass_begin("line");
    setup(&line_class, (method)line_new, (method)line_free, sizeof(Line), nullptr, A_GIMME, 0);
    addint((method)line_int);
    addfloat((method)line_float);
    addftx((method)line_ft1, 1);
    addftx((method)line_ft2, 2);
    addmess((method)line_set, "set", A_FLOAT, 0);
    addmess((method)line_stop, "stop", 0);
    addmess((method)line_clock, "clock", A_DEFSYM, 0);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_end(&line_class);
    if (!line_class) return nullptr;
  }
  auto *x = (Line *)newobject(line_class);
  if (!x) return nullptr;
  x->floats = argc > 0 && argv[0].a_type == A_FLOAT;
  x->target = x->current = argc > 0 ? atom_todouble(argv) : 0;
  x->grain = grain_of(argc > 1 ? atom_todouble(argv + 1) : 0);
  x->source = gensym("");
  floatin(x, 2);
  floatin(x, 1);
  x->bangout = (t_outlet *)outlet_new(x, "bang");
  x->clock = clock_new(x, (method)line_step);
  x->out = (t_outlet *)outlet_new(x, x->floats ? "float" : "int");
  return x;
}

}  // namespace

void objects_line_init(void) { object_maker_addcreator(gensym("line"), (method)line_new, A_GIMME, 0); }

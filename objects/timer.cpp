// The timer object: the time between a bang on the left and a bang on the right.
#include "objects/objects_internal.h"

namespace {

// A start reading and the source it is taken from; an elapsed time is the difference of two
// readings, and only the start is kept between bangs.
struct Timer {
  t_object ob;
  double start;
  t_symbol *source;
  t_outlet *out;
};
t_messlist *timer_class = nullptr;

// The source is looked up from its symbol at each reading, so a choice made by timer_clock counts
// from the next bang.
double timer_now(Timer *x) {
  double t;
  setclock_getftime(clocksource_find(x->source), &t);
  return t;
}
void *timer_bang(Timer *x) { return x->start = timer_now(x), nullptr; }
// The start stays as it was, so several right bangs after one left bang each give the total time
// since that left bang.
void *timer_report(Timer *x) { return outlet_float(x->out, timer_now(x) - x->start); }
void *timer_clock(Timer *x, t_symbol *s) {
  clocksource_choose(&x->source, s);
  return nullptr;
}

void *timer_new(void) {
  if (!timer_class) {
    objclass_begin("timer");
    setup(&timer_class, (method)timer_new, nullptr, sizeof(Timer), nullptr, 0);
    addbang((method)timer_bang);
    addmess((method)timer_report, "in1", 0);
    addmess((method)timer_clock, "clock", A_DEFSYM, 0);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_end(&timer_class);
    if (!timer_class) return nullptr;
  }
  auto *x = (Timer *)newobject(timer_class);
  if (!x) return nullptr;
  // A bang in the right inlet arrives as "in1", which runs timer_report.
  inlet4(x, x, "bang", "in1");
  x->out = (t_outlet *)outlet_new(x, nullptr);
  x->source = gensym("");
  // A right bang before the first left bang measures from here, the object's creation.
  clock_getftime(&x->start);
  return x;
}

}  // namespace

void objects_timer_init(void) { object_maker_addcreator(gensym("timer"), (method)timer_new, 0); }

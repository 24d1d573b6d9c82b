// The schedule calls: a function called with a message at a later logical time, through a
// one-shot clock that carries a copy of the message's atoms and frees itself when it fires.
#include <cstring>

#include "kel/kel.h"
#include "kel/kel_setclock.h"
#include "kernel/kernel_internal.h"
#include "objects/objects_internal.h"

namespace {

struct ScheduleRecord {
  void *object;
  t_symbol *selector;
  method fn;
  short argc;
  t_atom *argv;  // a pool block, null when argc is 0
  t_clock *clock;
  bool deferred;  // handed to defer when it fires
};

void record_free(ScheduleRecord *r) {
  if (r->argv) kel_freebytes(r->argv, (size_t)r->argc * sizeof(t_atom));
  if (r->clock) freeobject(r->clock);
  delete r;
}

void *record_fire(ScheduleRecord *r) {
  if (r->fn) {
    if (r->deferred)
      defer(r->object, r->fn, r->selector, r->argc, r->argv);  // defer copies the atoms
    else
      ((method_gimme)r->fn)(r->object, r->selector, r->argc, r->argv);
  }
  record_free(r);
  return nullptr;
}

// The record with its atoms copied, so the caller's array need not outlive the call; null when
// memory runs out (nothing is scheduled then).
ScheduleRecord *record_new(void *object, method fn, t_symbol *s, short argc, t_atom *argv, bool deferred) {
  if (argc < 0 || !argv) argc = 0;
  auto *r = new ScheduleRecord{object, s, fn, argc, nullptr, nullptr, deferred};
  if (argc) {
    r->argv = (t_atom *)kel_getbytes((size_t)argc * sizeof(t_atom));
    if (!r->argv) return delete r, nullptr;
    std::memcpy(r->argv, argv, argc * sizeof(t_atom));
  }
  r->clock = clock_new(r, (method)record_fire);
  if (!r->clock) return record_free(r), nullptr;
  return r;
}

void schedule_after(void *object, method fn, double delay, t_symbol *s, short argc, t_atom *argv, bool deferred) {
  if (ScheduleRecord *r = record_new(object, fn, s, argc, argv, deferred)) clock_fdelay(r->clock, delay);
}

// An absolute time: due after its distance from now, never before the next pass.
void schedule_at(void *object, method fn, double time, t_symbol *s, short argc, t_atom *argv) {
  double now;
  clock_getftime(&now);
  const double delay = time - now;
  schedule_after(object, fn, delay > 0 ? delay : 0, s, argc, argv, false);
}

}  // namespace

extern "C" {

void schedule(void *x, method fn, t_atom_long time, t_symbol *s, short argc, t_atom *argv) {
  schedule_at(x, fn, (double)time, s, argc, argv);
}
void schedulef(void *x, method fn, double time, t_symbol *s, short argc, t_atom *argv) {
  schedule_at(x, fn, time, s, argc, argv);
}
void schedule_delay(void *x, method fn, t_atom_long delay, t_symbol *s, short argc, t_atom *argv) {
  schedule_after(x, fn, delay < 0 ? 0 : (double)delay, s, argc, argv, false);
}
void schedule_fdelay(void *x, method fn, double delay, t_symbol *s, short argc, t_atom *argv) {
  schedule_after(x, fn, delay, s, argc, argv, false);
}
void schedule_defer(void *x, method fn, t_atom_long delay, t_symbol *s, short argc, t_atom *argv) {
  schedule_after(x, fn, delay < 0 ? 0 : (double)delay, s, argc, argv, true);
}
void schedule_fdefer(void *x, method fn, double delay, t_symbol *s, short argc, t_atom *argv) {
  schedule_after(x, fn, delay, s, argc, argv, true);
}

}  // extern "C"

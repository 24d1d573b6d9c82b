// Deferred calls: a function with its target, selector and a copy of its atoms, run on the
// main thread. defer runs at once when the caller is the main thread outside a timer-thread
// tick and interrupt level; any other thread's call is queued, so work meant for the main
// thread never runs elsewhere.
#include <cstring>

#include "kel/kel_class.h"
#include "kel/kel_pool.h"
#include "kel/kel_qelem.h"
#include "kel/kel_sched.h"
#include "kel/kel_symbol.h"
#include "kel/kel_systhread.h"
#include "kernel_internal.h"

namespace {

struct t_defer {
  t_tinyobject d_header;
  void *d_target;
  t_symbol *d_sym;
  method d_fn;
  int16_t d_argc;
  t_atom *d_argv;
  t_qelem *d_qelem;
};

void *defer_free(t_defer *d) {
  if (d->d_argv) kel_freebytes(d->d_argv, (size_t)d->d_argc * sizeof(t_atom));
  d->d_argv = nullptr;
  qelem_free(d->d_qelem);
  d->d_qelem = nullptr;
  return nullptr;
}

t_class *defer_class() {
  static t_class *c = kernel_smallclass("", (method)defer_free, sizeof(t_defer));
  return c;
}

void call(method fn, void *target, t_symbol *s, short argc, t_atom *argv) {
  ((method_gimme)fn)(target, s, argc, argv);
}

// A target freed since the call was queued is passed over without a word.
void *defer_run(t_defer *d) {
  if (d->d_fn && (!d->d_target || object_isvalid(d->d_target))) call(d->d_fn, d->d_target, d->d_sym, d->d_argc, d->d_argv);
  freeobject(d);
  return nullptr;
}

void *queue_call(void *target, method fn, t_symbol *s, short argc, t_atom *argv, bool front) {
  auto *d = (t_defer *)object_alloc(defer_class());
  if (!d) return nullptr;
  if (argc < 0 || !argv) argc = 0;
  if (argc) {
    d->d_argv = (t_atom *)kel_getbytes((size_t)argc * sizeof(t_atom));
    if (!d->d_argv) {
      freeobject(d);
      return nullptr;
    }
    std::memcpy(d->d_argv, argv, (size_t)argc * sizeof(t_atom));
  }
  d->d_argc = argc;
  d->d_target = target;
  d->d_sym = s;
  d->d_fn = fn;
  d->d_qelem = qelem_new(d, (method)defer_run);
  if (!d->d_qelem) {
    freeobject(d);
    return nullptr;
  }
  if (front)
    qelem_front(d->d_qelem);
  else
    qelem_set(d->d_qelem);
  return d;
}

}  // namespace

// The deferred calls' symbol, made at the end of start-up.
void defer_init(void) { gensym("idlepriority"); }

extern "C" {

void *defer(void *target, method fn, t_symbol *s, short argc, t_atom *argv) {
  if (fn && !systimer_ininterrupt() && systhread_ismainthread()) {
    call(fn, target, s, argc, argv);
    return nullptr;
  }
  return queue_call(target, fn, s, argc, argv, true);
}

void *defer_low(void *target, method fn, t_symbol *s, short argc, t_atom *argv) {
  return queue_call(target, fn, s, argc, argv, false);
}

void *defer_medium(void *target, method fn, t_symbol *s, short argc, t_atom *argv) {
  if (systimer_ininterrupt()) return defer_low(target, fn, s, argc, argv);
  return defer(target, fn, s, argc, argv);
}

void *defer_front(void *target, method fn, t_symbol *s, short argc, t_atom *argv) {
  return queue_call(target, fn, s, argc, argv, true);
}

}  // extern "C"

// The error object: the console's error lines sent out as "error" messages to every active
// error object, newest first.
#include <algorithm>
#include <atomic>
#include <vector>

#include "kel/kel_qelem.h"
#include "kel/kel_systhread.h"
#include "kernel/binbuf_internal.h"
#include "kernel/kernel_internal.h"
#include "objects/objects_internal.h"

namespace {

struct Error {
  t_object ob;
  t_outlet *out;
  int32_t active;
};
t_messlist *error_class = nullptr;
// The active objects, newest first.
std::vector<Error *> error_list;
// Its length, read by other threads to skip the hand-off when nothing listens.
std::atomic<int> error_listening{0};
// Set while a dispatch runs: an error raised by the dispatch's own output is not dispatched
// again, which would recurse without bound.
bool error_dispatching = false;

void error_setactive(Error *x, bool on) {
  if (on == (x->active != 0)) return;
  x->active = on;
  if (on) {
    error_list.insert(error_list.begin(), x);
  } else {
    std::erase(error_list, x);
  }
  error_listening.store((int)error_list.size(), std::memory_order_release);
}

void *error_int(Error *x, t_atom_long n) { return error_setactive(x, n != 0), nullptr; }
void *error_float(Error *x, double f) { return error_setactive(x, f2i(f) != 0), nullptr; }
void *error_error(Error *x, t_symbol *, long argc, t_atom *argv) {
  return outlet_anything(x->out, gensym("error"), (short)argc, argv);
}
void *error_free(Error *x) { return error_setactive(x, false), nullptr; }

// Sends the atoms to every active object; a snapshot of the list, so that an object freed or
// made inactive by an earlier one's output is passed over.
void error_send(void *, t_symbol *, short argc, t_atom *argv) {
  if (error_dispatching || error_list.empty()) return;
  error_dispatching = true;
  const short saved = lockout_set(1);
  const std::vector<Error *> snapshot = error_list;
  for (Error *x : snapshot) {
    if (std::find(error_list.begin(), error_list.end(), x) == error_list.end()) continue;
    typedmess(x, gensym("error"), argc, argv);
  }
  lockout_set(saved);
  error_dispatching = false;
}

// The console's error hook. Messages go into patches only on the main thread or a tick of the
// timer thread; from any other thread the atoms are handed to the main thread.
void error_dispatch(const char *text) {
  if (error_listening.load(std::memory_order_acquire) == 0) return;
  t_atom atoms[256];
  short count = 0;
  atoms_fromtext(text, atoms, 256, &count);
  if (systhread_ismainthread() || systimer_intimer()) {
    error_send(nullptr, nullptr, count, atoms);
  } else {
    defer(nullptr, (method)error_send, nullptr, count, atoms);
  }
}

void *error_new(t_atom_long n) {
  if (!error_class) {
    objclass_begin("error");
    setup(&error_class, (method)error_new, (method)error_free, sizeof(Error), nullptr, A_DEFLONG, 0);
    addint((method)error_int);
    addfloat((method)error_float);
    addmess((method)error_error, "error", A_GIMME, 0);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_end(&error_class);
    if (!error_class) return nullptr;
  }
  auto *x = (Error *)newobject(error_class);
  if (!x) return nullptr;
  x->out = (t_outlet *)outlet_new(x, nullptr);
  x->active = 0;
  error_setactive(x, n != 0);
  return x;
}

}  // namespace

void objects_error_init(void) {
  object_maker_addcreator(gensym("error"), (method)error_new, A_DEFLONG, 0);
  console_seterrorhook(error_dispatch);
}

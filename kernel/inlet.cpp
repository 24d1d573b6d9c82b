// Inlets: kernel objects that forward what they receive to their receiver, converting between
// int and float, and the classic inlet constructors.
#include <cstdio>

#include "inout_internal.h"
#include "kel/kel_atom.h"
#include "kel/kel_class.h"
#include "kel/kel_console.h"
#include "kel/kel_dispatch.h"
#include "kel/kel_obex.h"
#include "kel/kel_pool.h"
#include "kel/kel_symbol.h"
#include "kernel_internal.h"

namespace {

// Delivery turns on the declared message and the method looked up at creation. A matching message
// goes straight to that stored method, while an inlet with no declared message looks up the
// receiver's method anew for each one. Constructors build the record and link it into the owner's
// chain. Freeing undoes both sides: cords first, then the chain entry.
t_class *inlet_class = nullptr;

typedef void *(*fn_long)(void *, intptr_t);
// A method is stored untyped and must be cast back to its true signature before the call, because
// doubles and integers may travel in different registers.
typedef void *(*fn_double)(void *, double);
typedef void *(*fn_2long)(void *, intptr_t, intptr_t);
typedef void *(*fn_0)(void *);

// Longs reach methods sign-extended to the register's width.
inline void *call_long(method m, void *x, t_atom_long n) { return ((fn_long)m)(x, (intptr_t)n); }

void *inlet_bang(t_inlet *x) {
  t_symbol *d = x->i_message;
  // The receiver needs no null test here: without one at creation, the stored method is nullfn.
  if (d == _sym_bang) return ((fn_0)x->i_method)(x->i_receiver);
  if (!d) return x->i_receiver ? ((fn_0)getfn(x->i_receiver, _sym_bang))(x->i_receiver) : nullptr;
  error("inlet: bang: wrong message %s", d->s_name);
  return nullptr;
}

void *inlet_int(t_inlet *x, t_atom_long n) {
  t_symbol *d = x->i_message;
  if (d == _sym_int) return call_long(x->i_method, x->i_receiver, n);
  // An int into a float inlet is widened first, so 3 reaches the method as 3.0.
  if (d == _sym_float) return ((fn_double)x->i_method)(x->i_receiver, (double)n);
  if (!d) return x->i_receiver ? call_long(getfn(x->i_receiver, _sym_int), x->i_receiver, n) : nullptr;
  error("inlet: int: wrong message or type %s", d->s_name);
  return nullptr;
}

void *inlet_float(t_inlet *x, double f) {
  t_symbol *d = x->i_message;
  if (d == _sym_float) return ((fn_double)x->i_method)(x->i_receiver, f);
  if (d == _sym_int) return call_long(x->i_method, x->i_receiver, atom_float2long(f));
  if (!d) return x->i_receiver ? ((fn_double)getfn(x->i_receiver, _sym_float))(x->i_receiver, f) : nullptr;
  error("inlet: float: wrong message or type %s", d->s_name);
  return nullptr;
}

void *inlet_fixfix(t_inlet *x, t_atom_long a, t_atom_long b) {
  static t_symbol *fixfix = gensym("fixfix");
  t_symbol *d = x->i_message;
  if (d == fixfix) return ((fn_2long)x->i_method)(x->i_receiver, a, b);
  if (!d) return x->i_receiver ? ((fn_2long)getfn(x->i_receiver, fixfix))(x->i_receiver, a, b) : nullptr;
  error("inlet: fixfix: wrong message or type %s", d->s_name);
  return nullptr;
}

void *inlet_list(t_inlet *x, t_symbol *s, long argc, t_atom *argv) {
  t_symbol *d = x->i_message;
  if (d == _sym_list) return ((method_gimme)x->i_method)(x->i_receiver, _sym_list, argc, argv);
  if (!d) return x->i_receiver ? typedmess(x->i_receiver, _sym_list, (short)argc, argv) : nullptr;
  (void)s;
  error("inlet: list: wrong message or type");
  return nullptr;
}

void *inlet_anything(t_inlet *x, t_symbol *s, long argc, t_atom *argv) {
  t_symbol *d = x->i_message;
  // The incoming selector must be the declared one, and it is passed on so that one method can
  // serve several names.
  if (d && s == d) return ((method_gimme)x->i_method)(x->i_receiver, s, argc, argv);
  if (!d) return x->i_receiver ? typedmess(x->i_receiver, s, (short)argc, argv) : nullptr;
  error("inlet: wrong message or type");
  return nullptr;
}

// Whether an outlet of type t fits this inlet: 0 fits, 1 does not.
void *inlet_checkin(t_inlet *x, t_symbol *t) {
  t_symbol *d = x->i_message;
  // Int and float fit each other because the delivery methods convert between them. An int outlet
  // on a float inlet gives 0; a bang outlet on an int inlet gives 1.
  bool fits = !d || t == d || (t == _sym_int && d == _sym_float) || (t == _sym_float && d == _sym_int) ||
              (t == _sym_list && (d == _sym_int || d == _sym_float));
  return (void *)(intptr_t)(fits ? 0 : 1);
}

void inlet_free(t_inlet *x) {
  // An inlet that goes while cords still end at it takes them with it: no outlet is left
  // pointing at freed memory.
  while (inletconn *c = x->i_connections) {
    // The outlet is read before outlet_rm, which may free the record. Afterwards c is only
    // compared with the list head, and each pass must shorten the list or the loop would not end.
    t_outlet *o = c->outlet;
    outlet_rm(o, x);
    if (x->i_connections == c) {  // not recorded on the outlet: drop the record alone
      x->i_connections = c->next;
      kel_freebytes(c, sizeof *c);
    }
  }
  t_object *owner = x->i_owner;
  if (owner && !chain_remove(&owner->o_inlet, x, &inlet::i_next))
    post_checkfailed("inlet: %s: didn't find it", object_classname(owner)->s_name);
}

// Builds the record without linking it; the callers choose its place in the owner's chain. A
// missing selector or receiver yields nullfn, so the stored method can be called regardless.
t_inlet *new_inlet(void *owner, t_symbol *selector, void *receiver, t_symbol *message) {
  inout_init();
  auto *x = (t_inlet *)object_alloc(inlet_class);
  if (!x) return nullptr;
  x->i_receiver = receiver;
  x->i_owner = (t_object *)owner;
  x->i_message = message;
  x->i_method = selector && receiver ? getfn(receiver, selector) : (method)nullfn;
  x->i_byte = 0;
  return x;
}

t_inlet *numbered(void *owner, short n, const char *prefix, t_symbol *type) {
  // One digit keeps the name within its buffer: "in" with 3 gives "in3", the owner's method for
  // ints arriving there.
  if (n < 1 || n > 9) {
    post("%c external object error:", CONSOLE_BULLET);
    post("inlet %d out of range", (int)n);
    return nullptr;
  }
  char name[8];
  std::snprintf(name, sizeof name, "%s%d", prefix, (int)n);
  return inlet_make(owner, gensym(name), owner, type);
}

}  // namespace

void inlet_classinit() {
  t_class *c = class_new("inlet", nullptr, (method)inlet_free, sizeof(t_inlet), nullptr, 0);
  c->c_noheader = 1;
  c->c_flags |= CLASS_FLAG_NOATTRIBUTES;
  class_addmethod(c, (method)inlet_bang, "bang", A_NOTHING);
  class_addmethod(c, (method)inlet_int, "int", A_LONG, 0);
  class_addmethod(c, (method)inlet_float, "float", A_FLOAT, 0);
  class_addmethod(c, (method)inlet_fixfix, "fixfix", A_LONG, A_LONG, 0);
  class_addmethod(c, (method)inlet_list, "list", A_GIMME, 0);
  class_addmethod(c, (method)inlet_anything, "anything", A_GIMME, 0);
  class_addmethod(c, (method)inlet_checkin, "checkin", A_CANT, 0);
  class_register(_sym_nobox, c);
  inlet_class = c;
}

bool object_isinlet(const void *x) {
  // Validity is tested before the message list is read, so a stale pointer is not followed.
  return x && inlet_class && object_isvalid(x) && messlist_class(((const t_object *)x)->o_messlist) == inlet_class;
}

t_inlet *inlet_make(void *owner, t_symbol *selector, void *receiver, t_symbol *message) {
  t_inlet *x = new_inlet(owner, selector, receiver, message);
  // Pushing puts the newest inlet first: making A then B leaves B, A. inlet_append would leave A,
  // B.
  if (x && owner) chain_push(&((t_object *)owner)->o_inlet, x, &inlet::i_next);
  return x;
}

t_inlet *inlet_append(void *owner, t_symbol *selector, void *receiver, t_symbol *message) {
  t_inlet *x = new_inlet(owner, selector, receiver, message);
  if (x && owner) chain_append(&((t_object *)owner)->o_inlet, x, &inlet::i_next);
  return x;
}

extern "C" {

void *inlet_new(void *owner, const char *name) {
  // A null name leaves both selector and message null, so whatever arrives goes to the owner under
  // its own name.
  t_symbol *s = name ? gensym(name) : nullptr;
  return inlet_make(owner, s, owner, s);
}

void *inlet4(void *owner, void *receiver, const char *accepted, const char *methodname) {
  // The two names may differ: accepted "int" with methodname "in1" sends ints to the receiver's
  // in1 method.
  return inlet_make(owner, methodname ? gensym(methodname) : nullptr, receiver, accepted ? gensym(accepted) : nullptr);
}

void *intin(void *owner, short n) { return numbered(owner, n, "in", _sym_int); }
void *floatin(void *owner, short n) { return numbered(owner, n, "ft", _sym_float); }

void *inlet_to(void *inlet, void *receiver) {
  // Only the receiver changes. The stored method stays, so with a declared message the new
  // receiver must suit that method.
  if (inlet) ((t_inlet *)inlet)->i_receiver = receiver;
  return receiver;
}

}  // extern "C"

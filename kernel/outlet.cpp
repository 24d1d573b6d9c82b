// Outlets and delivery: each delivery function walks the outlet's connections from the head,
// one receiver after the other, each running to completion, under the stack guard. A typed
// outlet calls the method cached when the cord was made; an untyped one looks it up.
#include <mutex>

#include "kernel_internal.h"
#include "inout_internal.h"
#include "kel/kel_atom.h"
#include "kel/kel_class.h"
#include "kel/kel_console.h"
#include "kel/kel_dispatch.h"
#include "kel/kel_obex.h"
#include "kel/kel_symbol.h"

namespace {

t_class *outlet_class = nullptr;
t_symbol *sym_fixfix = nullptr;

typedef void *(*fn_0)(void *);
typedef void *(*fn_long)(void *, intptr_t);
typedef void *(*fn_double)(void *, double);
typedef void *(*fn_2long)(void *, intptr_t, intptr_t);

// The receiver's method for the selector, by an exact walk of its message table (no
// "anything", no typed wrapper); null after the error line.
method untyped_method(void *r, t_symbol *s) {
  if (!object_isvalid(r)) {
    error("bad receiver");
    return nullptr;
  }
  for (t_messlist *m = ((t_object *)r)->o_messlist; m->m_sym; m++)
    if (m->m_sym == s) return m->m_fun;
  error("%s: doesn't understand \"%s\"", object_classname(r)->s_name, s->s_name);
  return nullptr;
}

// One delivery under the stack guard: visits every node from the head. A node removed while a
// receiver runs (its own or any other) stays readable until the outermost delivery returns and
// leads on to the nodes still connected, so the walk takes the next node after the call. After
// a stack overflow under a receiver the walk ends there.
template <typename F>
inline void *deliver(t_outlet *x, F &&each) {
  if (!delivery_enter()) return nullptr;
  for (outletconn *c = x->o_connections; c; c = c->next) {
    each(c);
    if (delivery_refusing()) [[unlikely]]
      break;
  }
  delivery_leave();
  return (void *)1;
}

// The delivery of an untyped outlet, which looks the selector's method up in each receiver.
// Kept apart from the typed paths, so that the walk of a typed outlet (the common case) keeps
// its frame small: chains of deliveries are as deep as the patch.
template <typename F>
__attribute__((noinline)) void *deliver_untyped(t_outlet *x, t_symbol *s, F call) {
  return deliver(x, [s, &call](outletconn *c) {
    if (method m = untyped_method(c->receiver, s)) call(m, c->receiver);
  });
}

}  // namespace

void inout_init() {
  static std::once_flag once;
  std::call_once(once, [] {
    inlet_classinit();
    sym_fixfix = gensym("fixfix");
    t_class *c = class_new("outlet", nullptr, nullptr, sizeof(t_outlet), nullptr, 0);
    c->c_noheader = 1;
    c->c_flags |= CLASS_FLAG_NOATTRIBUTES;
    c->c_freefun = (method)outlet_free;
    class_addmethod(c, (method)outlet_bang, "bang", A_NOTHING);
    class_addmethod(c, (method)outlet_int, "int", A_LONG, 0);
    class_addmethod(c, (method)outlet_float, "float", A_FLOAT, 0);
    class_addmethod(c, (method)outlet_fixfix, "fixfix", A_LONG, A_LONG, 0);
    class_addmethod(c, (method)outlet_list, "list", A_GIMME, 0);
    class_addmethod(c, (method)outlet_anything, "anything", A_GIMME, 0);
    class_register(_sym_nobox, c);
    outlet_class = c;
  });
}

bool object_isoutlet(const void *x) {
  return x && outlet_class && object_isvalid(x) && messlist_class(((const t_object *)x)->o_messlist) == outlet_class;
}

static t_outlet *new_outlet(void *owner, t_symbol *type) {
  inout_init();
  auto *x = (t_outlet *)object_alloc(outlet_class);
  if (!x) return nullptr;
  x->o_owner = (t_object *)owner;
  x->o_type = type;
  return x;
}

t_outlet *outlet_make(void *owner, t_symbol *type) {
  t_outlet *x = new_outlet(owner, type);
  if (x && owner) chain_push(&((t_object *)owner)->o_outlet, x, &outlet::o_next);
  return x;
}

t_outlet *outlet_append(void *owner, t_symbol *type) {
  t_outlet *x = new_outlet(owner, type);
  if (x && owner) chain_append(&((t_object *)owner)->o_outlet, x, &outlet::o_next);
  return x;
}

void stdfloat(void *x, double f) { ((fn_long)egetfn(x, _sym_int))(x, (intptr_t)atom_float2long(f)); }

extern "C" {

void *outlet_new(void *owner, const char *type) { return outlet_make(owner, type ? gensym(type) : nullptr); }
void *bangout(void *owner) { return outlet_make(owner, _sym_bang); }
void *intout(void *owner) { return outlet_make(owner, _sym_int); }
void *floatout(void *owner) { return outlet_make(owner, _sym_float); }
void *listout(void *owner) { return outlet_make(owner, _sym_list); }

void *outlet_bang(t_outlet *x) {
  if (x->o_type != _sym_bang) return deliver_untyped(x, _sym_bang, [](method m, void *r) { ((fn_0)m)(r); });
  return outlet_bang_inline(x);
}

void *outlet_int(t_outlet *x, t_atom_long n) {
  if (x->o_type != _sym_int)
    return deliver_untyped(x, _sym_int, [n](method m, void *r) { ((fn_long)m)(r, (intptr_t)n); });
  const intptr_t v = n;
  return deliver(x, [v](outletconn *c) { ((fn_long)c->cached)(c->receiver, v); });
}

void *outlet_float(t_outlet *x, double f) {
  if (x->o_type != _sym_float) return deliver_untyped(x, _sym_float, [f](method m, void *r) { ((fn_double)m)(r, f); });
  return deliver(x, [f](outletconn *c) { ((fn_double)c->cached)(c->receiver, f); });
}

void *outlet_fixfix(t_outlet *x, t_atom_long a, t_atom_long b) {
  if (x->o_type == sym_fixfix)
    return deliver(x, [a, b](outletconn *c) { ((fn_2long)c->cached)(c->receiver, (intptr_t)a, (intptr_t)b); });
  return deliver(x, [a, b](outletconn *c) {
    ((fn_2long)getfn(c->receiver, sym_fixfix))(c->receiver, (intptr_t)a, (intptr_t)b);
  });
}

void *outlet_list(t_outlet *x, t_symbol *, short argc, t_atom *argv) {
  return deliver(x, [argc, argv](outletconn *c) { stdlist(c->receiver, _sym_list, argc, argv); });
}

void *outlet_anything(t_outlet *x, t_symbol *s, short argc, t_atom *argv) {
  return deliver(x, [s, argc, argv](outletconn *c) {
    if (t_messlist *m = typedmess_lookup(c->receiver, s)) typedmess_call(c->receiver, m, s, argc, argv);
  });
}

void *outlet_atoms(t_outlet *x, short argc, t_atom *argv) {
  if (argc <= 0 || !argv) return nullptr;
  const t_atom &a = argv[0];
  if (argc == 1) {
    if (a.a_type == A_LONG) return outlet_int(x, a.a_w.w_long);
    if (a.a_type == A_FLOAT) return outlet_float(x, a.a_w.w_float);
    if (a.a_type == A_SYM) return outlet_anything(x, a.a_w.w_sym, 0, nullptr);
    return nullptr;
  }
  if (a.a_type == A_LONG || a.a_type == A_FLOAT) return outlet_list(x, _sym_list, argc, argv);
  if (a.a_type == A_SYM) return outlet_anything(x, a.a_w.w_sym, argc - 1, argv + 1);
  return nullptr;
}

void *stdlist(void *x, t_symbol *s, short argc, t_atom *argv) {
  if (argc <= 0) return nullptr;
  t_class *c = object_class(x);
  if (c && c->c_noheader) return ((method_gimme)getfn(x, _sym_list))(x, s, argc, argv);
  if (method m = zgetfn(x, _sym_list)) return ((method_gimme)m)(x, s, argc, argv);
  // No list method: atoms 2 to n go to the inlets in list order, then atom 1 to the object.
  t_inlet *in = ((t_object *)x)->o_inlet;
  for (short i = 1; i < argc && in; i++, in = in->i_next) {
    if (argv[i].a_type == A_LONG) ((fn_long)egetfn(in, _sym_int))(in, (intptr_t)argv[i].a_w.w_long);
    else if (argv[i].a_type == A_FLOAT) ((fn_double)egetfn(in, _sym_float))(in, argv[i].a_w.w_float);
  }
  if (argv[0].a_type == A_LONG) ((fn_long)getfn(x, _sym_int))(x, (intptr_t)argv[0].a_w.w_long);
  else if (argv[0].a_type == A_FLOAT) ((fn_double)getfn(x, _sym_float))(x, argv[0].a_w.w_float);
  return nullptr;
}

void *newinstance(t_symbol *s, short argc, t_atom *argv) {
  return object_maker ? typedmess(object_maker, s, argc, argv) : nullptr;
}

}  // extern "C"

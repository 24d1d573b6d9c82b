// Routing objects: route by the first element or selector, messfilt by the selector, select
// by equality with its arguments (answering with bangs), switch by a chosen inlet.
#include <vector>

#include "objects/objects_internal.h"

namespace {

bool is_number(const t_atom &a) { return a.a_type == A_LONG || a.a_type == A_FLOAT; }

// ---- route ---------------------------------------------------------------------------------

struct RouteEntry {
  t_atom arg;
  t_outlet *out;
};
struct Route {
  t_object ob;
  t_outlet *reject;
  int16_t count;
  RouteEntry *entries;  // in argument order
};
t_messlist *route_class = nullptr;

// Whether an entry matches a value (a first list element or a selector); the symbol "list"
// entry is matched separately.
bool route_matches(const t_atom &e, const t_atom &v) {
  if (e.a_type == A_SYM) return v.a_type == A_SYM && v.a_w.w_sym == e.a_w.w_sym;
  if (e.a_type == A_LONG)
    return v.a_type == A_LONG ? v.a_w.w_long == e.a_w.w_long : v.a_type == A_FLOAT && v.a_w.w_float == (double)e.a_w.w_long;
  if (e.a_type == A_FLOAT)
    return v.a_type == A_FLOAT ? v.a_w.w_float == e.a_w.w_float : v.a_type == A_LONG && (double)v.a_w.w_long == e.a_w.w_float;
  return false;
}

void *route_int(Route *x, t_atom_long n) {
  bool matched = false;
  for (int i = 0; i < x->count; i++) {
    const t_atom &e = x->entries[i].arg;
    if (e.a_type == A_SYM && e.a_w.w_sym == _sym_int) matched = true, outlet_int(x->entries[i].out, n);
    else if (e.a_type == A_LONG && e.a_w.w_long == n) matched = true, outlet_bang(x->entries[i].out);
  }
  return matched ? nullptr : outlet_int(x->reject, n);
}
void *route_float(Route *x, double f) {
  bool matched = false;
  for (int i = 0; i < x->count; i++) {
    const t_atom &e = x->entries[i].arg;
    if (e.a_type == A_SYM && e.a_w.w_sym == _sym_float) matched = true, outlet_float(x->entries[i].out, f);
    else if (e.a_type == A_FLOAT && e.a_w.w_float == (t_atom_float)f) matched = true, outlet_bang(x->entries[i].out);
  }
  return matched ? nullptr : outlet_float(x->reject, f);
}
void *route_list(Route *x, t_symbol *s, long argc, t_atom *argv) {
  if (argc <= 0) return nullptr;
  bool matched = false;
  for (int i = 0; i < x->count; i++) {
    const t_atom &e = x->entries[i].arg;
    if (e.a_type == A_SYM && e.a_w.w_sym == _sym_list) {
      if (is_number(argv[0])) matched = true, outlet_list(x->entries[i].out, _sym_list, (short)argc, argv);
    } else if (route_matches(e, argv[0])) {
      matched = true;
      outlet_message(x->entries[i].out, (short)(argc - 1), argv + 1);
    }
  }
  return matched ? nullptr : outlet_list(x->reject, s, (short)argc, argv);
}
void *route_anything(Route *x, t_symbol *s, long argc, t_atom *argv) {
  t_atom sel;
  atom_setsym(&sel, s);
  bool matched = false;
  for (int i = 0; i < x->count; i++)
    if (route_matches(x->entries[i].arg, sel)) matched = true, outlet_message(x->entries[i].out, (short)argc, argv);
  return matched ? nullptr : outlet_anything(x->reject, s, (short)argc, argv);
}
void *route_bang(Route *x) { return route_anything(x, _sym_bang, 0, nullptr); }
void route_free(Route *x) {
  if (x->entries) freebytes(x->entries, (short)(x->count * sizeof(RouteEntry)));
}

void *route_new(t_symbol *, long argc, t_atom *argv) {
  if (!route_class) {
    objclass_begin("route");
    setup(&route_class, (method)route_new, (method)route_free, sizeof(Route), nullptr, A_GIMME, 0);
    addint((method)route_int);
    addfloat((method)route_float);
    addbang((method)route_bang);
    addmess((method)route_list, "list", A_GIMME, 0);
    addmess((method)route_anything, "anything", A_GIMME, 0);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_end(&route_class);
    if (!route_class) return nullptr;
  }
  t_atom zero;
  if (argc <= 0) atom_setlong(&zero, 0), argc = 1, argv = &zero;
  if (argc > 256) argc = 256;
  auto *x = (Route *)newobject(route_class);
  if (!x) return nullptr;
  x->entries = (RouteEntry *)getbytes((short)(argc * sizeof(RouteEntry)));
  if (!x->entries) return freeobject(x), nullptr;
  x->count = (int16_t)argc;
  x->reject = (t_outlet *)outlet_new(x, nullptr);
  for (long i = argc - 1; i >= 0; i--) x->entries[i] = RouteEntry{argv[i], (t_outlet *)outlet_new(x, nullptr)};
  return x;
}

// ---- messfilt ------------------------------------------------------------------------------

constexpr int kMessfiltMax = 10;
struct Messfilt {
  t_object ob;
  int16_t count;
  t_outlet *reject;
  struct {
    t_outlet *out;
    t_symbol *sel;  // null for an argument that is no symbol: it never matches
  } entries[kMessfiltMax];
};
t_messlist *messfilt_class = nullptr;

// Tests the entries from the last to the first; every match fires, the rightmost first.
template <typename Send>
void messfilt_pass(Messfilt *x, t_symbol *sel, Send send_to) {
  bool matched = false;
  for (int i = x->count - 1; i >= 0; i--)
    if (x->entries[i].sel == sel) matched = true, send_to(x->entries[i].out, false);
  if (!matched) send_to(x->reject, true);
}
void *messfilt_bang(Messfilt *x) {
  messfilt_pass(x, _sym_bang, [](t_outlet *o, bool) { outlet_bang(o); });
  return nullptr;
}
void *messfilt_int(Messfilt *x, t_atom_long n) {
  messfilt_pass(x, _sym_int, [n](t_outlet *o, bool) { outlet_int(o, n); });
  return nullptr;
}
void *messfilt_float(Messfilt *x, double f) {
  messfilt_pass(x, _sym_float, [f](t_outlet *o, bool) { outlet_float(o, f); });
  return nullptr;
}
void *messfilt_list(Messfilt *x, t_symbol *s, long argc, t_atom *argv) {
  messfilt_pass(x, _sym_list, [&](t_outlet *o, bool) { outlet_list(o, s, (short)argc, argv); });
  return nullptr;
}
void *messfilt_anything(Messfilt *x, t_symbol *s, long argc, t_atom *argv) {
  messfilt_pass(x, s, [&](t_outlet *o, bool reject) {
    if (reject) outlet_anything(o, s, (short)argc, argv);
    else outlet_message(o, (short)argc, argv);
  });
  return nullptr;
}

void *messfilt_new(t_symbol *, long argc, t_atom *argv) {
  if (!messfilt_class) {
    objclass_begin("messfilt");
    setup(&messfilt_class, (method)messfilt_new, nullptr, sizeof(Messfilt), nullptr, A_GIMME, 0);
    addbang((method)messfilt_bang);
    addint((method)messfilt_int);
    addfloat((method)messfilt_float);
    addmess((method)messfilt_list, "list", A_GIMME, 0);
    addmess((method)messfilt_anything, "anything", A_GIMME, 0);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_setname("route", nullptr);
    class_end(&messfilt_class);
    if (!messfilt_class) return nullptr;
  }
  auto *x = (Messfilt *)newobject(messfilt_class);
  if (!x) return nullptr;
  x->count = (int16_t)(argc > kMessfiltMax ? kMessfiltMax : argc < 0 ? 0 : argc);
  x->reject = (t_outlet *)outlet_new(x, nullptr);
  for (int i = x->count - 1; i >= 0; i--) {
    x->entries[i].sel = argv[i].a_type == A_SYM ? argv[i].a_w.w_sym : nullptr;
    x->entries[i].out = (t_outlet *)outlet_new(x, nullptr);
  }
  return x;
}

// ---- select --------------------------------------------------------------------------------

struct Select {
  t_object ob;
  t_outlet *reject;
  t_outlet **outlets;  // general form: one per argument
  t_atom *args;
  int32_t count;
  t_atom value;  // single-value form
  t_outlet *match;
};
t_messlist *select_class = nullptr;

bool select_single(Select *x) { return x->outlets == nullptr; }

// The first argument matching, in argument order, bangs; else the message goes on unmatched.
template <typename Match, typename Reject>
void *select_pass(Select *x, Match matches, Reject reject) {
  if (select_single(x)) {
    if (matches(x->value)) return outlet_bang(x->match);
    return reject(x->reject);
  }
  for (int32_t i = 0; i < x->count; i++)
    if (matches(x->args[i])) return outlet_bang(x->outlets[i]);
  return reject(x->reject);
}
void *select_int(Select *x, t_atom_long n) {
  return select_pass(
      x, [n](const t_atom &a) { return a.a_type == A_LONG && a.a_w.w_long == n; },
      [n](t_outlet *o) { return outlet_int(o, n); });
}
void *select_float(Select *x, double f) {
  return select_pass(
      x,
      [f](const t_atom &a) {
        return (a.a_type == A_FLOAT && a.a_w.w_float == (t_atom_float)f) || (a.a_type == A_LONG && a.a_w.w_long == f2i(f));
      },
      [f](t_outlet *o) { return outlet_float(o, f); });
}
void *select_anything(Select *x, t_symbol *s, long argc, t_atom *argv) {
  return select_pass(
      x, [s](const t_atom &a) { return a.a_type == A_SYM && a.a_w.w_sym == s; },
      [&](t_outlet *o) { return outlet_anything(o, s, (short)argc, argv); });
}
void *select_symbol(Select *x, t_symbol *s) {
  t_atom a;
  atom_setsym(&a, s);
  return select_pass(
      x, [s](const t_atom &v) { return v.a_type == A_SYM && v.a_w.w_sym == s; },
      [&](t_outlet *o) { return outlet_anything(o, _sym_symbol, 1, &a); });
}
void *select_bang(Select *x) {
  if (select_single(x)) return select_anything(x, _sym_bang, 0, nullptr);
  return select_symbol(x, _sym_bang);
}
void *select_in1(Select *x, t_atom_long n) { return atom_setlong(&x->value, n), nullptr; }
void select_free(Select *x) {
  if (x->outlets) freebytes(x->outlets, (short)(x->count * sizeof(t_outlet *)));
  if (x->args) freebytes(x->args, (short)(x->count * sizeof(t_atom)));
}


void *select_new(t_symbol *, long argc, t_atom *argv) {
  if (!select_class) {
    objclass_begin("select");
    setup(&select_class, (method)select_new, (method)select_free, sizeof(Select), nullptr, A_GIMME, 0);
    addint((method)select_int);
    addfloat((method)select_float);
    addbang((method)select_bang);
    addinx((method)select_in1, 1);
    addmess((method)select_symbol, "symbol", A_SYM, 0);
    addmess((method)select_anything, "anything", A_GIMME, 0);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_end(&select_class);
    if (!select_class) return nullptr;
  }
  auto *x = (Select *)newobject(select_class);
  if (!x) return nullptr;
  const bool single = argc <= 0 || (argc == 1 && (argv[0].a_type == A_LONG || atom_isplaceholder(&argv[0])));
  if (single) {
    atom_setlong(&x->value, argc == 1 && argv[0].a_type == A_LONG ? argv[0].a_w.w_long : 0);
    intin(x, 1);
    x->reject = (t_outlet *)outlet_new(x, nullptr);
    x->match = (t_outlet *)bangout(x);
    return x;
  }
  if (argc > 256) argc = 256;
  x->outlets = (t_outlet **)getbytes((short)(argc * sizeof(t_outlet *)));
  x->args = (t_atom *)getbytes((short)(argc * sizeof(t_atom)));
  x->count = (int32_t)argc;
  if (!x->outlets || !x->args) return freeobject(x), nullptr;
  x->reject = (t_outlet *)outlet_new(x, nullptr);
  for (long i = argc - 1; i >= 0; i--) {
    x->args[i] = argv[i];
    x->outlets[i] = (t_outlet *)bangout(x);
  }
  return x;
}

// ---- switch --------------------------------------------------------------------------------

struct Switch {
  t_object ob;
  void **inlets;  // data inlets 1..count at index 0..count-1
  int32_t open;   // 0: none
  int32_t count;
  t_outlet *out;
};
t_messlist *switch_class = nullptr;

void switch_open(Switch *x, int32_t n) {
  if (n == x->open) return;
  if (x->open > 0) inlet_to(x->inlets[x->open - 1], nullptr);
  if (n > 0) inlet_to(x->inlets[n - 1], x->out);
  x->open = n;
}
void *switch_int(Switch *x, t_atom_long n) {
  int64_t k = n < 0 ? -(int64_t)n : n;
  return switch_open(x, (int32_t)(k > x->count ? x->count : k)), nullptr;
}
void *switch_float(Switch *x, double f) { return switch_int(x, f2i(f)); }
void *switch_bang(Switch *x) { return outlet_int(x->out, x->open); }
void switch_free(Switch *x) {
  if (x->inlets) freebytes(x->inlets, (short)(x->count * sizeof(void *)));
}

void *switch_new(t_atom_long count, t_atom_long open) {
  if (!switch_class) {
    objclass_begin("switch");
    setup(&switch_class, (method)switch_new, (method)switch_free, sizeof(Switch), nullptr, A_DEFLONG, A_DEFLONG, 0);
    addint((method)switch_int);
    addfloat((method)switch_float);
    addbang((method)switch_bang);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_end(&switch_class);
    if (!switch_class) return nullptr;
  }
  auto *x = (Switch *)newobject(switch_class);
  if (!x) return nullptr;
  const int32_t n = count < 2 ? 2 : count > 100 ? 100 : (int32_t)count;
  x->inlets = (void **)getbytes((short)(n * sizeof(void *)));
  if (!x->inlets) return freeobject(x), nullptr;
  x->count = n;
  x->out = (t_outlet *)outlet_new(x, nullptr);
  for (int32_t i = n - 1; i >= 0; i--) x->inlets[i] = inlet4(x, nullptr, nullptr, nullptr);
  switch_open(x, open < 0 ? 0 : open > n ? n : (int32_t)open);
  return x;
}

}  // namespace

void objects_route_init(void) {
  object_maker_addcreator(gensym("route"), (method)route_new, A_GIMME, 0);
  object_maker_addcreator(gensym("messfilt"), (method)messfilt_new, A_GIMME, 0);
  object_maker_addcreator(gensym("select"), (method)select_new, A_GIMME, 0);
  object_maker_addcreator(gensym("sel"), (method)select_new, A_GIMME, 0);
  object_maker_addcreator(gensym("switch"), (method)switch_new, A_DEFLONG, A_DEFLONG, 0);
}

// The route object: each message goes out of the outlet whose argument matches its first
// element or its selector.
#include "objects/objects_internal.h"

namespace {

// Compares an incoming message with an array of entries, each pairing one argument with its own
// outlet, and writes to every outlet whose entry matches, in argument order. A message that
// nothing matched goes whole to the reject outlet. Single numbers are compared in loops of their
// own, while lists and other messages go through route_matches, a bang counting as a selector
// without atoms.
bool is_number(const t_atom &a) { return a.a_type == A_LONG || a.a_type == A_FLOAT; }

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
  // Numbers match across types here: a list starting with 5.0 finds the long entry 5. A lone float
  // 5.0 does not, since route_float compares values with float entries only.
  if (e.a_type == A_LONG)
    return v.a_type == A_LONG ? v.a_w.w_long == e.a_w.w_long : v.a_type == A_FLOAT && v.a_w.w_float == (double)e.a_w.w_long;
  if (e.a_type == A_FLOAT)
    return v.a_type == A_FLOAT ? v.a_w.w_float == e.a_w.w_float : v.a_type == A_LONG && (double)v.a_w.w_long == e.a_w.w_float;
  return false;
}

// An entry naming int passes the number on, while an equal long entry sends a bang. With the
// arguments 3 and int, an input of 3 does both.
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
  // With no first element to compare, an empty list is dropped and does not reach the reject
  // outlet either.
  if (argc <= 0) return nullptr;
  bool matched = false;
  for (int i = 0; i < x->count; i++) {
    const t_atom &e = x->entries[i].arg;
    // A "list" entry takes the whole list, provided it starts with a number. Other entries consume
    // the element they match: 5 7 8 leaves the outlet of 5 as 7 8.
    if (e.a_type == A_SYM && e.a_w.w_sym == _sym_list) {
      if (is_number(argv[0])) matched = true, outlet_list(x->entries[i].out, _sym_list, (short)argc, argv);
    } else if (route_matches(e, argv[0])) {
      matched = true;
      outlet_message(x->entries[i].out, (short)(argc - 1), argv + 1);
    }
  }
  return matched ? nullptr : outlet_list(x->reject, s, (short)argc, argv);
}
// The selector becomes a symbol atom, so number entries cannot match. A match strips it: foo 1 2
// leaves as 1 2.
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
  // The size must equal the one route_new asked for. The null test covers an object freed because
  // that allocation failed.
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
  // Outlets are made from right to left, so reject, made first, is the rightmost and the first
  // argument gets the leftmost.
  for (long i = argc - 1; i >= 0; i--) x->entries[i] = RouteEntry{argv[i], (t_outlet *)outlet_new(x, nullptr)};
  return x;
}

}  // namespace

void objects_route_init(void) {
  object_maker_addcreator(gensym("route"), (method)route_new, A_GIMME, 0);
}

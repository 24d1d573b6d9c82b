// Named buses: the hub of each name, bound to the name's symbol, that send feeds, receive
// hangs its outlet on and value keeps its shared message in.
#include <cstring>

#include "kernel/kernel_internal.h"
#include "objects/bus_internal.h"

namespace {

// Gives each name one shared hub object, found through the symbol's s_thing. Messages to the hub
// are repeated on its single outlet, which is how one sender reaches all receivers. Users pair
// bus_attach with bus_detach, and the hub lives as long as its use count is above zero; the shared
// value is kept in it and goes with it.
t_messlist *hub_class = nullptr;

void *hub_bang(t_bushub *x) { return outlet_bang(x->ob.o_outlet); }
void *hub_int(t_bushub *x, t_atom_long n) { return outlet_int(x->ob.o_outlet, n); }
void *hub_float(t_bushub *x, double f) { return outlet_float(x->ob.o_outlet, f); }
void *hub_list(t_bushub *x, t_symbol *s, long argc, t_atom *argv) {
  return outlet_list(x->ob.o_outlet, s, (short)argc, argv);
}
void *hub_fixfix(t_bushub *x, t_atom_long a, t_atom_long b) { return outlet_fixfix(x->ob.o_outlet, a, b); }
void *hub_anything(t_bushub *x, t_symbol *s, long argc, t_atom *argv) {
  return outlet_anything(x->ob.o_outlet, s, (short)argc, argv);
}
void hub_free(t_bushub *x) {
  // A length of zero releases the stored atoms.
  bus_setvalue(x, 0, nullptr);
  // The name is cleared only if it still points at this hub, so a later binding to another object
  // survives.
  if (x->name && x->name->s_thing == &x->ob) x->name->s_thing = nullptr;
}

bool hub_build() {
  // The class is built on the first attach and then reused.
  if (hub_class) return true;
  t_creatorentry none{gensym("through"), nullptr, {}};
  class_begin(&none, gensym("through"), 0, nullptr);
  setup(&hub_class, nullptr, (method)hub_free, sizeof(t_bushub), nullptr, 0);
  addbang((method)hub_bang);
  addint((method)hub_int);
  addfloat((method)hub_float);
  addmess((method)hub_list, "list", A_GIMME, 0);
  addmess((method)hub_fixfix, "fixfix", A_LONG, A_LONG, 0);
  addmess((method)hub_anything, "anything", A_GIMME, 0);
  class_end(&hub_class);
  return hub_class != nullptr;
}

}  // namespace

// The copy's size is beyond the reach of getbytes's short for more than 2047 atoms.
void bus_setvalue(t_bushub *x, long n, const t_atom *argv) {
  // Longer messages are cut: 40000 atoms are stored as the first 32767.
  const int16_t argc = (int16_t)(n > 32767 ? 32767 : n);
  // Memory is replaced only when the length changes; storing 3 atoms over 3 just copies them.
  if (argc != x->count) {
    kel_freebytes(x->stored, (size_t)x->count * sizeof(t_atom));
    x->stored = nullptr;
    x->count = 0;
    if (argc > 0) {
      x->stored = (t_atom *)kel_getbytes((size_t)argc * sizeof(t_atom));
      // Count is already 0 here, so a failed allocation leaves an empty value and never a count
      // without memory.
      if (!x->stored) return;
      x->count = argc;
    }
  }
  if (argc > 0) std::memcpy(x->stored, argv, argc * sizeof(t_atom));
}

t_bushub *bus_attach(t_symbol *name, const char *kind) {
  t_object *bound = name->s_thing;
  t_bushub *h = nullptr;
  if (bound && bus_ishub(bound)) {
    h = (t_bushub *)bound;
  } else if (bound) {
    // The name belongs to some other kind of object, which is left bound.
    error("%s: %s: already exists", kind, name->s_name);
    return nullptr;
  } else {
    if (!hub_build()) return nullptr;
    h = (t_bushub *)newobject(hub_class);
    if (!h) return nullptr;
    h->name = name;
    outlet_new(h, nullptr);
    // Bound only once the hub has its outlet, so whoever finds it by name can use it.
    name->s_thing = &h->ob;
  }
  // Counts new and existing hubs alike: two attaches to one name need two detaches.
  h->refcount++;
  return h;
}

void bus_detach(t_bushub *h) {
  // Freeing runs hub_free, which unbinds the name, so the next attach makes a fresh hub with no
  // stored value.
  if (h && --h->refcount <= 0) freeobject(h);
}

bool bus_ishub(void *x) {
  // Validity is tested before o_messlist is read, as x may not be a live object.
  return x && hub_class && object_isvalid(x) && ((t_object *)x)->o_messlist == hub_class + 1;
}

// The switch object: passes what arrives at the one inlet chosen by its leftmost inlet.
#include "objects/objects_internal.h"

namespace {

// Routes by rewiring: the chosen data inlet is pointed at the outlet and the one chosen before is
// disconnected, so passing data needs no method of this class. A number at the leftmost inlet
// changes the choice, 0 closes everything, and a bang reports the current choice.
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
// A negative number counts by its size and one too large opens the last inlet: with 4 data inlets,
// -3 opens inlet 3 and 9 opens inlet 4.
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
  // Inlets are made from right to left, so index 0 has to be filled last to be the leftmost data
  // inlet.
  for (int32_t i = n - 1; i >= 0; i--) x->inlets[i] = inlet4(x, nullptr, nullptr, nullptr);
  switch_open(x, open < 0 ? 0 : open > n ? n : (int32_t)open);
  return x;
}

}  // namespace

void objects_switch_init(void) {
  object_maker_addcreator(gensym("switch"), (method)switch_new, A_DEFLONG, A_DEFLONG, 0);
}

// The gate object: its right inlet passes to the one outlet its left inlet chose, or nowhere.
#include "objects/objects_internal.h"

namespace {

// Routes by rewiring rather than by forwarding: inlet_to points the right inlet at the chosen
// outlet, so messages arriving there pass through no method of Gate. gate_open keeps open and that
// wiring in step, and a bang reports open from the left outlet.
struct Gate {
  t_object ob;
  t_outlet **outlets;  // leftmost first
  void *right;         // an inlet whose receiver is the open outlet
  int32_t count;
  int32_t open;  // 0: closed
};
t_messlist *gate_class = nullptr;

// Out-of-range numbers are bent into range: with 4 outlets, 7 opens the fourth, -3 the first, and
// 0 closes the gate.
void gate_open(Gate *x, int32_t n) {
  if (n > x->count) n = x->count;
  if (n < 0) n = 1;
  x->open = n;
  inlet_to(x->right, n ? x->outlets[n - 1] : nullptr);
}
void *gate_int(Gate *x, t_atom_long n) { return gate_open(x, (int32_t)n), nullptr; }
void *gate_float(Gate *x, double f) { return gate_open(x, f2i(f)), nullptr; }
void *gate_bang(Gate *x) { return outlet_int(x->outlets[0], x->open); }
void gate_free(Gate *x) { freebytes(x->outlets, (short)(x->count * sizeof(t_outlet *))); }

void *gate_new(t_atom_long count, t_atom_long open) {
  if (!gate_class) {
    objclass_begin("gate");
    setup(&gate_class, (method)gate_new, (method)gate_free, sizeof(Gate), nullptr, A_DEFLONG, A_DEFLONG, 0);
    addint((method)gate_int);
    addfloat((method)gate_float);
    addbang((method)gate_bang);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_end(&gate_class);
    if (!gate_class) return nullptr;
  }
  auto *x = (Gate *)newobject(gate_class);
  if (!x) return nullptr;
  x->count = count < 1 ? 1 : count > 100 ? 100 : (int32_t)count;
  x->outlets = (t_outlet **)getbytes((short)(x->count * sizeof(t_outlet *)));
  if (!x->outlets) {
    // gate_free works out its size from count, so count must be zero when there is no array.
    x->count = 0;
    freeobject(x);
    return nullptr;
  }
  x->right = inlet4(x, nullptr, nullptr, nullptr);
  for (int32_t i = x->count - 1; i >= 0; i--) x->outlets[i] = (t_outlet *)outlet_new(x, nullptr);
  // A negative initial value leaves the gate closed, while a negative number sent later opens
  // outlet 1.
  if (open < 0)
    x->open = 0, inlet_to(x->right, nullptr);
  else
    gate_open(x, (int32_t)open);
  return x;
}

}  // namespace

void objects_gate_init(void) {
  object_maker_addcreator(gensym("gate"), (method)gate_new, A_DEFLONG, A_DEFLONG, 0);
}

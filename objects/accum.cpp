// The accum object: accumulates numbers into a running value, as an int or a float class.
#include <cmath>

#include "objects/objects_internal.h"

namespace {

// Keeps one running number that the left inlet replaces and sends, while the other two inlets add
// to it and multiply it silently. Two classes share the name and most methods: accum_new picks one
// from the type of the first argument and has accum_build make it on first use. Methods that must
// tell them apart compare the object's message list with the float class.
struct Accum {
  t_object ob;
  t_outlet *out;
  void *in1, *in2;
  float value;  // a 32-bit float in both classes
};
t_messlist *accum_int_class = nullptr;
t_messlist *accum_float_class = nullptr;

// An object's o_messlist points one entry past the start of its class, hence the + 1.
bool accum_isfloat(Accum *x) { return x->ob.o_messlist == accum_float_class + 1; }
void *accum_bang(Accum *x) {
  if (accum_isfloat(x)) return outlet_float(x->out, x->value);
  // Rounding touches just the number sent, so the int class keeps its fraction: 3 times 0.5 is
  // stored as 1.5 and sent as 2, and doubling it then gives 3.
  return outlet_int(x->out, f2i(std::round((double)x->value)));  // half away from zero
}
void *accum_int(Accum *x, t_atom_long n) { return x->value = (float)(int32_t)n, accum_bang(x); }
void *accum_float(Accum *x, double f) { return x->value = (float)f, accum_bang(x); }
void *accum_setlong(Accum *x, t_atom_long n) { return x->value = (float)(int32_t)n, nullptr; }
void *accum_setfloat(Accum *x, double f) { return x->value = (float)f, nullptr; }
// The sum is made in 32-bit floats, so above 16777216 small steps can vanish: 16777216 plus 1
// stays 16777216.
void *accum_addlong(Accum *x, t_atom_long n) { return x->value = x->value + (float)(int32_t)n, nullptr; }
// The sum is made in double and narrowed once, when stored.
void *accum_addfloat(Accum *x, double f) { return x->value = (float)((double)x->value + f), nullptr; }
void *accum_mul(Accum *x, double f) { return x->value = (float)((double)x->value * f), nullptr; }

void *accum_new(t_symbol *, long argc, t_atom *argv);

t_messlist *accum_build(t_messlist **cell, bool is_float) {
  objclass_begin("accum");
  setup(cell, (method)accum_new, nullptr, sizeof(Accum), nullptr, A_GIMME, 0);
  addbang((method)accum_bang);
  addint((method)accum_int);
  addfloat((method)accum_float);
  if (is_float) {
    addmess((method)accum_setfloat, "set", A_FLOAT, 0);
    addftx((method)accum_addfloat, 1);
  } else {
    addmess((method)accum_setlong, "set", A_LONG, 0);
    addinx((method)accum_addlong, 1);
  }
  // The multiplier is a float in both classes, so an int accum can be scaled by 0.5.
  addftx((method)accum_mul, 2);
  addmess((method)nullfn, "assist", A_CANT, 0);
  class_end(cell);
  return *cell;
}

void *accum_new(t_symbol *, long argc, t_atom *argv) {
  const bool is_float = argc > 0 && argv[0].a_type == A_FLOAT;
  // No argument at all is accepted and gives an int accum starting at 0; a symbol is refused
  // before any class or object is made.
  if (argc > 0 && argv[0].a_type != A_LONG && !is_float) {
    error("accum: bad input arg");
    return nullptr;
  }
  // The float class is the second one of the name; only the first is registered by name.
  t_messlist **cell = is_float ? &accum_float_class : &accum_int_class;
  // A failed build leaves the cell null, so the next creation tries again.
  if (!*cell && !accum_build(cell, is_float)) return nullptr;
  auto *x = (Accum *)newobject(*cell);
  if (!x) return nullptr;
  x->value = argc > 0 ? (float)atom_todouble(argv) : 0.0f;
  x->in2 = floatin(x, 2);
  x->in1 = is_float ? floatin(x, 1) : intin(x, 1);
  x->out = (t_outlet *)outlet_new(x, is_float ? "float" : "int");
  return x;
}

}  // namespace

void objects_accum_init(void) {
  object_maker_addcreator(gensym("accum"), (method)accum_new, A_GIMME, 0);
}

// The abs object: sends the absolute value of what it receives.
#include <cmath>

#include "objects/objects_internal.h"

namespace {

// Turns a received number into its absolute value and sends it on at once, keeping no number
// between messages. The first creation argument fixes the mode in abs_new, and the mode then
// decides both the outlet's type and the branch taken by the int and float methods.
struct Abs {
  t_object ob;
  char mode;  // 1 int, 2 float
  t_outlet *out;
};
t_messlist *abs_class = nullptr;

void *abs_int(Abs *x, t_atom_long n) {
  // Just the low 32 bits of n count: 4294967295 is read as -1.
  if (x->mode == 2) return outlet_float(x->out, std::fabs((double)(int32_t)n));
  return outlet_int(x->out, i32_abs((int32_t)n));
}
void *abs_float(Abs *x, double f) {
  if (x->mode == 2) return outlet_float(x->out, std::fabs(f));
  return outlet_int(x->out, i32_abs(f2i(f)));
}

void *abs_new(t_symbol *, long argc, t_atom *argv) {
  if (!abs_class) {
    objclass_begin("abs");
    setup(&abs_class, (method)abs_new, nullptr, sizeof(Abs), nullptr, A_GIMME, 0);
    addint((method)abs_int);
    addfloat((method)abs_float);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_end(&abs_class);
    if (!abs_class) return nullptr;
  }
  auto *x = (Abs *)newobject(abs_class);
  if (!x) return nullptr;
  // Set before the outlet is made, since its type depends on it; a symbol gives int mode.
  x->mode = argc > 0 && argv[0].a_type == A_FLOAT ? 2 : 1;
  x->out = (t_outlet *)outlet_new(x, x->mode == 2 ? "float" : "int");
  return x;
}

}  // namespace

void objects_abs_init(void) {
  object_maker_addcreator(gensym("abs"), (method)abs_new, A_GIMME, 0);
}

// The swap and fswap objects: their two inputs sent out crosswise.
#include "objects/objects_internal.h"

namespace {

// Holds a left and a right value and sends them out crosswise, the left one first, from the right
// outlet. A number at the left inlet is stored and triggers the output, one at the right inlet is
// just stored, and a bang repeats the pair. Two object names share the class, and a flag set at
// creation decides whether the left value is kept as an integer or a float.
struct Swap {
  t_object ob;
  t_atom_float leftf;
  int32_t left;
  t_atom right;
  t_outlet *rightout;
  char fswap;
};
t_messlist *swap_class = nullptr;

void *swap_bang(Swap *x) {
  if (x->fswap) outlet_float(x->rightout, x->leftf);
  else outlet_int(x->rightout, x->left);
  // The stored atom's own type picks the call, whatever the fswap flag says: an object made as
  // "swap 2.5" sends 2.5 here on a bang, unrounded.
  if (x->right.a_type == A_FLOAT) return outlet_float(x->ob.o_outlet, x->right.a_w.w_float);
  return outlet_int(x->ob.o_outlet, x->right.a_w.w_long);
}
void *swap_int(Swap *x, t_atom_long n) {
  if (x->fswap) x->leftf = (t_atom_float)(int32_t)n;
  else x->left = (int32_t)n;
  return swap_bang(x);
}
void *swap_float(Swap *x, double f) {
  if (x->fswap) x->leftf = (t_atom_float)f;
  else x->left = f2i(f);
  return swap_bang(x);
}
void *swap_in1(Swap *x, t_atom_long n) { return atom_setlong(&x->right, n), nullptr; }
void *swap_ft1(Swap *x, double f) { return atom_setfloat(&x->right, f), nullptr; }

void *swap_new(t_symbol *s, long argc, t_atom *argv) {
  if (!swap_class) {
    objclass_begin("swap");
    setup(&swap_class, (method)swap_new, nullptr, sizeof(Swap), nullptr, A_GIMME, 0);
    addint((method)swap_int);
    addfloat((method)swap_float);
    addbang((method)swap_bang);
    addinx((method)swap_in1, 1);
    addftx((method)swap_ft1, 1);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_end(&swap_class);
    if (!swap_class) return nullptr;
  }
  if (argc > 1) post_warning("swap: too many arguments");
  auto *x = (Swap *)newobject(swap_class);
  if (!x) return nullptr;
  x->fswap = s == gensym("fswap");
  const bool is_float = argc > 0 && argv[0].a_type == A_FLOAT;
  if (is_float) x->right = argv[0];
  else atom_setlong(&x->right, argc > 0 && argv[0].a_type == A_LONG ? argv[0].a_w.w_long : 0);
  if (is_float) floatin(x, 1);
  else intin(x, 1);
  x->rightout = (t_outlet *)outlet_new(x, is_float ? "float" : "int");
  outlet_new(x, is_float ? "float" : "int");
  return x;
}

}  // namespace

void objects_swap_init(void) {
  object_maker_addcreator(gensym("swap"), (method)swap_new, A_GIMME, 0);
  object_maker_addcreator(gensym("fswap"), (method)swap_new, A_GIMME, 0);
}

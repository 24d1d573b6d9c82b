// The float object (also f): one float kept and sent.
#include "objects/objects_internal.h"

namespace {

// Keeps one number and sends it on as a float. An int or float in the left inlet stores and then
// sends through float_bang, while set and the right inlet store only. send passes the value
// straight to the object bound to a given symbol, without using the outlet.
struct Float {
  t_object ob;
  double value;
};
t_messlist *float_class = nullptr;

void *float_bang(Float *x) { return outlet_float(x->ob.o_outlet, x->value); }
void *float_int(Float *x, t_atom_long n) { return x->value = (double)(int32_t)n, float_bang(x); }
void *float_float(Float *x, double f) { return x->value = f, float_bang(x); }
void *float_set(Float *x, double f) { return x->value = f, nullptr; }
// An optional number after the symbol is stored first, so the kept value changes even when nothing
// is bound to the symbol and the call ends silently.
void *float_send(Float *x, t_symbol *, long argc, t_atom *argv) {
  if (argc < 1 || argv[0].a_type != A_SYM) {
    error("float: missing or incorrect arguments to send");
    return nullptr;
  }
  if (argc > 1 && (argv[1].a_type == A_LONG || argv[1].a_type == A_FLOAT)) x->value = atom_todouble(&argv[1]);
  t_object *to = argv[0].a_w.w_sym->s_thing;
  if (!to) return nullptr;
  t_atom a;
  atom_setfloat(&a, x->value);
  return typedmess(to, _sym_float, 1, &a);
}

void *float_new(double f) {
  if (!float_class) {
    objclass_begin("float");
    setup(&float_class, (method)float_new, nullptr, sizeof(Float), nullptr, A_DEFFLOAT, 0);
    addbang((method)float_bang);
    addint((method)float_int);
    addfloat((method)float_float);
    // Handles the inlet that floatin(x, 1) creates in float_new; the two numbers must match.
    addftx((method)float_set, 1);
    addmess((method)float_set, "set", A_FLOAT, 0);
    addmess((method)float_send, "send", A_GIMME, 0);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_end(&float_class);
    if (!float_class) return nullptr;
  }
  auto *x = (Float *)newobject(float_class);
  if (!x) return nullptr;
  x->value = f;
  floatin(x, 1);
  outlet_new(x, "float");
  return x;
}

}  // namespace

void objects_float_init(void) {
  object_maker_addcreator(gensym("float"), (method)float_new, A_DEFFLOAT, 0);
  object_maker_addcreator(gensym("f"), (method)float_new, A_DEFFLOAT, 0);
}

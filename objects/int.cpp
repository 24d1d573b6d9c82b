// The int object (also i): stores an int and sends it on bang.
#include "objects/objects_internal.h"

namespace {

// Keeps one 32-bit number. The left inlet stores and then outputs by way of int_bang; int_set,
// shared by the right inlet and the set message, stores in silence. int_send bypasses the outlet
// and calls the int method of a named object directly.
struct Int {
  t_object ob;
  int32_t value;
};
t_messlist *int_class = nullptr;

void *int_bang(Int *x) { return outlet_int(x->ob.o_outlet, x->value); }
void *int_int(Int *x, t_atom_long n) { return x->value = (int32_t)n, int_bang(x); }
void *int_float(Int *x, double f) { return x->value = f2i(f), int_bang(x); }
void *int_set(Int *x, t_atom_long n) { return x->value = (int32_t)n, nullptr; }
void *int_send(Int *x, t_symbol *, long argc, t_atom *argv) {
  if (argc < 1 || argv[0].a_type != A_SYM) {
    error("short: missing or incorrect arguments to send");
    return nullptr;
  }
  // The optional number is stored before the receiver is looked up, so it stays even when nothing
  // is bound to the name; without it the value already held goes out.
  if (argc > 1 && argv[1].a_type == A_LONG) x->value = (int32_t)argv[1].a_w.w_long;
  if (t_object *to = argv[0].a_w.w_sym->s_thing) {
    // An object with no int method is passed over without an error.
    if (method m = zgetfn(to, _sym_int)) m(to, (intptr_t)x->value);
  }
  return nullptr;
}

void *int_new(t_atom_long n) {
  if (!int_class) {
    objclass_begin("int");
    setup(&int_class, (method)int_new, nullptr, sizeof(Int), nullptr, A_DEFLONG, 0);
    addbang((method)int_bang);
    addint((method)int_int);
    addfloat((method)int_float);
    addinx((method)int_set, 1);
    addmess((method)int_set, "set", A_LONG, 0);
    addmess((method)int_send, "send", A_GIMME, 0);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_end(&int_class);
    if (!int_class) return nullptr;
  }
  auto *x = (Int *)newobject(int_class);
  if (!x) return nullptr;
  x->value = (int32_t)n;
  intin(x, 1);
  outlet_new(x, "int");
  return x;
}

}  // namespace

void objects_int_init(void) {
  object_maker_addcreator(gensym("int"), (method)int_new, A_DEFLONG, 0);
  object_maker_addcreator(gensym("i"), (method)int_new, A_DEFLONG, 0);
}

// The value object (also v): one message shared by every value of a name, kept in the name's
// bus and sent on bang.
#include <vector>

#include "objects/bus_internal.h"

namespace {

// Holds no message of its own: what is stored lives in the hub, which value_new attaches and
// value_free detaches. The hub is set before the object is handed out, so the methods use it
// without a null test.
struct Value {
  t_object ob;
  t_bushub *hub;
};
t_messlist *value_class = nullptr;

void *value_bang(Value *x) {
  t_bushub *h = x->hub;
  // Nothing is sent while the hub holds no atoms.
  if (!h->count) return nullptr;
  // The stored atoms are copied first: a receiver may store a new value meanwhile.
  std::vector<t_atom> a(h->stored, h->stored + h->count);
  t_outlet *o = x->ob.o_outlet;
  // Several atoms that begin with a number go out as a list, such as 1 2 3. A single atom, or a
  // message that begins with a symbol, such as foo 1 2, goes through outlet_atoms.
  if (a.size() > 1 && a[0].a_type != A_SYM) return outlet_list(o, _sym_list, (short)a.size(), a.data());
  return outlet_atoms(o, (short)a.size(), a.data());
}
void *value_int(Value *x, t_atom_long n) {
  t_atom a;
  atom_setlong(&a, n);
  return bus_setvalue(x->hub, 1, &a), nullptr;
}
void *value_float(Value *x, double f) {
  t_atom a;
  atom_setfloat(&a, f);
  return bus_setvalue(x->hub, 1, &a), nullptr;
}
void *value_list(Value *x, t_symbol *, long argc, t_atom *argv) {
  return bus_setvalue(x->hub, argc, argv), nullptr;
}
// The selector is stored as the first atom, so foo 1 2 becomes three atoms and value_bang can send
// it again with foo in front.
void *value_anything(Value *x, t_symbol *s, long argc, t_atom *argv) {
  std::vector<t_atom> a((size_t)argc + 1);
  atom_setsym(&a[0], s);
  for (long i = 0; i < argc; i++) a[i + 1] = argv[i];
  return bus_setvalue(x->hub, (long)a.size(), a.data()), nullptr;
}
void value_free(Value *x) { bus_detach(x->hub); }

void *value_new(t_symbol *, long argc, t_atom *argv) {
  if (!value_class) {
    objclass_begin("value");
    setup(&value_class, (method)value_new, (method)value_free, sizeof(Value), nullptr, A_GIMME, 0);
    addbang((method)value_bang);
    addint((method)value_int);
    addfloat((method)value_float);
    addmess((method)value_list, "list", A_GIMME, 0);
    addmess((method)value_anything, "anything", A_GIMME, 0);
    addmess((method)nullfn, "dblclick", A_CANT, 0);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_end(&value_class);
    if (!value_class) return nullptr;
  }
  if (argc < 1 || argv[0].a_type != A_SYM) {
    error("value: new: missing or bad arguments");
    return nullptr;
  }
  // The hub is attached before the object is made, so a failure here leaves nothing to undo.
  t_bushub *h = bus_attach(argv[0].a_w.w_sym, "value");
  if (!h) return nullptr;
  auto *x = (Value *)newobject(value_class);
  if (!x) {
    // No object exists whose value_free would give the hub back, so it is detached by hand.
    bus_detach(h);
    return nullptr;
  }
  x->hub = h;
  // The atoms after the name become the stored message for the whole name: "value foo 1 2" stores
  // 1 2, while "value foo" leaves what is stored as it was.
  if (argc > 1) bus_setvalue(h, argc - 1, argv + 1);
  outlet_new(x, nullptr);
  return x;
}

}  // namespace

void objects_value_init(void) {
  object_maker_addcreator(gensym("value"), (method)value_new, A_GIMME, 0);
  object_maker_addcreator(gensym("v"), (method)value_new, A_GIMME, 0);
}

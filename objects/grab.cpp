// The grab object: sends into another object and catches what that object sends out.
#include "objects/objects_internal.h"

namespace {

// Passes a message on together with a list of outlets meant to receive what the target sends back.
// The typed methods pack their value into atoms and meet in grab_deliver, which picks the target:
// whatever is connected to the right outlet, or the object bound to name.
struct Grab {
  t_object ob;
  t_symbol *name;
  t_outlet *right;  // only without a name
  int32_t count;
};
t_messlist *grab_class = nullptr;

void *grab_deliver(Grab *x, t_symbol *s, short argc, t_atom *argv) {
  // With a negative count and no name the right outlet is the sole outlet, so o_outlet must not be
  // passed as a place for replies.
  t_outlet *grabbers = x->count > 0 ? x->ob.o_outlet : nullptr;
  if (x->right) return outlet_grab(x->right, grabbers, s, argc, argv);
  // s_thing is read at each delivery, so the named object may be bound or replaced after this one
  // is made; with nothing bound, the message is dropped.
  if (!x->name || !x->name->s_thing) return nullptr;
  t_object *bound = x->name->s_thing;
  if (bus_ishub(bound)) return outlet_grab_through(bound->o_outlet, grabbers, s, argc, argv);
  outlet_grab_deliver(bound, grabbers, nullptr, s, argc, argv);
  return nullptr;
}
void *grab_bang(Grab *x) { return grab_deliver(x, _sym_bang, 0, nullptr); }
void *grab_int(Grab *x, t_atom_long n) {
  t_atom a;
  atom_setlong(&a, n);
  return grab_deliver(x, _sym_int, 1, &a);
}
void *grab_float(Grab *x, double f) {
  t_atom a;
  atom_setfloat(&a, f);
  return grab_deliver(x, _sym_float, 1, &a);
}
void *grab_anything(Grab *x, t_symbol *s, long argc, t_atom *argv) { return grab_deliver(x, s, (short)argc, argv); }
void *grab_set(Grab *x, t_symbol *s) { return x->name = s, nullptr; }

void *grab_new(t_atom_long count, t_symbol *name) {
  if (!grab_class) {
    objclass_begin("grab");
    setup(&grab_class, (method)grab_new, nullptr, sizeof(Grab), nullptr, A_DEFLONG, A_DEFSYM, 0);
    addbang((method)grab_bang);
    addint((method)grab_int);
    addfloat((method)grab_float);
    addmess((method)grab_anything, "list", A_GIMME, 0);
    addmess((method)grab_anything, "anything", A_GIMME, 0);
    addmess((method)grab_set, "set", A_SYM, 0);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_end(&grab_class);
    if (!grab_class) return nullptr;
  }
  auto *x = (Grab *)newobject(grab_class);
  if (!x) return nullptr;
  x->name = name && name != _sym_nothing ? name : nullptr;
  // An absent or zero count gives one grabbing outlet, a negative one gives none.
  x->count = count == 0 ? 1 : count < 0 ? 0 : (int32_t)count;
  if (!x->name) x->right = (t_outlet *)outlet_new(x, nullptr);
  for (int32_t i = 0; i < x->count; i++) outlet_new(x, nullptr);
  return x;
}

}  // namespace

void objects_grab_init(void) {
  object_maker_addcreator(gensym("grab"), (method)grab_new, A_DEFLONG, A_DEFSYM, 0);
}

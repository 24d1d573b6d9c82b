// The receive object (also r): sends what the sends of its name send, its outlet hung on the
// name's bus; without a name it waits for "set".
#include "objects/bus_internal.h"

namespace {

struct Receive {
  t_object ob;
  t_bushub *hub;
};
t_messlist *receive_class = nullptr;

void receive_leave(Receive *x) {
  if (!x->hub) return;
  outlet_rm(x->hub->ob.o_outlet, x->ob.o_outlet);
  bus_detach(x->hub);
  x->hub = nullptr;
}
void receive_join(Receive *x, t_bushub *h) {
  x->hub = h;
  outlet_add(h->ob.o_outlet, x->ob.o_outlet);
}

void *receive_doset(Receive *x, t_symbol *, short argc, t_atom *argv) {
  t_symbol *name = argc > 0 ? atom_getsym(argv) : _sym_nothing;
  if (x->hub && x->hub->name == name) return nullptr;
  if (name == _sym_nothing) return receive_leave(x), nullptr;
  t_bushub *h = bus_attach(name, "receive");
  if (!h) return nullptr;
  receive_leave(x);
  receive_join(x, h);
  return nullptr;
}
void *receive_set(Receive *x, t_symbol *name) {
  t_atom a;
  atom_setsym(&a, name ? name : _sym_nothing);
  return defer(x, (method)receive_doset, nullptr, 1, &a);
}
void receive_free(Receive *x) { receive_leave(x); }

void *receive_new(t_symbol *name) {
  if (!receive_class) {
    objclass_begin("receive");
    setup(&receive_class, (method)receive_new, (method)receive_free, sizeof(Receive), nullptr, A_DEFSYM, 0);
    addmess((method)receive_set, "set", A_DEFSYM, 0);
    addmess((method)nullfn, "dblclick", A_CANT, 0);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_end(&receive_class);
    if (!receive_class) return nullptr;
  }
  const bool named = name && name != _sym_nothing;
  t_bushub *h = named ? bus_attach(name, "receive") : nullptr;
  if (named && !h) return nullptr;
  auto *x = (Receive *)newobject(receive_class);
  if (!x) {
    bus_detach(h);
    return nullptr;
  }
  outlet_new(x, nullptr);
  if (h) receive_join(x, h);
  // A named receive shows no inlet in its box; an unnamed one keeps it for "set".
  receive_class[0].m_type[7] = named ? 1 : 0;
  return x;
}

}  // namespace

void objects_receive_init(void) {
  object_maker_addcreator(gensym("receive"), (method)receive_new, A_DEFSYM, 0);
  object_maker_addcreator(gensym("r"), (method)receive_new, A_DEFSYM, 0);
}

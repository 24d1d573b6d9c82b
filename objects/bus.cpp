// Named buses: one hub per name, bound to the name's symbol. send feeds the hub, receive hangs
// its outlet on the hub's outlet, value shares one stored message through it.
#include <cstring>
#include <vector>

#include "kernel/kernel_internal.h"
#include "objects/objects_internal.h"

namespace {

struct Hub {
  t_object ob;  // one untyped outlet
  t_symbol *name;
  int32_t refcount;
  t_atom *stored;
  int16_t count;
};
t_messlist *hub_class = nullptr;

void *hub_bang(Hub *x) { return outlet_bang(x->ob.o_outlet); }
void *hub_int(Hub *x, t_atom_long n) { return outlet_int(x->ob.o_outlet, n); }
void *hub_float(Hub *x, double f) { return outlet_float(x->ob.o_outlet, f); }
void *hub_list(Hub *x, t_symbol *s, long argc, t_atom *argv) { return outlet_list(x->ob.o_outlet, s, (short)argc, argv); }
void *hub_fixfix(Hub *x, t_atom_long a, t_atom_long b) { return outlet_fixfix(x->ob.o_outlet, a, b); }
void *hub_anything(Hub *x, t_symbol *s, long argc, t_atom *argv) {
  return outlet_anything(x->ob.o_outlet, s, (short)argc, argv);
}
void hub_setvalue(Hub *x, long n, const t_atom *argv);
void hub_free(Hub *x) {
  hub_setvalue(x, 0, nullptr);
  if (x->name && x->name->s_thing == &x->ob) x->name->s_thing = nullptr;
}

bool hub_build() {
  if (hub_class) return true;
  t_creatorentry none{gensym("through"), nullptr, {}};
  class_begin(&none, gensym("through"), 0, nullptr);
  setup(&hub_class, nullptr, (method)hub_free, sizeof(Hub), nullptr, 0);
  addbang((method)hub_bang);
  addint((method)hub_int);
  addfloat((method)hub_float);
  addmess((method)hub_list, "list", A_GIMME, 0);
  addmess((method)hub_fixfix, "fixfix", A_LONG, A_LONG, 0);
  addmess((method)hub_anything, "anything", A_GIMME, 0);
  class_end(&hub_class);
  return hub_class != nullptr;
}

// Stores a copy of the atoms (at most 32767) as the shared value. The copy's size is beyond
// the reach of getbytes's short for more than 2047 atoms.
void hub_setvalue(Hub *x, long n, const t_atom *argv) {
  const int16_t argc = (int16_t)(n > 32767 ? 32767 : n);
  if (argc != x->count) {
    kel_freebytes(x->stored, (size_t)x->count * sizeof(t_atom));
    x->stored = nullptr;
    x->count = 0;
    if (argc > 0) {
      x->stored = (t_atom *)kel_getbytes((size_t)argc * sizeof(t_atom));
      if (!x->stored) return;
      x->count = argc;
    }
  }
  if (argc > 0) std::memcpy(x->stored, argv, argc * sizeof(t_atom));
}

// The hub of a name, made and bound when the name is free; null (with the error of the kind
// of object asking) when the name is bound to something else.
Hub *hub_attach(t_symbol *name, const char *kind) {
  t_object *bound = name->s_thing;
  Hub *h = nullptr;
  if (bound && bus_ishub(bound)) {
    h = (Hub *)bound;
  } else if (bound) {
    error("%s: %s: already exists", kind, name->s_name);
    return nullptr;
  } else {
    if (!hub_build()) return nullptr;
    h = (Hub *)newobject(hub_class);
    if (!h) return nullptr;
    h->name = name;
    outlet_new(h, nullptr);
    name->s_thing = &h->ob;
  }
  h->refcount++;
  return h;
}

void hub_detach(Hub *h) {
  if (h && --h->refcount <= 0) freeobject(h);
}

// ---- send ----------------------------------------------------------------------------------

struct Send {
  t_object ob;
  Hub *hub;
};
t_messlist *send_class = nullptr;

void *send_bang(Send *x) { return hub_bang(x->hub); }
void *send_int(Send *x, t_atom_long n) { return hub_int(x->hub, n); }
void *send_float(Send *x, double f) { return hub_float(x->hub, f); }
void *send_list(Send *x, t_symbol *s, long argc, t_atom *argv) { return hub_list(x->hub, s, argc, argv); }
void *send_fixfix(Send *x, t_atom_long a, t_atom_long b) { return hub_fixfix(x->hub, a, b); }
void *send_anything(Send *x, t_symbol *s, long argc, t_atom *argv) { return hub_anything(x->hub, s, argc, argv); }

// Collects the preset messages of every object behind the bus into a buffer of its own, then
// copies them into the preset buffer as this object's own messages.
void *send_preset(Send *x) {
  t_symbol *preset = gensym("_preset");
  t_object *former = preset->s_thing;
  t_binbuf *mine = binbuf_new();
  if (!mine) return nullptr;
  preset->s_thing = (t_object *)mine;
  outlet_anything(x->hub->ob.o_outlet, gensym("preset"), 0, nullptr);
  preset->s_thing = former;
  if (former && object_isvalid(former)) {
    t_atom_long type = 0, val = 0;
    std::vector<t_atom> message;
    auto flush = [&]() {
      if (message.size() >= 2) {
        atom_setobj(&message[0], x);
        atom_setsym(&message[1], gensym("send"));
        binbuf_insert((t_binbuf *)former, nullptr, (short)message.size(), message.data());
      }
      message.clear();
    };
    t_atom a;
    while (!binbuf_getatom(mine, &type, &val, &a)) {
      if (a.a_type == A_SEMI) flush();
      else if (message.size() < 256) message.push_back(a);
    }
    flush();
  }
  freeobject(mine);
  return nullptr;
}
void send_free(Send *x) { hub_detach(x->hub); }

void *send_new(t_symbol *name) {
  if (!send_class) {
    objclass_begin("send");
    setup(&send_class, (method)send_new, (method)send_free, sizeof(Send), nullptr, A_SYM, 0);
    addbang((method)send_bang);
    addint((method)send_int);
    addfloat((method)send_float);
    addmess((method)send_list, "list", A_GIMME, 0);
    addmess((method)send_fixfix, "fixfix", A_LONG, A_LONG, 0);
    addmess((method)send_anything, "anything", A_GIMME, 0);
    addmess((method)send_preset, "preset", 0);
    addmess((method)nullfn, "dblclick", A_CANT, 0);
    addmess((method)nullfn, "checkin", A_CANT, 0);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_end(&send_class);
    if (!send_class) return nullptr;
  }
  if (!name) return nullptr;
  Hub *h = hub_attach(name, "send");
  if (!h) return nullptr;
  auto *x = (Send *)newobject(send_class);
  if (!x) {
    hub_detach(h);
    return nullptr;
  }
  x->hub = h;
  return x;
}

// ---- receive -------------------------------------------------------------------------------

struct Receive {
  t_object ob;
  Hub *hub;
};
t_messlist *receive_class = nullptr;

void receive_leave(Receive *x) {
  if (!x->hub) return;
  outlet_rm(x->hub->ob.o_outlet, x->ob.o_outlet);
  hub_detach(x->hub);
  x->hub = nullptr;
}
void receive_join(Receive *x, Hub *h) {
  x->hub = h;
  outlet_add(h->ob.o_outlet, x->ob.o_outlet);
}

void *receive_doset(Receive *x, t_symbol *, short argc, t_atom *argv) {
  t_symbol *name = argc > 0 ? atom_getsym(argv) : _sym_nothing;
  if (x->hub && x->hub->name == name) return nullptr;
  if (name == _sym_nothing) return receive_leave(x), nullptr;
  Hub *h = hub_attach(name, "receive");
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
  Hub *h = named ? hub_attach(name, "receive") : nullptr;
  if (named && !h) return nullptr;
  auto *x = (Receive *)newobject(receive_class);
  if (!x) {
    hub_detach(h);
    return nullptr;
  }
  outlet_new(x, nullptr);
  if (h) receive_join(x, h);
  // A named receive shows no inlet in its box; an unnamed one keeps it for "set".
  receive_class[0].m_type[7] = named ? 1 : 0;
  return x;
}

// ---- value ---------------------------------------------------------------------------------

struct Value {
  t_object ob;
  Hub *hub;
};
t_messlist *value_class = nullptr;

void *value_bang(Value *x) {
  Hub *h = x->hub;
  if (!h->count) return nullptr;
  // The stored atoms are copied first: a receiver may store a new value meanwhile.
  std::vector<t_atom> a(h->stored, h->stored + h->count);
  t_outlet *o = x->ob.o_outlet;
  if (a.size() > 1 && a[0].a_type != A_SYM) return outlet_list(o, _sym_list, (short)a.size(), a.data());
  return outlet_atoms(o, (short)a.size(), a.data());
}
void *value_int(Value *x, t_atom_long n) {
  t_atom a;
  atom_setlong(&a, n);
  return hub_setvalue(x->hub, 1, &a), nullptr;
}
void *value_float(Value *x, double f) {
  t_atom a;
  atom_setfloat(&a, f);
  return hub_setvalue(x->hub, 1, &a), nullptr;
}
void *value_list(Value *x, t_symbol *, long argc, t_atom *argv) {
  return hub_setvalue(x->hub, argc, argv), nullptr;
}
void *value_anything(Value *x, t_symbol *s, long argc, t_atom *argv) {
  std::vector<t_atom> a((size_t)argc + 1);
  atom_setsym(&a[0], s);
  for (long i = 0; i < argc; i++) a[i + 1] = argv[i];
  return hub_setvalue(x->hub, (long)a.size(), a.data()), nullptr;
}
void value_free(Value *x) { hub_detach(x->hub); }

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
  Hub *h = hub_attach(argv[0].a_w.w_sym, "value");
  if (!h) return nullptr;
  auto *x = (Value *)newobject(value_class);
  if (!x) {
    hub_detach(h);
    return nullptr;
  }
  x->hub = h;
  if (argc > 1) hub_setvalue(h, argc - 1, argv + 1);
  outlet_new(x, nullptr);
  return x;
}

}  // namespace

bool bus_ishub(void *x) {
  return x && hub_class && object_isvalid(x) && ((t_object *)x)->o_messlist == hub_class + 1;
}

void objects_bus_init(void) {
  object_maker_addcreator(gensym("send"), (method)send_new, A_SYM, 0);
  object_maker_addcreator(gensym("s"), (method)send_new, A_SYM, 0);
  object_maker_addcreator(gensym("receive"), (method)receive_new, A_DEFSYM, 0);
  object_maker_addcreator(gensym("r"), (method)receive_new, A_DEFSYM, 0);
  object_maker_addcreator(gensym("value"), (method)value_new, A_GIMME, 0);
  object_maker_addcreator(gensym("v"), (method)value_new, A_GIMME, 0);
}

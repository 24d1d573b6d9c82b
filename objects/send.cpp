// The send object (also s): what it receives goes to every receive of its name, through the
// name's bus.
#include <vector>

#include "objects/bus_internal.h"

namespace {

// Forwards what it receives to the outlet of a hub shared by name, on which the receive objects
// hang their own outlets. The hub is attached before the object is made and detached when it is
// freed, so the handlers use it without a null test. Only the preset message is treated
// differently: its answers are collected and rewritten instead of being passed on.
struct Send {
  t_object ob;
  t_bushub *hub;
};
t_messlist *send_class = nullptr;

void *send_bang(Send *x) { return outlet_bang(x->hub->ob.o_outlet); }
void *send_int(Send *x, t_atom_long n) { return outlet_int(x->hub->ob.o_outlet, n); }
void *send_float(Send *x, double f) { return outlet_float(x->hub->ob.o_outlet, f); }
void *send_list(Send *x, t_symbol *s, long argc, t_atom *argv) {
  return outlet_list(x->hub->ob.o_outlet, s, (short)argc, argv);
}
void *send_fixfix(Send *x, t_atom_long a, t_atom_long b) { return outlet_fixfix(x->hub->ob.o_outlet, a, b); }
void *send_anything(Send *x, t_symbol *s, long argc, t_atom *argv) {
  return outlet_anything(x->hub->ob.o_outlet, s, (short)argc, argv);
}

// Collects the preset messages of every object behind the bus into a buffer of its own, then
// copies them into the preset buffer as this object's own messages.
void *send_preset(Send *x) {
  t_symbol *preset = gensym("_preset");
  t_object *former = preset->s_thing;
  t_binbuf *mine = binbuf_new();
  if (!mine) return nullptr;
  // While the outlet call runs, whatever looks up the _preset symbol finds this private buffer.
  // The former binding is put back straight after, before anything is copied.
  preset->s_thing = (t_object *)mine;
  outlet_anything(x->hub->ob.o_outlet, gensym("preset"), 0, nullptr);
  preset->s_thing = former;
  // The former buffer is checked again after the output, and without a valid one the collected
  // messages are discarded.
  if (former && object_isvalid(former)) {
    t_atom_long type = 0, val = 0;
    std::vector<t_atom> message;
    auto flush = [&]() {
      // The first two atoms are overwritten with this object and its name, so a shorter message is
      // dropped. For example, a b 5 is stored as this object, send, 5.
      if (message.size() >= 2) {
        atom_setobj(&message[0], x);
        atom_setsym(&message[1], gensym("send"));
        binbuf_insert((t_binbuf *)former, nullptr, (short)message.size(), message.data());
      }
      message.clear();
    };
    t_atom a;
    while (!binbuf_getatom(mine, &type, &val, &a)) {
      // A semicolon ends a message, and atoms past the 256th are left out. The flush after the
      // loop handles a last message with no semicolon.
      if (a.a_type == A_SEMI) flush();
      else if (message.size() < 256) message.push_back(a);
    }
    flush();
  }
  freeobject(mine);
  return nullptr;
}
void send_free(Send *x) { bus_detach(x->hub); }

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
  t_bushub *h = bus_attach(name, "send");
  if (!h) return nullptr;
  auto *x = (Send *)newobject(send_class);
  if (!x) {
    // No object exists whose send_free could release the hub, so the attachment is undone here.
    bus_detach(h);
    return nullptr;
  }
  x->hub = h;
  return x;
}

}  // namespace

void objects_send_init(void) {
  object_maker_addcreator(gensym("send"), (method)send_new, A_SYM, 0);
  object_maker_addcreator(gensym("s"), (method)send_new, A_SYM, 0);
}

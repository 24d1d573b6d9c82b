// The MIDI input objects: channel messages (notein, ctlin, polyin, pgmin, touchin, bendin) and
// byte streams (midiin, rtin, sysexin), and tcin, which makes no object.
#include "objects/midi/midi_internal.h"
#include "objects/midi/midisetup.h"
#include "objects/objects_internal.h"

namespace {

struct ChanIn {
  t_midilink link;
  int32_t channel;  // fixed, counted across ports; 0 all channels
  t_outlet *valueout, *secondout, *chanout;
  char enabled;
  char valuefirst;  // ctlin, polyin: the number goes out before the value
  int32_t filter;   // ctlin's controller, polyin's key; -1 none
};

struct ByteIn {
  t_midilink link;
  t_outlet *out;
  char enabled;
  int16_t number;
  int16_t byoffset;  // the port was chosen by its channel offset
};

// One row per class: its name, kind, whether it takes two values, and whether the first
// number is a filter (then the second is the channel).
struct ChanClass {
  const char *name;
  midi_kind kind;
  bool two;
  bool filtered;
  t_messlist *table;
};
ChanClass chanclasses[] = {
    {"notein", MIDI_NOTEIN, true, false, nullptr},  {"ctlin", MIDI_CTLIN, true, true, nullptr},
    {"polyin", MIDI_POLYIN, true, true, nullptr},   {"pgmin", MIDI_PGMIN, false, false, nullptr},
    {"touchin", MIDI_TOUCHIN, false, false, nullptr}, {"bendin", MIDI_BENDIN, false, false, nullptr},
};
struct ByteClass {
  const char *name;
  midi_kind kind;
  t_messlist *table;
};
ByteClass byteclasses[] = {
    {"midiin", MIDI_MIDIIN, nullptr}, {"rtin", MIDI_RTIN, nullptr}, {"sysexin", MIDI_SYSEXIN, nullptr}};

// ---- Messages both kinds answer -------------------------------------------------------------

void *in_enable(t_midilink *x, t_atom_long v) {
  char *enabled = x->kind <= MIDI_RTIN ? &((ByteIn *)x)->enabled : &((ChanIn *)x)->enabled;
  *enabled = (char)(v & 0xFF);
  return nullptr;
}
void *in_port(t_midilink *x, t_symbol *name) {
  midi_setport(x, name, true);
  return nullptr;
}
void *in_anything(t_midilink *x, t_symbol *s, long, t_atom *) { return in_port(x, s); }
void *in_portdeleted(t_midilink *x, t_sysmidi_port *port) {
  midi_portgone(x, port, true);
  return nullptr;
}

// ---- Channel messages -----------------------------------------------------------------------

// The channel filter and outlet: false when the message does not pass; c becomes the channel
// within the port when the object has a port.
bool chan_pass(ChanIn *x, t_sysmidi_port *port, t_atom_long *c) {
  if (!x->enabled) return false;
  const t_atom_long across = *c;
  if (x->link.port) {
    if (port != x->link.port) return false;
    *c = across - port->p_offset;
  }
  if (x->chanout) {
    outlet_int(x->chanout, *c);
  } else if (across != x->channel) {
    return false;
  }
  return true;
}

void *chan_input1(ChanIn *x, t_sysmidi_port *port, t_atom_long value, t_atom_long c) {
  if (!chan_pass(x, port, &c)) return nullptr;
  outlet_int(x->valueout, x->link.kind == MIDI_PGMIN ? value + 1 : value);
  return nullptr;
}

void *chan_input2(ChanIn *x, t_sysmidi_port *port, t_atom_long v1, t_atom_long v2, t_atom_long c) {
  if (!x->valuefirst) {  // notein: key, velocity
    if (!chan_pass(x, port, &c)) return nullptr;
    outlet_int(x->secondout, v2);
    outlet_int(x->valueout, v1);
    return nullptr;
  }
  if (x->filter >= 0 && v1 != x->filter) return nullptr;
  if (!chan_pass(x, port, &c)) return nullptr;
  if (x->filter < 0 && x->secondout) outlet_int(x->secondout, v1);
  outlet_int(x->valueout, v2);
  return nullptr;
}

void *ctlin_set(ChanIn *x, t_atom_long v) {
  x->filter = v < 0 || v > 127 ? -1 : (int32_t)v;
  return nullptr;
}

ChanClass *chanclass_named(t_symbol *s) {
  for (ChanClass &c : chanclasses)
    if (s == gensym(c.name)) return &c;
  return nullptr;
}

// A double click shows the port menu; the byte streams have no "All Devices by Channel".
void *chan_dblclick(t_midilink *x) { return midi_dblclick(x, 0, true, nullptr), nullptr; }
void *byte_dblclick(t_midilink *x) { return midi_dblclick(x, 1, true, nullptr), nullptr; }

// The messages every input object answers.
void add_common(bool bytes = false) {
  addmess((method)in_enable, "enable", A_LONG, 0);
  addmess((method)in_port, "port", A_SYM, 0);
  addmess((method)in_anything, "anything", A_GIMME, 0);
  addmess(bytes ? (method)byte_dblclick : (method)chan_dblclick, "dblclick", A_CANT, 0);
  addmess((method)nullfn, "assist", A_CANT, 0);
}

void build_chanclass(ChanClass &c, method creator) {
  objclass_begin(c.name);
  setup(&c.table, creator, (method)midi_free, (short)sizeof(ChanIn), nullptr, A_GIMME, 0);
  add_common();
  addmess((method)in_portdeleted, "inportdeleted", A_CANT, 0);
  addmess((method)(c.two ? (method)chan_input2 : (method)chan_input1), c.two ? "input2" : "input1", A_CANT, 0);
  if (c.kind == MIDI_CTLIN) addmess((method)ctlin_set, "set", A_LONG, 0);
  class_end(&c.table);
}

void *chan_new(t_symbol *s, long argc, t_atom *argv) {
  ChanClass *c = chanclass_named(s);
  if (!c) return nullptr;
  if (!c->table) build_chanclass(*c, (method)chan_new);
  if (!c->table) return nullptr;
  t_midiargs a;
  auto *x = (ChanIn *)midi_newobject(c->table, s, argc, argv, true, &a);
  if (!x) return nullptr;
  const int32_t count = sysmidi_inchannels();
  t_atom_long ch = c->filtered ? a.n2 : a.n1;
  x->link.port = nullptr;
  x->link.letter = 0;
  if (a.found) {
    x->link.port = midi_porttoid(a.id, true);
    x->link.letter = a.letter;
    const int32_t offset = x->link.port ? x->link.port->p_offset : 0;
    ch = ch >= 1 && ch <= count ? offset + ((ch - 1) % 16) + 1 : 0;
  }
  const bool fixed = ch > 0 && ch <= count;
  x->channel = fixed ? (int32_t)ch : 0;
  x->enabled = 1;
  x->valuefirst = (char)c->filtered;
  x->filter = -1;
  if (c->filtered) {
    const t_atom_long n = a.n1;
    if (n == 128) x->filter = 0;
    else if (n == 0 && a.after == 0) x->filter = -1;
    else if (n < 0 || n > 127) x->filter = -1;
    else x->filter = (int32_t)n;
  }
  x->chanout = fixed ? nullptr : (t_outlet *)outlet_new(x, "int");
  const bool second = c->two && (!c->filtered || x->filter < 0);
  x->secondout = second ? (t_outlet *)outlet_new(x, "int") : nullptr;
  x->valueout = (t_outlet *)outlet_new(x, "int");
  midilist_push(&x->link, c->kind);
  return x;
}

// ---- Byte streams ---------------------------------------------------------------------------

void *byte_input1(ByteIn *x, t_sysmidi_port *port, unsigned char *data, t_atom_long count) {
  if (!x->enabled || !x->link.port || port != x->link.port) return nullptr;
  for (t_atom_long i = 0; i < count; i++) outlet_int(x->out, data[i]);
  return nullptr;
}

ByteClass *byteclass_named(t_symbol *s) {
  for (ByteClass &c : byteclasses)
    if (s == gensym(c.name)) return &c;
  return nullptr;
}

void *byte_new(t_symbol *s, long argc, t_atom *argv) {
  ByteClass *c = byteclass_named(s);
  if (!c) return nullptr;
  if (!c->table) {
    objclass_begin(c->name);
    setup(&c->table, (method)byte_new, (method)midi_free, (short)sizeof(ByteIn), nullptr, A_GIMME, 0);
    add_common(true);
    addmess((method)byte_input1, "input1", A_CANT, 0);
    class_end(&c->table);
    if (!c->table) return nullptr;
  }
  t_midiargs a;
  auto *x = (ByteIn *)midi_newobject(c->table, s, argc, argv, true, &a);
  if (!x) return nullptr;
  x->enabled = 1;
  x->number = (int16_t)a.n1;
  x->link.letter = a.letter;
  x->link.port = a.found ? midi_porttoid(a.id, true) : midi_portatoffset(16 * (int64_t)a.n1, true);
  x->byoffset = !a.found && x->link.port;
  x->out = (t_outlet *)outlet_new(x, "int");
  midilist_push(&x->link, c->kind);
  return x;
}

// tcin parses its arguments as the others do and makes no object.
void *tcin_new(t_symbol *s, long argc, t_atom *argv) {
  t_midiargs a;
  midi_parseargs(s, (short)argc, argv, true, &a);
  return nullptr;
}

}  // namespace

void objects_midiin_init(void) {
  for (ChanClass &c : chanclasses) object_maker_addcreator(gensym(c.name), (method)chan_new, A_GIMME, 0);
  for (ByteClass &c : byteclasses) object_maker_addcreator(gensym(c.name), (method)byte_new, A_GIMME, 0);
  object_maker_addcreator(gensym("tcin"), (method)tcin_new, A_GIMME, 0);
}

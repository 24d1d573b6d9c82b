// The MIDI output objects: channel messages (noteout, ctlout, polyout, pgmout, touchout,
// bendout) and the byte output midiout, each sending through its port's driver.
#include "objects/midi/midi_internal.h"
#include "objects/midi/midisetup.h"
#include "objects/objects_internal.h"

namespace {

// Turns numbers arriving at an object's inlets into MIDI messages and hands them to midi_send for
// an output port. The channel classes share this struct and one set of methods; the rows of
// outclasses say how they differ. Right inlets only store the second value or the channel, and a
// number in the left inlet sends. midiout keeps no such state and passes on single bytes. Each
// class builds its message table when its first object is made.
struct ChanOut {
  t_midilink link;
  int16_t status;    // base + channel - 1 within the port
  int16_t second;    // the stored value, 0..127
  int16_t portgiven;
  int16_t channel;   // counted across ports
  char enabled;
  uint8_t base;
  char count;        // bytes per message
  char storedfirst;  // the stored value is the first data byte
  const struct OutClass *cls;
};

// The link comes first here as in ChanOut, because out_portdeleted receives either object as a
// plain t_midilink.
struct MidiOut {
  t_midilink link;
  int16_t enabled;
};

struct OutClass {
  const char *name;
  uint8_t base;
  char count;
  char storedfirst;
  bool channelsecond;  // the channel is the second number and the third inlet
  bool secondinlet;    // an inlet for the stored value
  // Null until the first object of the class is made; chanout_new fills it.
  t_messlist *table;
};
OutClass outclasses[] = {
    {"noteout", 144, 3, 0, false, true, nullptr},  {"ctlout", 176, 3, 1, true, true, nullptr},
    {"polyout", 160, 3, 1, true, true, nullptr},   {"pgmout", 192, 2, 0, false, false, nullptr},
    {"touchout", 208, 2, 0, false, false, nullptr}, {"bendout", 224, 3, 1, false, false, nullptr},
};
t_messlist *midiout_table = nullptr;

t_atom_long clamp7(t_atom_long v) { return v < 0 ? 0 : v > 127 ? 127 : v; }

// The output port whose channel offset is that of the channel's port.
t_sysmidi_port *port_bychannel(t_atom_long channel) { return midi_portatoffset((channel - 1) & ~15, false); }

// Limits the channel to 1..count and derives the status byte from it, so base and portgiven must
// be set before the first call.
void set_channel(ChanOut *x, t_atom_long c) {
  const int32_t count = sysmidi_outchannels();
  if (c > count) c = count;
  // A driver with no output ports leaves a count of 0: the channel stays 1.
  if (c <= 1) c = 1;
  x->channel = (int16_t)c;
  // For noteout with two output ports, channel 18 gives 144 + 17 % 16 = 145, and port_bychannel
  // looks for the port at offset 16.
  x->status = (int16_t)(x->base + ((c - 1) % 16));
  // A port chosen by name stays; the channel then changes only the status byte.
  if (!x->portgiven) x->link.port = port_bychannel(c);
}

void *out_int(ChanOut *x, t_atom_long v) {
  if (!x->enabled) return nullptr;
  // pgmout counts programs from 1 while the data byte counts from 0: 1 sends 0 and 128 sends 127.
  // An input of 0 becomes -1, which the clamp turns into 0.
  if (x->base == 192) v = i32_sub((int32_t)v, 1);
  v = clamp7(v);
  // With no port held, one is looked up for this send alone, so a port created after the object
  // can still be found.
  t_sysmidi_port *p = x->link.port ? x->link.port : port_bychannel(x->channel);
  if (!p) return nullptr;
  // ctlout sends its stored controller number before the value, while noteout sends the pitch
  // before the stored velocity. bendout's stored value stays 0, so the incoming number fills the
  // upper seven bits of the bend and 64 is the centre.
  if (x->storedfirst) midi_send(p, x->count, x->status, x->second, v);
  else midi_send(p, x->count, x->status, v, x->second);
  return nullptr;
}
void *out_float(ChanOut *x, double f) { return out_int(x, f2i(f)); }
// The first right inlet holds the stored value where the class has one, otherwise the channel.
void *out_in1(ChanOut *x, t_atom_long v) {
  if (x->cls->secondinlet) x->second = (int16_t)clamp7(v);
  else set_channel(x, v);
  return nullptr;
}
void *out_in2(ChanOut *x, t_atom_long v) {
  set_channel(x, v);
  return nullptr;
}
void *out_enable(ChanOut *x, t_atom_long v) {
  x->enabled = (char)(v & 0xFF);
  return nullptr;
}
void *midiout_enable(MidiOut *x, t_atom_long v) {
  x->enabled = (int16_t)v;
  return nullptr;
}
void *out_port(ChanOut *x, t_symbol *name) {
  // A name that is not accepted leaves portgiven as it was, so the port goes on following the
  // channel if it did before.
  if (midi_setport(&x->link, name, false)) x->portgiven = 1;
  return nullptr;
}
// The message's selector is itself taken as the port name; its arguments are ignored.
void *out_anything(ChanOut *x, t_symbol *s, long, t_atom *) { return out_port(x, s); }
void *midiout_port(MidiOut *x, t_symbol *name) {
  midi_setport(&x->link, name, false);
  return nullptr;
}
void *midiout_anything(MidiOut *x, t_symbol *s, long, t_atom *) { return midiout_port(x, s); }
void *out_portdeleted(t_midilink *x, t_sysmidi_port *port) {
  midi_portgone(x, port, false);
  return nullptr;
}

// Symbols are unique per name, so comparing pointers is enough.
OutClass *outclass_named(t_symbol *s) {
  for (OutClass &c : outclasses)
    if (s == gensym(c.name)) return &c;
  return nullptr;
}

// A double click shows the port menu; midiout's has no "All Devices by Channel".
void *chanout_dblclick(ChanOut *x) { return midi_dblclick(&x->link, 0, false, &x->portgiven), nullptr; }
void *midiout_dblclick(MidiOut *x) { return midi_dblclick(&x->link, 1, false, nullptr), nullptr; }

// Adds to the class under construction, so it belongs between setup and class_end.
void add_common(bool chan) {
  addmess(chan ? (method)out_enable : (method)midiout_enable, "enable", A_LONG, 0);
  addmess(chan ? (method)out_port : (method)midiout_port, "port", A_SYM, 0);
  addmess(chan ? (method)out_anything : (method)midiout_anything, "anything", A_GIMME, 0);
  addmess(chan ? (method)chanout_dblclick : (method)midiout_dblclick, "dblclick", A_CANT, 0);
  addmess((method)out_portdeleted, "outportdeleted", A_CANT, 0);
  addmess((method)nullfn, "assist", A_CANT, 0);
}

void *chanout_new(t_symbol *s, long argc, t_atom *argv) {
  OutClass *c = outclass_named(s);
  if (!c) return nullptr;
  if (!c->table) {
    objclass_begin(c->name);
    setup(&c->table, (method)chanout_new, (method)midi_free, (short)sizeof(ChanOut), nullptr, A_GIMME, 0);
    addint((method)out_int);
    addfloat((method)out_float);
    addinx((method)out_in1, 1);
    if (c->secondinlet) addinx((method)out_in2, 2);
    add_common(true);
    class_end(&c->table);
    if (!c->table) return nullptr;
  }
  t_midiargs a;
  auto *x = (ChanOut *)midi_newobject(c->table, s, argc, argv, false, &a);
  if (!x) return nullptr;
  x->cls = c;
  x->base = c->base;
  x->count = c->count;
  x->storedfirst = c->storedfirst;
  x->enabled = 1;
  x->second = 0;
  // Without arguments ctlout uses controller 1; otherwise the first number, clamped to 0..127.
  if (c->base == 176) x->second = (int16_t)(a.after == 0 ? 1 : clamp7(a.n1));
  if (c->base == 160) x->second = (int16_t)clamp7(a.n1);
  // Must precede set_channel, which reads portgiven to decide whether it may replace the port.
  x->portgiven = (int16_t)a.found;
  x->link.letter = a.letter;
  x->link.port = a.found ? midi_porttoid(a.id, false) : nullptr;
  set_channel(x, c->channelsecond ? a.n2 : a.n1);
  // Inlets are created from right to left, so the higher number comes first.
  if (c->secondinlet) intin(x, 2);
  intin(x, 1);
  midilist_push(&x->link, MIDI_OUTPUTS);
  return x;
}

// ---- midiout --------------------------------------------------------------------------------

void *midiout_int(MidiOut *x, t_atom_long n) {
  // The number goes out as a one-byte message, with no channel or status added.
  if (x->enabled && x->link.port) midi_send(x->link.port, 1, n, 0, 0);
  return nullptr;
}
void *midiout_float(MidiOut *x, double f) { return midiout_int(x, f2i(f)); }
// Sends the integers in order, one byte per call, and skips other atoms: 144 60 100 makes three
// sends.
void *midiout_list(MidiOut *x, t_symbol *, long argc, t_atom *argv) {
  for (long i = 0; i < argc; i++)
    if (argv[i].a_type == A_LONG) midiout_int(x, argv[i].a_w.w_long);
  return nullptr;
}
void *midiout_info(MidiOut *) {
  if (sysmidi_hasdrivers()) sysmidi_list();
  return nullptr;
}

void *midiout_new(t_symbol *s, long argc, t_atom *argv) {
  if (!midiout_table) {
    objclass_begin("midiout");
    setup(&midiout_table, (method)midiout_new, (method)midi_free, (short)sizeof(MidiOut), nullptr, A_GIMME, 0);
    addint((method)midiout_int);
    addfloat((method)midiout_float);
    addmess((method)midiout_list, "list", A_GIMME, 0);
    addmess((method)midiout_info, "info", 0);
    add_common(false);
    class_end(&midiout_table);
    if (!midiout_table) return nullptr;
  }
  t_midiargs a;
  auto *x = (MidiOut *)midi_newobject(midiout_table, s, argc, argv, false, &a);
  if (!x) return nullptr;
  x->enabled = 1;
  x->link.letter = a.letter;
  // Without a port id, midiout takes the port at offset 0. If there is none the port is null, and
  // midiout_int sends nothing until one is set.
  x->link.port = a.id ? midi_porttoid(a.id, false) : midi_portatoffset(0, false);
  midilist_push(&x->link, MIDI_OUTPUTS);
  return x;
}

}  // namespace

void objects_midiout_init(void) {
  // One constructor serves all the rows; the name it is called with selects the row.
  for (OutClass &c : outclasses) object_maker_addcreator(gensym(c.name), (method)chanout_new, A_GIMME, 0);
  object_maker_addcreator(gensym("midiout"), (method)midiout_new, A_GIMME, 0);
}

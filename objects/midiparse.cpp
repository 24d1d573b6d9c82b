// The midiparse object: a stream of MIDI bytes turned into channel messages, one outlet per kind.
#include "objects/objects_internal.h"

namespace {

enum { OUT_NOTE, OUT_POLY, OUT_CTL, OUT_PGM, OUT_TOUCH, OUT_BEND, OUT_CHANNEL, OUT_COUNT };

struct MidiParse {
  t_object ob;
  t_outlet *out[OUT_COUNT];
  int32_t status;   // -1: none
  int32_t pending;  // the first data byte of a two-byte message; -1: none
};
t_messlist *midiparse_class = nullptr;

void send_pair(MidiParse *x, int which, int32_t a, int32_t b) {
  t_atom pair[2];
  atom_setlong(pair, a);
  atom_setlong(pair + 1, b);
  outlet_list(x->out[which], nullptr, 2, pair);
}

void *midiparse_int(MidiParse *x, t_atom_long n) {
  const int32_t v = (int32_t)n;
  if (v > 127) {
    x->status = v & 0xFF;  // system and real-time bytes become the status too
    return nullptr;
  }
  const int32_t d = v & 0x7F;  // a negative number lands on its value modulo 128
  if (x->status < 0 || x->status >= 0xF0) return nullptr;
  const int32_t channel = (x->status & 0x0F) + 1;
  const int kind = x->status >> 4;
  if (kind == 0xC || kind == 0xD) {
    outlet_int(x->out[OUT_CHANNEL], channel);
    outlet_int(x->out[kind == 0xC ? OUT_PGM : OUT_TOUCH], d);
    return nullptr;
  }
  if (x->pending < 0) {
    // A bend keeps only its second data byte: the first marks the message as half received.
    x->pending = kind == 0xE ? 1 : d;
    return nullptr;
  }
  const int32_t first = x->pending;
  x->pending = -1;
  outlet_int(x->out[OUT_CHANNEL], channel);
  switch (kind) {
    case 0x8: send_pair(x, OUT_NOTE, first, 0); break;
    case 0x9: send_pair(x, OUT_NOTE, first, d); break;
    case 0xA: send_pair(x, OUT_POLY, first, d); break;
    case 0xB: send_pair(x, OUT_CTL, first, d); break;
    default: outlet_int(x->out[OUT_BEND], d); break;
  }
  return nullptr;
}
void *midiparse_float(MidiParse *x, double f) { return midiparse_int(x, f2i(f)); }
void *midiparse_bang(MidiParse *x) {
  x->status = -1;
  x->pending = -1;
  return nullptr;
}

void *midiparse_new(void) {
  if (!midiparse_class) {
    objclass_begin("midiparse");
    setup(&midiparse_class, (method)midiparse_new, nullptr, sizeof(MidiParse), nullptr, 0);
    addint((method)midiparse_int);
    addfloat((method)midiparse_float);
    addbang((method)midiparse_bang);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_end(&midiparse_class);
    if (!midiparse_class) return nullptr;
  }
  auto *x = (MidiParse *)newobject(midiparse_class);
  if (!x) return nullptr;
  // Outlets are made right to left.
  x->out[OUT_CHANNEL] = (t_outlet *)intout(x);
  x->out[OUT_BEND] = (t_outlet *)intout(x);
  x->out[OUT_TOUCH] = (t_outlet *)intout(x);
  x->out[OUT_PGM] = (t_outlet *)intout(x);
  x->out[OUT_CTL] = (t_outlet *)listout(x);
  x->out[OUT_POLY] = (t_outlet *)listout(x);
  x->out[OUT_NOTE] = (t_outlet *)outlet_new(x, nullptr);
  x->status = -1;
  x->pending = -1;
  return x;
}

}  // namespace

void objects_midiparse_init(void) { object_maker_addcreator(gensym("midiparse"), (method)midiparse_new, 0); }

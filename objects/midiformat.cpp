// The midiformat object: channel messages given to its seven inlets turned into MIDI bytes.
#include "objects/objects_internal.h"

namespace {

enum { ST_POLY, ST_NOTE, ST_CTL, ST_PGM, ST_TOUCH, ST_BEND, ST_COUNT };
constexpr int32_t kStatusBase[ST_COUNT] = {0xA0, 0x90, 0xB0, 0xC0, 0xD0, 0xE0};

struct MidiFormat {
  t_object ob;
  t_outlet *out;
  int32_t status[ST_COUNT];  // each with the channel in its low four bits
  void *proxies[3];          // inlets 1 to 3, which take lists and also single numbers
};
t_messlist *midiformat_class = nullptr;

void set_channel(MidiFormat *x, int32_t low) {
  for (int i = 0; i < ST_COUNT; i++) x->status[i] = (x->status[i] & ~0x0F) | (low & 0x0F);
}

// Values go out as given: nothing is clamped to seven bits.
void *send_three(MidiFormat *x, int which, short argc, t_atom *argv) {
  if (argc < 2) return nullptr;
  outlet_int(x->out, x->status[which]);
  outlet_int(x->out, atom_tolong(argv));
  outlet_int(x->out, atom_tolong(argv + 1));
  return nullptr;
}
void *send_two(MidiFormat *x, int which, t_atom_long v) {
  outlet_int(x->out, x->status[which]);
  outlet_int(x->out, (int32_t)v);
  return nullptr;
}

void *midiformat_note(MidiFormat *x, t_symbol *, short argc, t_atom *argv) { return send_three(x, ST_NOTE, argc, argv); }
void *midiformat_poly(MidiFormat *x, t_symbol *, short argc, t_atom *argv) { return send_three(x, ST_POLY, argc, argv); }
void *midiformat_ctl(MidiFormat *x, t_symbol *, short argc, t_atom *argv) { return send_three(x, ST_CTL, argc, argv); }
// Inlets 1 to 3 hand the object what they get: a number is a list of one element, which
// sends nothing, as any list shorter than two.
void *midiformat_list(MidiFormat *x, t_symbol *, short argc, t_atom *argv) {
  switch (proxy_getinlet(&x->ob)) {
    case 1: return send_three(x, ST_NOTE, argc, argv);
    case 2: return send_three(x, ST_POLY, argc, argv);
    case 3: return send_three(x, ST_CTL, argc, argv);
    default: return nullptr;
  }
}
void *midiformat_int(MidiFormat *x, t_atom_long n) {
  t_atom a;
  atom_setlong(&a, (t_atom_long)(int32_t)n);
  return midiformat_list(x, _sym_list, 1, &a);
}
void *midiformat_float(MidiFormat *x, double f) {
  t_atom a;
  atom_setfloat(&a, f);
  return midiformat_list(x, _sym_list, 1, &a);
}
void *midiformat_pgm(MidiFormat *x, t_atom_long v) { return send_two(x, ST_PGM, v); }
void *midiformat_touch(MidiFormat *x, t_atom_long v) { return send_two(x, ST_TOUCH, v); }
void *midiformat_bend(MidiFormat *x, t_atom_long n) {
  // Only the seven high bits are given; the low byte is made up from them.
  const int32_t v = (int32_t)n;
  outlet_int(x->out, x->status[ST_BEND]);
  outlet_int(x->out, v <= 65 ? 0 : i32_sub(i32_mul(2, v), 128));
  outlet_int(x->out, v);
  return nullptr;
}
void *midiformat_channel(MidiFormat *x, t_atom_long v) { return set_channel(x, i32_sub((int32_t)v, 1)), nullptr; }

void *midiformat_free(MidiFormat *x) {
  for (void *p : x->proxies)
    if (p) freeobject(p);
  return nullptr;
}

void *midiformat_new(t_atom_long channel) {
  if (!midiformat_class) {
    objclass_begin("midiformat");
    setup(&midiformat_class, (method)midiformat_new, (method)midiformat_free, sizeof(MidiFormat), nullptr, A_DEFLONG,
          0);
    addmess((method)midiformat_note, "in1", A_GIMME, 0);
    addmess((method)midiformat_poly, "in2", A_GIMME, 0);
    addmess((method)midiformat_ctl, "in3", A_GIMME, 0);
    addint((method)midiformat_int);
    addfloat((method)midiformat_float);
    addmess((method)midiformat_list, "list", A_GIMME, 0);
    addinx((method)midiformat_pgm, 4);
    addinx((method)midiformat_touch, 5);
    addinx((method)midiformat_bend, 6);
    addinx((method)midiformat_channel, 7);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_end(&midiformat_class);
    if (!midiformat_class) return nullptr;
    // Every inlet is one of its own: the object is none of them.
    class_noinlet(midiformat_class);
  }
  auto *x = (MidiFormat *)newobject(midiformat_class);
  if (!x) return nullptr;
  // Inlets are made right to left, as outlets are.
  for (short n = 7; n >= 4; n--) intin(x, n);
  for (int n = 3; n >= 1; n--) x->proxies[n - 1] = proxy_new(x, n, nullptr);
  x->out = (t_outlet *)intout(x);
  for (int i = 0; i < ST_COUNT; i++) x->status[i] = kStatusBase[i];
  const int32_t c = (int32_t)channel;
  set_channel(x, c ? i32_sub(c, 1) : 0);
  return x;
}

}  // namespace

void objects_midiformat_init(void) {
  object_maker_addcreator(gensym("midiformat"), (method)midiformat_new, A_DEFLONG, 0);
}

// The sustain object: holds note-offs while its switch is on and releases them when it goes
// off. Velocity goes out before pitch.
#include "objects/objects_internal.h"

namespace {

struct Held {
  int32_t pitch;
  Held *next;
};
struct Sustain {
  t_object ob;  // the left outlet: pitch
  int32_t velocity;
  int32_t on;
  t_outlet *right;
  Held *held;  // newest first
};
t_messlist *sustain_class = nullptr;

void held_free(Held *h) {
  while (h) {
    Held *next = h->next;
    freebytes(h, sizeof(Held));
    h = next;
  }
}

void *sustain_int(Sustain *x, t_atom_long p) {
  if (x->velocity || !x->on) {
    outlet_int(x->right, x->velocity);
    return outlet_int(x->ob.o_outlet, p);
  }
  auto *h = (Held *)getbytes(sizeof(Held));
  if (!h) return nullptr;
  *h = Held{(int32_t)p, x->held};
  x->held = h;
  return nullptr;
}
void *sustain_float(Sustain *x, double f) { return sustain_int(x, f2i(f)); }
void *sustain_in1(Sustain *x, t_atom_long v) { return x->velocity = (int32_t)v, nullptr; }
// Releasing takes the list off the object first: each output may hold new notes, clear the
// list or free the object.
void *sustain_in2(Sustain *x, t_atom_long s) {
  x->on = (int32_t)s;
  if (s) return nullptr;
  Held *h = x->held;
  x->held = nullptr;
  t_outlet *right = x->right, *left = x->ob.o_outlet;
  // The outlets go with the object: once a receiver frees it, nothing more is sent.
  while (h && object_isvalid(x)) {
    outlet_int(right, 0);
    if (!object_isvalid(x)) break;
    outlet_int(left, h->pitch);
    Held *next = h->next;
    freebytes(h, sizeof(Held));
    h = next;
  }
  held_free(h);
  return nullptr;
}
void *sustain_clear(Sustain *x) {
  held_free(x->held);
  x->held = nullptr;
  return nullptr;
}
void sustain_free(Sustain *x) { sustain_clear(x); }

void *sustain_new(t_atom_long velocity, t_atom_long on) {
  if (!sustain_class) {
    objclass_begin("sustain");
    setup(&sustain_class, (method)sustain_new, (method)sustain_free, sizeof(Sustain), nullptr, A_DEFLONG, A_DEFLONG, 0);
    addint((method)sustain_int);
    addfloat((method)sustain_float);
    addinx((method)sustain_in1, 1);
    addinx((method)sustain_in2, 2);
    addmess((method)sustain_clear, "clear", 0);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_end(&sustain_class);
    if (!sustain_class) return nullptr;
  }
  auto *x = (Sustain *)newobject(sustain_class);
  if (!x) return nullptr;
  x->velocity = (int32_t)velocity;
  x->on = (int32_t)on;
  intin(x, 2);
  intin(x, 1);
  x->right = (t_outlet *)intout(x);
  intout(x);
  return x;
}

}  // namespace

void objects_sustain_init(void) {
  object_maker_addcreator(gensym("sustain"), (method)sustain_new, A_DEFLONG, A_DEFLONG, 0);
}

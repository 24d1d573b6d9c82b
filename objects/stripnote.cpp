// The stripnote object: passes note-ons and drops note-offs, velocity before pitch.
#include "objects/objects_internal.h"

namespace {

// Gates pitches by the last velocity received: the right inlet stores a velocity silently, and a
// number at the left inlet is dropped while that velocity is 0. A velocity must therefore arrive
// before the pitch it belongs to.
struct Stripnote {
  t_object ob;  // the left outlet: pitch
  int32_t velocity;
  t_outlet *right;
};
t_messlist *stripnote_class = nullptr;

void *stripnote_int(Stripnote *x, t_atom_long p) {
  if (!x->velocity) return nullptr;
  outlet_int(x->right, x->velocity);
  return outlet_int(x->ob.o_outlet, p);
}
void *stripnote_float(Stripnote *x, double f) { return x->velocity ? outlet_int(x->ob.o_outlet, f2i(f)) : nullptr; }
void *stripnote_in1(Stripnote *x, t_atom_long v) { return x->velocity = (int32_t)v, nullptr; }

void *stripnote_new(void) {
  if (!stripnote_class) {
    objclass_begin("stripnote");
    setup(&stripnote_class, (method)stripnote_new, nullptr, sizeof(Stripnote), nullptr, 0);
    addint((method)stripnote_int);
    addfloat((method)stripnote_float);
    addinx((method)stripnote_in1, 1);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_end(&stripnote_class);
    if (!stripnote_class) return nullptr;
  }
  auto *x = (Stripnote *)newobject(stripnote_class);
  if (!x) return nullptr;
  intin(x, 1);
  // Outlets are made from right to left, so the one kept here is the velocity outlet, and the one
  // made last becomes the left outlet in the object header.
  x->right = (t_outlet *)intout(x);
  intout(x);
  return x;
}

}  // namespace

void objects_stripnote_init(void) {
  object_maker_addcreator(gensym("stripnote"), (method)stripnote_new, 0);
}

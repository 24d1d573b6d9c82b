// The bangbang object (also b): any message sends bangs from its outlets, right to left.
#include "objects/objects_internal.h"

namespace {

// Answers a bang, number or other message with one bang from each outlet, ignoring the content.
// The outlets are made once in bangbang_new and kept in an array whose length is count, which the
// sending loop and the free method both rely on.
struct Bangbang {
  t_object ob;
  t_outlet **outlets;
  int32_t count;
};
t_messlist *bangbang_class = nullptr;

void *bangbang_bang(Bangbang *x) {
  // Index 0 is the leftmost outlet, so counting down fires the rightmost first.
  for (int32_t i = x->count - 1; i >= 0; i--) outlet_bang(x->outlets[i]);
  return nullptr;
}
void *bangbang_anything(Bangbang *x) { return bangbang_bang(x); }
void bangbang_free(Bangbang *x) { freebytes(x->outlets, (short)(x->count * sizeof(t_outlet *))); }

void *bangbang_new(t_atom_long n) {
  if (!bangbang_class) {
    objclass_begin("bangbang");
    setup(&bangbang_class, (method)bangbang_new, (method)bangbang_free, sizeof(Bangbang), nullptr, A_DEFLONG, 0);
    addbang((method)bangbang_bang);
    addint((method)bangbang_anything);
    addfloat((method)bangbang_anything);
    addmess((method)bangbang_anything, "anything", A_GIMME, 0);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_end(&bangbang_class);
    if (!bangbang_class) return nullptr;
  }
  auto *x = (Bangbang *)newobject(bangbang_class);
  if (!x) return nullptr;
  // Zero or less gives 2 outlets, 1 gives 1, and 100 is cut to 40, which also keeps the array's
  // byte size well within a short.
  x->count = n <= 0 ? 2 : n > 40 ? 40 : (int32_t)n;
  x->outlets = (t_outlet **)getbytes((short)(x->count * sizeof(t_outlet *)));
  if (!x->outlets) {
    // Freeing the object runs bangbang_free, which must then see a size of zero for the missing
    // array.
    x->count = 0;
    freeobject(x);
    return nullptr;
  }
  // Outlets are added from right to left, so the array is filled from its end.
  for (int32_t i = x->count - 1; i >= 0; i--) x->outlets[i] = (t_outlet *)bangout(x);
  return x;
}

}  // namespace

void objects_bangbang_init(void) {
  object_maker_addcreator(gensym("bangbang"), (method)bangbang_new, A_DEFLONG, 0);
  object_maker_addcreator(gensym("b"), (method)bangbang_new, A_DEFLONG, 0);
}

// The placeholder object of a class that could not be made, and the inlets and outlets it
// grows when a cord asks for more than it has.
#include "patcher/patcher_internal.h"

namespace {

t_messlist *bogus_table = nullptr;

// The most inlets or outlets a placeholder grows: a cord line asking for more (a broken or
// hostile document) is out of range instead of making millions of them.
constexpr t_atom_long kMostGrown = 512;

void *bogus_ignore(t_object *) { return nullptr; }
void *bogus_ignore_gimme(t_object *, t_symbol *, long, t_atom *) { return nullptr; }

}  // namespace

void bogus_classinit(void) {
  if (bogus_table) return;
  t_creatorentry creator{gensym("bogus"), nullptr, {}};
  class_begin(&creator, gensym("bogus"), 0, nullptr);
  setup(&bogus_table, nullptr, nullptr, (short)sizeof(t_object), nullptr, 0);
  addint((method)bogus_ignore);
  addbang((method)bogus_ignore);
  addfloat((method)bogus_ignore);
  addmess((method)bogus_ignore_gimme, "list", A_GIMME, 0);
  addmess((method)bogus_ignore_gimme, "anything", A_GIMME, 0);
  class_end(&bogus_table);
}

t_object *bogus_new(void) { return (t_object *)newobject(bogus_table); }

void *box_growinlet(t_box *b, t_atom_long n) {
  // The object that owns the inlets: the one in the box, or a placeholder box itself.
  t_object *x = box_object(b);
  if (n < 0 || n > kMostGrown) return nullptr;
  if (n == 0) return x;
  t_atom_long count = 0;
  for (t_inlet *i = x->o_inlet; i; i = i->i_next) count++;
  while (count < n) {
    if (!inlet_append(x, nullptr, x, nullptr)) return nullptr;
    count++;
  }
  box_layoutinlets(b);
  t_inlet *i = x->o_inlet;
  for (t_atom_long k = 1; i && k < n; k++) i = i->i_next;
  return i;
}

t_outlet *box_growoutlet(t_box *b, t_atom_long n) {
  t_object *x = box_object(b);
  if (n < 0 || n >= kMostGrown) return nullptr;
  t_atom_long count = 0;
  for (t_outlet *o = x->o_outlet; o; o = o->o_next) count++;
  while (count < n + 1) {
    if (!outlet_append(x, nullptr)) return nullptr;
    count++;
  }
  box_layoutinlets(b);
  t_outlet *o = x->o_outlet;
  for (t_atom_long k = 0; o && k < n; k++) o = o->o_next;
  return o;
}

// The bag object: a collection of ints, added and taken out one by one, sent out on bang.
#include <vector>

#include "objects/objects_internal.h"

namespace {

// Holds ints in a doubly linked list, newest at the front. The right inlet stores a flag that
// decides whether an int at the left inlet is added or removed. Output goes to the outlet or, with
// send, straight to the object bound to a symbol; where several values go out, they come from a
// copy of the list, so receivers may alter the bag meanwhile.
struct BagEntry {
  int32_t value;
  BagEntry *prev, *next;
};
struct Bag {
  t_object ob;
  int32_t add;
  BagEntry *first;  // most recent first
  BagEntry *last;
  char duplicates;
};
t_messlist *bag_class = nullptr;

// An entry without a neighbour on one side is at that end of the list, so first or last is moved
// in the neighbour's place. The entry is freed here, so callers must read what they need from it
// beforehand.
void bag_unlink(Bag *x, BagEntry *e) {
  (e->prev ? e->prev->next : x->first) = e->next;
  (e->next ? e->next->prev : x->last) = e->prev;
  freebytes(e, sizeof(BagEntry));
}
BagEntry *bag_find(Bag *x, int32_t v) {
  for (BagEntry *e = x->first; e; e = e->next)
    if (e->value == v) return e;
  return nullptr;
}
int32_t bag_length(Bag *x) {
  int32_t n = 0;
  for (BagEntry *e = x->first; e; e = e->next) n++;
  return n;
}
// The values, most recent first: what is sent is taken before sending, as each output may
// change or free the bag.
std::vector<int32_t> bag_values(Bag *x) {
  std::vector<int32_t> out;
  for (BagEntry *e = x->first; e; e = e->next) out.push_back(e->value);
  return out;
}

void *bag_in1(Bag *x, t_atom_long n) { return x->add = (int32_t)n, nullptr; }
void *bag_int(Bag *x, t_atom_long n) {
  const int32_t v = (int32_t)n;
  if (!x->add) {
    // Removes one match, the newest; with 5 held twice, one 5 remains. A value not held is
    // ignored.
    if (BagEntry *e = bag_find(x, v)) bag_unlink(x, e);
    return nullptr;
  }
  // Without duplicates, a value already held keeps its old place rather than moving to the front.
  if (!x->duplicates && bag_find(x, v)) return nullptr;
  // The new entry goes in front of the old first one; in an empty bag it becomes last as well.
  auto *e = (BagEntry *)getbytes(sizeof(BagEntry));
  if (!e) return nullptr;
  *e = BagEntry{v, nullptr, x->first};
  (x->first ? x->first->prev : x->last) = e;
  x->first = e;
  return nullptr;
}
void *bag_float(Bag *x, double f) { return bag_int(x, f2i(f)); }
void *bag_bang(Bag *x) {
  // Validity is checked before each send because the previous one may have freed the bag, and
  // x->ob is read for the next.
  for (int32_t v : bag_values(x))
    if (!object_isvalid(x) || !outlet_int(x->ob.o_outlet, v)) break;
  return nullptr;
}
void *bag_cut(Bag *x) {
  if (!x->last) return nullptr;
  // Takes the oldest value: after adding 1, 2 and 3, cut sends 1 where bang would start with 3.
  // The value is copied before its entry is freed, and the entry is gone before anything is sent.
  const int32_t v = x->last->value;
  bag_unlink(x, x->last);
  return outlet_int(x->ob.o_outlet, v);
}
void *bag_lengthm(Bag *x) { return outlet_int(x->ob.o_outlet, bag_length(x)); }
void *bag_clear(Bag *x) {
  while (x->first) bag_unlink(x, x->first);
  return nullptr;
}
void *bag_send(Bag *x, t_symbol *, long argc, t_atom *argv) {
  if (argc < 1 || argv[0].a_type != A_SYM) {
    error("bag: missing or incorrect arguments to send");
    return nullptr;
  }
  t_symbol *name = argv[0].a_w.w_sym;
  auto call = [name](int32_t v) {
    // The binding is looked up again for each value, since a receiver may unbind the name; the
    // loop then stops. The lambda holds the name and not the bag, so it still works if the bag is
    // freed midway.
    t_object *to = name->s_thing;
    if (!to) return false;
    if (method m = zgetfn(to, _sym_int)) m(to, (intptr_t)v);
    return true;
  };
  if (argc == 1) {
    for (int32_t v : bag_values(x))
      if (!call(v)) break;
  } else if (argv[1].a_type == A_SYM && argv[1].a_w.w_sym == gensym("length")) {
    call(bag_length(x));
  }
  return nullptr;
}
void bag_free(Bag *x) { bag_clear(x); }

void *bag_new(t_symbol *s) {
  if (!bag_class) {
    objclass_begin("bag");
    setup(&bag_class, (method)bag_new, (method)bag_free, sizeof(Bag), nullptr, A_DEFSYM, 0);
    addint((method)bag_int);
    addfloat((method)bag_float);
    addinx((method)bag_in1, 1);
    addbang((method)bag_bang);
    addmess((method)bag_cut, "cut", 0);
    addmess((method)bag_lengthm, "length", 0);
    addmess((method)bag_clear, "clear", 0);
    addmess((method)bag_send, "send", A_GIMME, 0);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_end(&bag_class);
    if (!bag_class) return nullptr;
  }
  auto *x = (Bag *)newobject(bag_class);
  if (!x) return nullptr;
  // Any non-empty symbol as argument allows duplicates, whatever its text.
  x->duplicates = s && s != _sym_nothing;
  intin(x, 1);
  intout(x);
  return x;
}

}  // namespace

void objects_bag_init(void) {
  object_maker_addcreator(gensym("bag"), (method)bag_new, A_DEFSYM, 0);
}

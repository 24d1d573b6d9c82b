// Routing and collecting objects: gate passes its right inlet to one chosen outlet, grab
// catches what another object sends, bangbang sends bangs right to left, bag holds a
// collection of ints, pack (also list) combines values from several inlets into one list.
#include <vector>

#include "objects/objects_internal.h"

namespace {

// ---- gate ----------------------------------------------------------------------------------

struct Gate {
  // Implements five small patcher objects with a common life cycle: objects_collect_init binds box
  // names to constructors, and each constructor sets up its class on first use, makes an instance
  // and builds its inlets and outlets. Gate works by pointing an inlet at an outlet, and grab by
  // handing its input to a target together with the outlets that catch the replies. Bangbang, bag
  // and pack produce their output themselves. Outlets are created right to left, and the arrays
  // that keep them hold the leftmost at index 0.
  t_object ob;
  t_outlet **outlets;  // leftmost first
  void *right;         // an inlet whose receiver is the open outlet
  int32_t count;
  int32_t open;  // 0: closed
};
t_messlist *gate_class = nullptr;

// Keeps open within 0 and count: a number above the count picks the last outlet and a negative one
// the first. With 3 outlets, 5 opens outlet 3, -2 opens outlet 1, and 0 disconnects the right
// inlet.
void gate_open(Gate *x, int32_t n) {
  if (n > x->count) n = x->count;
  if (n < 0) n = 1;
  x->open = n;
  inlet_to(x->right, n ? x->outlets[n - 1] : nullptr);
}
void *gate_int(Gate *x, t_atom_long n) { return gate_open(x, (int32_t)n), nullptr; }
void *gate_float(Gate *x, double f) { return gate_open(x, f2i(f)), nullptr; }
void *gate_bang(Gate *x) { return outlet_int(x->outlets[0], x->open); }
void gate_free(Gate *x) { freebytes(x->outlets, (short)(x->count * sizeof(t_outlet *))); }

void *gate_new(t_atom_long count, t_atom_long open) {
  // Setup runs while the class pointer is null, so a class_end that leaves it null makes this
  // creation fail and the next one try again. The other constructors here follow the same pattern.
  if (!gate_class) {
    objclass_begin("gate");
    setup(&gate_class, (method)gate_new, (method)gate_free, sizeof(Gate), nullptr, A_DEFLONG, A_DEFLONG, 0);
    addint((method)gate_int);
    addfloat((method)gate_float);
    addbang((method)gate_bang);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_end(&gate_class);
    if (!gate_class) return nullptr;
  }
  auto *x = (Gate *)newobject(gate_class);
  if (!x) return nullptr;
  // The cap keeps the array's byte size inside the short casts used here and in gate_free: 100
  // pointers of 8 bytes make 800.
  x->count = count < 1 ? 1 : count > 100 ? 100 : (int32_t)count;
  x->outlets = (t_outlet **)getbytes((short)(x->count * sizeof(t_outlet *)));
  if (!x->outlets) {
    // gate_free runs on this half-built object, so the count must give a size of zero for the null
    // array.
    x->count = 0;
    freeobject(x);
    return nullptr;
  }
  x->right = inlet4(x, nullptr, nullptr, nullptr);
  for (int32_t i = x->count - 1; i >= 0; i--) x->outlets[i] = (t_outlet *)outlet_new(x, nullptr);
  // A negative argument starts the gate closed; passed to gate_open it would open outlet 1
  // instead.
  if (open < 0)
    x->open = 0, inlet_to(x->right, nullptr);
  else
    gate_open(x, (int32_t)open);
  return x;
}

// ---- grab ----------------------------------------------------------------------------------

struct Grab {
  t_object ob;
  t_symbol *name;
  t_outlet *right;  // only without a name
  int32_t count;
};
t_messlist *grab_class = nullptr;

// Takes one of three routes: the right outlet of an unnamed grab, the outlet of a hub bound to the
// name, or the bound object itself. The binding is read at each message, so a name bound later
// starts to work then, and an unbound one drops the message.
void *grab_deliver(Grab *x, t_symbol *s, short argc, t_atom *argv) {
  // With a count of 0 an unnamed grab has the right outlet as its only one, so o_outlet must not
  // be taken for a catching outlet.
  t_outlet *grabbers = x->count > 0 ? x->ob.o_outlet : nullptr;
  if (x->right) return outlet_grab(x->right, grabbers, s, argc, argv);
  if (!x->name || !x->name->s_thing) return nullptr;
  t_object *bound = x->name->s_thing;
  if (bus_ishub(bound)) return outlet_grab_through(bound->o_outlet, grabbers, s, argc, argv);
  outlet_grab_deliver(bound, grabbers, nullptr, s, argc, argv);
  return nullptr;
}
void *grab_bang(Grab *x) { return grab_deliver(x, _sym_bang, 0, nullptr); }
void *grab_int(Grab *x, t_atom_long n) {
  t_atom a;
  atom_setlong(&a, n);
  return grab_deliver(x, _sym_int, 1, &a);
}
void *grab_float(Grab *x, double f) {
  t_atom a;
  atom_setfloat(&a, f);
  return grab_deliver(x, _sym_float, 1, &a);
}
void *grab_anything(Grab *x, t_symbol *s, long argc, t_atom *argv) { return grab_deliver(x, s, (short)argc, argv); }
void *grab_set(Grab *x, t_symbol *s) { return x->name = s, nullptr; }

void *grab_new(t_atom_long count, t_symbol *name) {
  if (!grab_class) {
    objclass_begin("grab");
    setup(&grab_class, (method)grab_new, nullptr, sizeof(Grab), nullptr, A_DEFLONG, A_DEFSYM, 0);
    addbang((method)grab_bang);
    addint((method)grab_int);
    addfloat((method)grab_float);
    addmess((method)grab_anything, "list", A_GIMME, 0);
    addmess((method)grab_anything, "anything", A_GIMME, 0);
    addmess((method)grab_set, "set", A_SYM, 0);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_end(&grab_class);
    if (!grab_class) return nullptr;
  }
  auto *x = (Grab *)newobject(grab_class);
  if (!x) return nullptr;
  x->name = name && name != _sym_nothing ? name : nullptr;
  // An argument of 0 gives one catching outlet, while a negative one gives none.
  x->count = count == 0 ? 1 : count < 0 ? 0 : (int32_t)count;
  if (!x->name) x->right = (t_outlet *)outlet_new(x, nullptr);
  for (int32_t i = 0; i < x->count; i++) outlet_new(x, nullptr);
  return x;
}

// ---- bangbang ------------------------------------------------------------------------------

struct Bangbang {
  t_object ob;
  t_outlet **outlets;
  int32_t count;
};
t_messlist *bangbang_class = nullptr;

// Goes right to left, so what hangs on a right outlet has run before the outlet to its left fires.
void *bangbang_bang(Bangbang *x) {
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
  x->count = n <= 0 ? 2 : n > 40 ? 40 : (int32_t)n;
  x->outlets = (t_outlet **)getbytes((short)(x->count * sizeof(t_outlet *)));
  if (!x->outlets) {
    x->count = 0;
    freeobject(x);
    return nullptr;
  }
  for (int32_t i = x->count - 1; i >= 0; i--) x->outlets[i] = (t_outlet *)bangout(x);
  return x;
}

// ---- bag -----------------------------------------------------------------------------------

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

// A missing neighbour is replaced by the list's own end pointer, so removing the first, the last
// or the sole entry needs no separate case. The entry is freed here, so a caller that needs its
// value must read it first.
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
// The flag set by bag_in1 decides between adding and removing. Removing takes out at most one
// match, the newest, and ignores an absent value; adding skips a value already held unless
// duplicates are allowed. After adding 5, 7 and 9 the list runs 9, 7, 5.
void *bag_int(Bag *x, t_atom_long n) {
  const int32_t v = (int32_t)n;
  if (!x->add) {
    if (BagEntry *e = bag_find(x, v)) bag_unlink(x, e);
    return nullptr;
  }
  if (!x->duplicates && bag_find(x, v)) return nullptr;
  auto *e = (BagEntry *)getbytes(sizeof(BagEntry));
  if (!e) return nullptr;
  *e = BagEntry{v, nullptr, x->first};
  (x->first ? x->first->prev : x->last) = e;
  x->first = e;
  return nullptr;
}
void *bag_float(Bag *x, double f) { return bag_int(x, f2i(f)); }
void *bag_bang(Bag *x) {
  for (int32_t v : bag_values(x))
    if (!object_isvalid(x) || !outlet_int(x->ob.o_outlet, v)) break;
  return nullptr;
}
// Takes the oldest value, the opposite end from where bag_int inserts: after 5, 7 and 9 it sends
// 5. The entry is unlinked before the output, so a message coming back into the bag finds the list
// complete.
void *bag_cut(Bag *x) {
  if (!x->last) return nullptr;
  const int32_t v = x->last->value;
  bag_unlink(x, x->last);
  return outlet_int(x->ob.o_outlet, v);
}
void *bag_lengthm(Bag *x) { return outlet_int(x->ob.o_outlet, bag_length(x)); }
void *bag_clear(Bag *x) {
  while (x->first) bag_unlink(x, x->first);
  return nullptr;
}
// A name alone sends the values, newest first; a second argument of length sends their number
// instead, and another second argument sends nothing.
void *bag_send(Bag *x, t_symbol *, long argc, t_atom *argv) {
  if (argc < 1 || argv[0].a_type != A_SYM) {
    error("bag: missing or incorrect arguments to send");
    return nullptr;
  }
  t_symbol *name = argv[0].a_w.w_sym;
  // Looks up the binding anew for each value, so sending stops once the name is unbound. A bound
  // object without an int method is passed over without ending the loop.
  auto call = [name](int32_t v) {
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
  x->duplicates = s && s != _sym_nothing;
  intin(x, 1);
  intout(x);
  return x;
}

// ---- pack ----------------------------------------------------------------------------------

struct Pack {
  t_object ob;
  int16_t count;
  t_atom *slots;
  void **proxies;  // of inlets 1 .. count-1, at index 1 ..
  t_atom_long inlet;
};
t_messlist *pack_class = nullptr;

// Converts the value to the type the slot got at creation, which never changes here. A symbol slot
// given a number holds _sym_nothing afterwards.
void pack_store(t_atom *slot, const t_atom *a) {
  switch (slot->a_type) {
    case A_LONG: slot->a_w.w_long = atom_tolong(a); break;
    case A_FLOAT: slot->a_w.w_float = (t_atom_float)atom_todouble(a); break;
    default: slot->a_w.w_sym = a->a_type == A_SYM ? a->a_w.w_sym : _sym_nothing; break;
  }
}
int32_t pack_in(Pack *x) { return (int32_t)proxy_getinlet(&x->ob); }

// A symbol in the first slot becomes the selector and the rest its arguments: slots foo, 1, 2 give
// the message foo 1 2, while 3, 1, 2 give a list.
void *pack_output(Pack *x) {
  t_outlet *o = x->ob.o_outlet;
  if (x->slots[0].a_type == A_SYM) return outlet_anything(o, x->slots[0].a_w.w_sym, x->count - 1, x->slots + 1);
  return outlet_list(o, _sym_list, x->count, x->slots);
}
void *pack_bang(Pack *x) { return pack_in(x) == 0 ? pack_output(x) : nullptr; }
// Common path of the int, float and symbol methods: the inlet number picks the slot, and only
// inlet 0 sends, after its own value is stored.
void *pack_atom(Pack *x, const t_atom &a) {
  const int32_t k = pack_in(x);
  if (k < 0 || k >= x->count) return nullptr;
  pack_store(&x->slots[k], &a);
  return k == 0 ? pack_output(x) : nullptr;
}
void *pack_int(Pack *x, t_atom_long n) {
  t_atom a;
  atom_setlong(&a, n);
  return pack_atom(x, a);
}
void *pack_float(Pack *x, double f) {
  t_atom a;
  atom_setfloat(&a, f);
  return pack_atom(x, a);
}
void *pack_symbol(Pack *x, t_symbol *s) {
  t_atom a;
  atom_setsym(&a, s);
  return pack_atom(x, a);
}
// Fills slots from k to the right and drops what does not fit: 1 2 3 into inlet 1 of a three-slot
// pack sets slots 1 and 2 to 1 and 2. Slots past a short list keep their values.
void pack_fill(Pack *x, int32_t k, long argc, t_atom *argv) {
  for (long i = 0; i < argc && k + i < x->count; i++) pack_store(&x->slots[k + i], &argv[i]);
}
void *pack_list(Pack *x, t_symbol *, long argc, t_atom *argv) {
  const int32_t k = pack_in(x);
  if (k < 0 || k >= x->count) return nullptr;
  pack_fill(x, k, argc, argv);
  return k == 0 ? pack_output(x) : nullptr;
}
void *pack_set(Pack *x, t_symbol *, long argc, t_atom *argv) {
  const int32_t k = pack_in(x);
  if (k >= 0 && k < x->count) pack_fill(x, k, argc, argv);
  return nullptr;
}
void *pack_anything(Pack *x, t_symbol *s, long argc, t_atom *argv) {
  const int32_t k = pack_in(x);
  if (k < 0 || k >= x->count) return nullptr;
  t_atom sel;
  atom_setsym(&sel, s);
  pack_store(&x->slots[k], &sel);  // a number slot takes 0 for a symbol
  pack_fill(x, k + 1, argc, argv);
  return k == 0 ? pack_output(x) : nullptr;
}
void *pack_nth(Pack *x, t_atom_long n) {
  if (n < 1 || n > x->count) return nullptr;
  const t_atom &a = x->slots[n - 1];
  t_outlet *o = x->ob.o_outlet;
  if (a.a_type == A_LONG) return outlet_int(o, a.a_w.w_long);
  if (a.a_type == A_FLOAT) return outlet_float(o, a.a_w.w_float);
  return outlet_anything(o, a.a_w.w_sym, 0, nullptr);
}
void *pack_send(Pack *x, t_symbol *, long argc, t_atom *argv) {
  if (pack_in(x) != 0) return nullptr;
  if (argc < 1 || argv[0].a_type != A_SYM) {
    error("pack: missing or incorrect arguments to send");
    return nullptr;
  }
  t_object *to = argv[0].a_w.w_sym->s_thing;
  if (!to) return nullptr;
  if (x->slots[0].a_type == A_SYM) return typedmess(to, x->slots[0].a_w.w_sym, x->count - 1, x->slots + 1);
  return typedmess(to, _sym_list, x->count, x->slots);
}
// Appends the slots as a list message to the binbuf bound to _preset. Object, class name and
// selector come first, hence the offset of 3: two slots make five atoms.
void *pack_preset(Pack *x) {
  t_object *buf = gensym("_preset")->s_thing;
  if (!buf || !object_isvalid(buf)) return nullptr;
  std::vector<t_atom> a(3 + x->count);
  atom_setobj(&a[0], x);
  atom_setsym(&a[1], object_classname(x));
  atom_setsym(&a[2], _sym_list);
  for (int i = 0; i < x->count; i++) a[3 + i] = x->slots[i];
  binbuf_insert((t_binbuf *)buf, nullptr, (short)a.size(), a.data());
  return nullptr;
}
void pack_free(Pack *x) {
  // Starts at 1, as the left inlet has no proxy. The null tests let this run on an instance whose
  // construction stopped halfway.
  for (int i = 1; i < x->count; i++)
    if (x->proxies && x->proxies[i]) freeobject(x->proxies[i]);
  if (x->proxies) freebytes(x->proxies, (short)(x->count * sizeof(void *)));
  if (x->slots) freebytes(x->slots, (short)(x->count * sizeof(t_atom)));
}

void *pack_new(t_symbol *, long argc, t_atom *argv) {
  if (!pack_class) {
    objclass_begin("pack");
    setup(&pack_class, (method)pack_new, (method)pack_free, sizeof(Pack), nullptr, A_GIMME, 0);
    addbang((method)pack_bang);
    addint((method)pack_int);
    addfloat((method)pack_float);
    addmess((method)pack_symbol, "symbol", A_SYM, 0);
    addmess((method)pack_list, "list", A_GIMME, 0);
    addmess((method)pack_set, "set", A_GIMME, 0);
    addmess((method)pack_anything, "anything", A_GIMME, 0);
    addmess((method)pack_nth, "nth", A_LONG, 0);
    addmess((method)pack_send, "send", A_GIMME, 0);
    addmess((method)pack_preset, "preset", 0);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_end(&pack_class);
    if (!pack_class) return nullptr;
  }
  // A slot holds 8 bytes of atom value at most, and a box holds at most 256 atoms.
  t_atom two[2];
  // Without arguments the pack gets two int slots of 0. The array stands outside this block
  // because argv points into it until the slots are filled.
  if (argc <= 0) {
    atom_setlong(&two[0], 0), atom_setlong(&two[1], 0);
    argc = 2, argv = two;
  }
  if (argc > 256) argc = 256;
  auto *x = (Pack *)newobject(pack_class);
  if (!x) return nullptr;
  // The count is set first, so that freeing after a failed allocation returns the other block.
  x->count = (int16_t)argc;
  x->slots = (t_atom *)getbytes((short)(argc * sizeof(t_atom)));
  x->proxies = (void **)getbytes((short)(argc * sizeof(void *)));
  // Cleared before the failure check below, as pack_free frees whatever entry is not null.
  if (x->proxies)
    for (long i = 0; i < argc; i++) x->proxies[i] = nullptr;
  if (!x->slots || !x->proxies) {
    freeobject(x);
    return nullptr;
  }
  // Each argument sets a slot's type as well as its start value: 5 i f foo gives the int 5, an int
  // 0, a float 0 and the symbol foo.
  for (long i = 0; i < argc; i++) {
    t_atom &s = x->slots[i];
    const t_atom &a = argv[i];
    if (a.a_type == A_LONG || a.a_type == A_FLOAT) s = a;
    else if (a.a_type == A_SYM && a.a_w.w_sym == gensym("i")) atom_setlong(&s, 0);
    else if (a.a_type == A_SYM && a.a_w.w_sym == gensym("f")) atom_setfloat(&s, 0);
    else if (a.a_type == A_SYM) atom_setsym(&s, a.a_w.w_sym);
    else atom_setlong(&s, 0);
  }
  for (long i = argc - 1; i >= 1; i--) x->proxies[i] = proxy_new(x, i, &x->inlet);
  outlet_new(x, nullptr);
  return x;
}

}  // namespace

// The argument types must agree with those each constructor takes and passes to setup.
void objects_collect_init(void) {
  object_maker_addcreator(gensym("gate"), (method)gate_new, A_DEFLONG, A_DEFLONG, 0);
  object_maker_addcreator(gensym("grab"), (method)grab_new, A_DEFLONG, A_DEFSYM, 0);
  object_maker_addcreator(gensym("bangbang"), (method)bangbang_new, A_DEFLONG, 0);
  object_maker_addcreator(gensym("b"), (method)bangbang_new, A_DEFLONG, 0);
  object_maker_addcreator(gensym("bag"), (method)bag_new, A_DEFSYM, 0);
  object_maker_addcreator(gensym("pack"), (method)pack_new, A_GIMME, 0);
  object_maker_addcreator(gensym("list"), (method)pack_new, A_GIMME, 0);
}

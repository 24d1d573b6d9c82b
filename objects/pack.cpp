// The pack object (also list), values from several inlets combined into one list or message,
// and unpack, a list split over typed outlets, each keeping its part.
#include <vector>

#include "objects/objects_internal.h"

namespace {

// Each inlet owns one slot, and a slot's type is fixed at creation. Input in the left inlet stores
// and sends, while the other inlets just store, except that "nth" answers from any of them.
struct Pack {
  t_object ob;
  int16_t count;
  t_atom *slots;
  // Index 0 stays null, since the left inlet is the object's own. The block still has count
  // elements so that inlet and index agree.
  void **proxies;  // of inlets 1 .. count-1, at index 1 ..
  t_atom_long inlet;
};
t_messlist *pack_class = nullptr;

// Converts the value to the slot's type and never changes that type, so the output keeps its
// shape. A symbol slot that is given a number takes _sym_nothing.
void pack_store(t_atom *slot, const t_atom *a) {
  switch (slot->a_type) {
    case A_LONG: slot->a_w.w_long = atom_tolong(a); break;
    case A_FLOAT: slot->a_w.w_float = (t_atom_float)atom_todouble(a); break;
    default: slot->a_w.w_sym = a->a_type == A_SYM ? a->a_w.w_sym : _sym_nothing; break;
  }
}
// Tells which inlet the current message came through. The handlers check the result against count
// before using it as a slot index.
int32_t pack_in(Pack *x) { return (int32_t)proxy_getinlet(&x->ob); }

// A symbol in the first slot becomes the selector with the remaining slots as arguments: foo 1 2
// goes out as the message foo with two atoms. Otherwise all the slots go out as a list.
void *pack_output(Pack *x) {
  t_outlet *o = x->ob.o_outlet;
  if (x->slots[0].a_type == A_SYM) return outlet_anything(o, x->slots[0].a_w.w_sym, x->count - 1, x->slots + 1);
  return outlet_list(o, _sym_list, x->count, x->slots);
}
void *pack_bang(Pack *x) { return pack_in(x) == 0 ? pack_output(x) : nullptr; }
// The shared path of ints, floats and symbols: find the inlet, store with conversion, and send
// only if it was the left one.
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
// Fills slots from k onwards and stops at the last one. With three slots, 7 8 9 from k = 1 stores
// 7 and 8 and drops 9. A k equal to count stores nothing.
void pack_fill(Pack *x, int32_t k, long argc, t_atom *argv) {
  for (long i = 0; i < argc && k + i < x->count; i++) pack_store(&x->slots[k + i], &argv[i]);
}
void *pack_list(Pack *x, t_symbol *, long argc, t_atom *argv) {
  const int32_t k = pack_in(x);
  if (k < 0 || k >= x->count) return nullptr;
  pack_fill(x, k, argc, argv);
  return k == 0 ? pack_output(x) : nullptr;
}
// As pack_list, but silent even in the left inlet.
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
  // The selector took slot k, so the arguments start one further on. In the last inlet that is
  // past the end and they are all dropped.
  pack_fill(x, k + 1, argc, argv);
  return k == 0 ? pack_output(x) : nullptr;
}
// Counts from 1, so n = 1 reads slots[0]. It sends one slot in its own type and leaves the slots
// unchanged; a number out of range does nothing.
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
  // The same choice as in pack_output, but addressed to the object bound to the name and not to
  // the outlet.
  if (x->slots[0].a_type == A_SYM) return typedmess(to, x->slots[0].a_w.w_sym, x->count - 1, x->slots + 1);
  return typedmess(to, _sym_list, x->count, x->slots);
}
void *pack_preset(Pack *x) {
  t_object *buf = gensym("_preset")->s_thing;
  if (!buf || !object_isvalid(buf)) return nullptr;
  // Three leading atoms name the object, its class and the message "list"; the slots follow. Two
  // slots make five atoms, which on recall form a list that restores them.
  std::vector<t_atom> a(3 + x->count);
  atom_setobj(&a[0], x);
  atom_setsym(&a[1], object_classname(x));
  atom_setsym(&a[2], _sym_list);
  for (int i = 0; i < x->count; i++) a[3 + i] = x->slots[i];
  binbuf_insert((t_binbuf *)buf, nullptr, (short)a.size(), a.data());
  return nullptr;
}
void pack_free(Pack *x) {
  // Also runs on a half-built object: either block may be null, and proxies not yet made are null.
  // The sizes are computed from count just as they were allocated.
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
  if (argc <= 0) {
    atom_setlong(&two[0], 0), atom_setlong(&two[1], 0);
    argc = 2, argv = two;
  }
  // Keeps both block sizes within the short that getbytes is given, and count within its int16_t.
  if (argc > 256) argc = 256;
  auto *x = (Pack *)newobject(pack_class);
  if (!x) return nullptr;
  // The count is set first, so that freeing after a failed allocation returns the other block.
  x->count = (int16_t)argc;
  x->slots = (t_atom *)getbytes((short)(argc * sizeof(t_atom)));
  x->proxies = (void **)getbytes((short)(argc * sizeof(void *)));
  if (x->proxies)
    for (long i = 0; i < argc; i++) x->proxies[i] = nullptr;
  if (!x->slots || !x->proxies) {
    freeobject(x);
    return nullptr;
  }
  // Each argument sets its slot's type and first value. "i" and "f" give a zero of that type,
  // another symbol makes a symbol slot, and other atoms become the int 0.
  for (long i = 0; i < argc; i++) {
    t_atom &s = x->slots[i];
    const t_atom &a = argv[i];
    if (a.a_type == A_LONG || a.a_type == A_FLOAT) s = a;
    else if (a.a_type == A_SYM && a.a_w.w_sym == gensym("i")) atom_setlong(&s, 0);
    else if (a.a_type == A_SYM && a.a_w.w_sym == gensym("f")) atom_setfloat(&s, 0);
    else if (a.a_type == A_SYM) atom_setsym(&s, a.a_w.w_sym);
    else atom_setlong(&s, 0);
  }
  // Inlets are made right to left, and the leftmost needs no proxy. All proxies share the one
  // inlet field to report which of them a message came through.
  for (long i = argc - 1; i >= 1; i--) x->proxies[i] = proxy_new(x, i, &x->inlet);
  outlet_new(x, nullptr);
  return x;
}


// One outlet with its fixed kind and the last value it was given. The value stays in the form it
// arrived in and is converted when sent.
struct UnpackEntry {
  t_atom last;
  int16_t kind;  // 1 int, 2 float, 3 symbol
  t_outlet *out;
};
struct Unpack {
  t_object ob;
  int16_t count;
  UnpackEntry *entries;
};
t_messlist *unpack_class = nullptr;

// An int or float outlet converts whatever it holds. A symbol outlet sends only a symbol, so a
// number stored there produces no output.
void unpack_fire(const UnpackEntry &e) {
  switch (e.kind) {
    case 1: outlet_int(e.out, atom_tolong(&e.last)); break;
    case 2: outlet_float(e.out, atom_todouble(&e.last)); break;
    default:
      if (e.last.a_type == A_SYM) outlet_anything(e.out, e.last.a_w.w_sym, 0, nullptr);
      break;
  }
}
void *unpack_list(Unpack *x, t_symbol *, long argc, t_atom *argv) {
  // Limits the work to the shorter of list and outlets. An empty list gives 0, and neither loop
  // runs.
  const long n = argc < x->count ? argc : x->count;
  for (long i = 0; i < n; i++) x->entries[i].last = argv[i];
  for (long i = n - 1; i >= 0; i--) unpack_fire(x->entries[i]);
  return nullptr;
}
void *unpack_anything(Unpack *x, t_symbol *s, long argc, t_atom *argv) {
  // One outlet is reserved for the selector, so at most count - 1 arguments fit. With a single
  // outlet this is 0 and just the selector is sent.
  const long n = argc < x->count - 1 ? argc : x->count - 1;
  for (long i = 0; i < n; i++) x->entries[i + 1].last = argv[i];
  for (long i = n; i >= 1; i--) unpack_fire(x->entries[i]);
  // The selector goes in after the arguments have been sent, which keeps the right to left order
  // with the first outlet last.
  atom_setsym(&x->entries[0].last, s);
  unpack_fire(x->entries[0]);
  return nullptr;
}
void *unpack_int(Unpack *x, t_atom_long n) {
  t_atom a;
  atom_setlong(&a, n);
  return unpack_list(x, _sym_list, 1, &a);
}
void *unpack_float(Unpack *x, double f) {
  t_atom a;
  atom_setfloat(&a, f);
  return unpack_list(x, _sym_list, 1, &a);
}
void *unpack_bang(Unpack *x) {
  for (int i = x->count - 1; i >= 0; i--) unpack_fire(x->entries[i]);
  return nullptr;
}
void unpack_free(Unpack *x) {
  if (x->entries) freebytes(x->entries, (short)(x->count * sizeof(UnpackEntry)));
}

void *unpack_new(t_symbol *, long argc, t_atom *argv) {
  if (!unpack_class) {
    objclass_begin("unpack");
    setup(&unpack_class, (method)unpack_new, (method)unpack_free, sizeof(Unpack), nullptr, A_GIMME, 0);
    addint((method)unpack_int);
    addfloat((method)unpack_float);
    addbang((method)unpack_bang);
    addmess((method)unpack_list, "list", A_GIMME, 0);
    addmess((method)unpack_anything, "anything", A_GIMME, 0);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_end(&unpack_class);
    if (!unpack_class) return nullptr;
  }
  t_atom two[2];
  // Without arguments the object gets two int outlets, both starting at 0.
  if (argc <= 0) atom_setlong(&two[0], 0), atom_setlong(&two[1], 0), argc = 2, argv = two;
  if (argc > 256) argc = 256;
  auto *x = (Unpack *)newobject(unpack_class);
  if (!x) return nullptr;
  x->entries = (UnpackEntry *)getbytes((short)(argc * sizeof(UnpackEntry)));
  if (!x->entries) return freeobject(x), nullptr;
  x->count = (int16_t)argc;
  for (long i = argc - 1; i >= 0; i--) {
    UnpackEntry &e = x->entries[i];
    const t_atom &a = argv[i];
    const char *type = nullptr;
    // The argument is the starting value, so a bang before any input sends it. For "i" and "f" the
    // letter is replaced below by a zero, while another symbol stays and is sent as itself.
    e.last = a;
    if (a.a_type == A_LONG) e.kind = 1, type = "int";
    else if (a.a_type == A_FLOAT) e.kind = 2, type = "float";
    else if (a.a_type == A_SYM && a.a_w.w_sym == gensym("i")) e.kind = 1, type = "int", atom_setlong(&e.last, 0);
    else if (a.a_type == A_SYM && a.a_w.w_sym == gensym("f")) e.kind = 2, type = "float", atom_setfloat(&e.last, 0);
    else e.kind = 3;
    e.out = (t_outlet *)outlet_new(x, type);
  }
  return x;
}

}  // namespace

// Both names make the same class, and the maker doesn't look at which one was used.
void objects_pack_init(void) {
  object_maker_addcreator(gensym("pack"), (method)pack_new, A_GIMME, 0);
  object_maker_addcreator(gensym("list"), (method)pack_new, A_GIMME, 0);
}

void objects_unpack_init(void) { object_maker_addcreator(gensym("unpack"), (method)unpack_new, A_GIMME, 0); }

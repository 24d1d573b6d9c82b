// Ordering, splitting and storing objects: trigger sends one input to several outlets right
// to left, each converting it to its kind; unpack splits a list over typed outlets and keeps
// the parts; swap and fswap send their two inputs crosswise; float keeps one float.
#include "objects/objects_internal.h"

namespace {

// ---- trigger -------------------------------------------------------------------------------

enum TriggerKind : int16_t {
  // Bang, long, float and symbol entries send a fixed message whatever comes in. The int, float,
  // list and message conversions reshape the input, and T_PASS lets the input's own type choose
  // the outlet call.
  T_BANG = -1, T_PASS = 0, T_LONG = 1, T_FLOAT = 2, T_SYMBOL = 3, T_INT = 5, T_TOFLOAT = 6, T_MESSAGE = 7, T_LIST = 8
};
// One outlet of a trigger. The entry must stay at a fixed address once its outlet is made, because
// a bang entry's outlet is given a pointer to the cord field and writes to it.
struct TriggerEntry {
  outletmirror cord;  // a bang entry's outlet's one cord, for the bang path
  int16_t kind;
  // A copy of the creation argument. It is set for the other kinds too, but trigger_constant reads
  // it just for long, float and symbol.
  t_atom value;  // of the constant kinds
  t_outlet *out;
};
// The entries stand in argument order, left to right, so the handlers walk from count - 1 down to
// 0 to send right to left.
struct Trigger {
  t_object ob;
  int16_t count;
  TriggerEntry *entries;
};
t_messlist *trigger_class = nullptr;

// Sends the constant of a constant entry; false for the other kinds.
bool trigger_constant(const TriggerEntry &e) {
  switch (e.kind) {
    case T_LONG: outlet_int(e.out, e.value.a_w.w_long); return true;
    case T_FLOAT: outlet_float(e.out, e.value.a_w.w_float); return true;
    case T_SYMBOL: outlet_anything(e.out, e.value.a_w.w_sym, 0, nullptr); return true;
    case T_BANG: outlet_bang(e.out); return true;
    default: return false;
  }
}

// Each entry first gets the chance to send its constant, and only the converting kinds reach the
// switch. For "t b i 7" an input of 3 sends 7 from the right outlet, then 3, then a bang from the
// left.
void *trigger_int(Trigger *x, t_atom_long n) {
  t_atom a;
  atom_setlong(&a, n);
  for (int i = x->count - 1; i >= 0; i--) {
    const TriggerEntry &e = x->entries[i];
    if (trigger_constant(e)) continue;
    switch (e.kind) {
      case T_INT: case T_PASS: outlet_int(e.out, n); break;
      // The number is narrowed to 32 bits before it becomes a float, so 4294967297 goes out as
      // 1.0, while T_INT and T_PASS hand the full n to outlet_int.
      case T_TOFLOAT: outlet_float(e.out, (double)(int32_t)n); break;
      case T_LIST: outlet_list(e.out, _sym_list, 1, &a); break;
      case T_MESSAGE: outlet_anything(e.out, _sym_nothing, 0, nullptr); break;
    }
  }
  return nullptr;
}
// Mirrors trigger_int with the types turned round: T_PASS now joins the float case, and the int
// entry is the one that converts, through f2i.
void *trigger_float(Trigger *x, double f) {
  t_atom a;
  atom_setfloat(&a, f);
  for (int i = x->count - 1; i >= 0; i--) {
    const TriggerEntry &e = x->entries[i];
    if (trigger_constant(e)) continue;
    switch (e.kind) {
      case T_INT: outlet_int(e.out, f2i(f)); break;
      case T_TOFLOAT: case T_PASS: outlet_float(e.out, f); break;
      case T_LIST: outlet_list(e.out, _sym_list, 1, &a); break;
      case T_MESSAGE: outlet_anything(e.out, _sym_nothing, 0, nullptr); break;
    }
  }
  return nullptr;
}
void *trigger_list(Trigger *x, t_symbol *s, long argc, t_atom *argv) {
  // An empty list sends nothing at all, not even the constants and bangs. This also guarantees
  // that argv[0] exists for the conversions below.
  if (argc <= 0) return nullptr;
  for (int i = x->count - 1; i >= 0; i--) {
    const TriggerEntry &e = x->entries[i];
    if (trigger_constant(e)) continue;
    const t_atom &first = argv[0];
    switch (e.kind) {
      // Int and float entries take just the first element: the list 4 5 6 gives 4 from an int
      // entry and 4.0 from a float one, and the rest is dropped.
      case T_INT: outlet_int(e.out, atom_tolong(&first)); break;
      case T_TOFLOAT: outlet_float(e.out, atom_todouble(&first)); break;
      case T_LIST: outlet_list(e.out, s, (short)argc, argv); break;
      case T_MESSAGE: outlet_anything(e.out, _sym_nothing, (short)argc, argv); break;
      // A pass entry is decided by the first element. The list 4 5 sends the int 4 alone, while a
      // list that starts with a symbol goes out with all its atoms.
      case T_PASS:
        if (first.a_type == A_LONG) outlet_int(e.out, first.a_w.w_long);
        else if (first.a_type == A_FLOAT) outlet_float(e.out, first.a_w.w_float);
        else outlet_anything(e.out, _sym_nothing, (short)argc, argv);
        break;
    }
  }
  return nullptr;
}
// A message has no number to convert, so int and float entries send 0. Pass, list and message
// entries forward selector and arguments unchanged: "foo 1 2" leaves as "foo 1 2".
void *trigger_anything(Trigger *x, t_symbol *s, long argc, t_atom *argv) {
  for (int i = x->count - 1; i >= 0; i--) {
    const TriggerEntry &e = x->entries[i];
    if (trigger_constant(e)) continue;
    switch (e.kind) {
      case T_INT: outlet_int(e.out, 0); break;
      case T_TOFLOAT: outlet_float(e.out, 0); break;
      default: outlet_anything(e.out, s, (short)argc, argv); break;
    }
  }
  return nullptr;
}
// An entry of a bang that is not itself a bang, as trigger_anything sends it.
__attribute__((noinline)) void trigger_bangentry(const TriggerEntry &e) {
  // Int and float come first because they send 0 here. What remains is either a constant, which
  // trigger_constant sends, or a pass, list or message entry, which gets the bang as a selector
  // without arguments.
  switch (e.kind) {
    case T_INT: outlet_int(e.out, 0); break;
    case T_TOFLOAT: outlet_float(e.out, 0); break;
    default:
      if (!trigger_constant(e)) outlet_anything(e.out, _sym_bang, 0, nullptr);
      break;
  }
}
// One entry of a bang: a bang entry whose outlet has one cord calls its receiver straight
// from the entry's copy of the cord; every other entry goes the general way.
inline void trigger_bangone(const TriggerEntry *e) {
  typedef void *(*fn_0)(void *);
  // The cord is filled in by the outlet and just for bang entries. Other entries keep it zeroed
  // from creation, so both fn and idle are false and they fall through to trigger_bangentry. An
  // idle cord sends nothing.
  if (method m = e->cord.fn) [[likely]] {
    // A refused entry returns without the matching delivery_leave. Once delivery_enter succeeds,
    // delivery_leave has to follow the receiver's call to keep the two paired.
    if (!delivery_enter()) [[unlikely]]
      return;
    ((fn_0)m)(e->cord.receiver);
    delivery_leave();
  } else if (!e->cord.idle) {
    if (e->kind == T_BANG) outlet_bang_inline(e->out);
    else trigger_bangentry(*e);
  }
}
// As trigger_anything with bang, with the bang entries' delivery inlined: chains of "t b b"
// are the commonest ordering in patches. Up to four entries run as straight code, each with
// its own call site, which the branch predictors follow far better than a loop's one site.
void *trigger_bang(Trigger *x) {
  const TriggerEntry *e = x->entries;
  switch (x->count) {
    // The cases fall through from the rightmost entry to the first, so a count of 3 runs e + 2, e
    // + 1, e, the same order as the loops of the other handlers.
    case 4: trigger_bangone(e + 3); [[fallthrough]];
    case 3: trigger_bangone(e + 2); [[fallthrough]];
    case 2: trigger_bangone(e + 1); [[fallthrough]];
    case 1: trigger_bangone(e); [[fallthrough]];
    case 0: break;
    default:
      // Starts one past the end and steps down before each use, so five entries run as 4, 3, 2, 1,
      // 0.
      for (const TriggerEntry *last = e + x->count; last-- != e;) trigger_bangone(last);
      break;
  }
  return nullptr;
}
void trigger_free(Trigger *x) {
  // Without entries no outlet was made either: trigger_new frees the object in this state when the
  // entry block can't be allocated.
  if (!x->entries) return;
  // The outlets outlive this call (they are freed after it) and must not write to the entries.
  for (int i = 0; i < x->count; i++) outlet_setmirror(x->entries[i].out, nullptr);
  freebytes(x->entries, (short)(x->count * sizeof(TriggerEntry)));
}

// Builds the class on the first call, then an instance in two passes: the first classifies the
// arguments into entries, the second makes the outlets from last to first. They are separate
// because arguments are read forwards and outlets are made backwards.
void *trigger_new(t_symbol *, long argc, t_atom *argv) {
  if (!trigger_class) {
    objclass_begin("trigger");
    setup(&trigger_class, (method)trigger_new, (method)trigger_free, sizeof(Trigger), nullptr, A_GIMME, 0);
    addint((method)trigger_int);
    addfloat((method)trigger_float);
    addbang((method)trigger_bang);
    addmess((method)trigger_list, "list", A_GIMME, 0);
    addmess((method)trigger_anything, "anything", A_GIMME, 0);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_end(&trigger_class);
    if (!trigger_class) return nullptr;
  }
  // Backs the default of two int entries. It is declared at function level because argv points
  // into it until the end, and comparing argv with it later tells defaults from typed arguments.
  t_atom two[2];
  if (argc <= 0) atom_setsym(&two[0], gensym("i")), atom_setsym(&two[1], gensym("i")), argc = 2, argv = two;
  // Bounds the types array below and keeps the byte count passed to getbytes small.
  if (argc > 256) argc = 256;
  auto *x = (Trigger *)newobject(trigger_class);
  if (!x) return nullptr;
  x->entries = (TriggerEntry *)getbytes((short)(argc * sizeof(TriggerEntry)));
  if (!x->entries) return freeobject(x), nullptr;
  // Entries in argument order; outlets made right to left.
  int16_t n = 0;
  // Outlet type names, indexed by entry and not by argument, since an argument that is neither
  // number nor symbol is skipped and takes no entry. The second pass needs them.
  const char *types[256];
  for (long i = 0; i < argc; i++) {
    const t_atom &a = argv[i];
    // The cord starts zeroed, and the kind starts as pass with no outlet until the second pass.
    TriggerEntry e{{}, T_PASS, a, nullptr};
    const char *type = nullptr;
    if (a.a_type == A_LONG) e.kind = T_LONG, type = "int";
    else if (a.a_type == A_FLOAT) e.kind = T_FLOAT, type = "float";
    else if (a.a_type != A_SYM) continue;
    else if (atom_isplaceholder(&a)) e.kind = T_PASS;
    else {
      // Only an exact single letter is a conversion. "b" makes a bang entry, while "bang" or "foo"
      // becomes a symbol constant whose name also serves as the outlet's type.
      const char *name = a.a_w.w_sym->s_name;
      const bool one = name[0] && !name[1];
      if (one && name[0] == 'b') e.kind = T_BANG, type = "bang";
      else if (one && name[0] == 'i') e.kind = T_INT, type = argv == two ? nullptr : "int";
      else if (one && name[0] == 'f') e.kind = T_TOFLOAT, type = "float";
      else if (one && name[0] == 'l') e.kind = T_LIST;
      else if (one && name[0] == 's') e.kind = T_MESSAGE;
      else e.kind = T_SYMBOL, type = name;
    }
    types[n] = type;
    x->entries[n++] = e;
  }
  x->count = n;
  // The rightmost outlet is made first. An entry's mirror is connected as soon as its outlet
  // exists, and by now the entry sits in its final place in the block.
  for (int i = n - 1; i >= 0; i--) {
    TriggerEntry &e = x->entries[i];
    e.out = (t_outlet *)outlet_new(x, types[i]);
    if (e.kind == T_BANG) outlet_setmirror(e.out, &e.cord);
  }
  return x;
}

// ---- unpack --------------------------------------------------------------------------------

struct UnpackEntry {
  // The latest value as received, not converted to the entry's kind. The conversion happens at
  // each send, so an int outlet that got 2.5 still holds 2.5 here.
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

// Sends one kept value in its outlet's type. A symbol outlet stays silent while it holds a number,
// although the number has been stored.
void unpack_fire(const UnpackEntry &e) {
  switch (e.kind) {
    case 1: outlet_int(e.out, atom_tolong(&e.last)); break;
    case 2: outlet_float(e.out, atom_todouble(&e.last)); break;
    default:
      if (e.last.a_type == A_SYM) outlet_anything(e.out, e.last.a_w.w_sym, 0, nullptr);
      break;
  }
}
// Stores all the parts before sending any, so a bang that comes back in during the output finds
// the whole new list. Elements beyond the outlets are dropped, and a short list leaves the later
// outlets silent with their old values.
void *unpack_list(Unpack *x, t_symbol *, long argc, t_atom *argv) {
  const long n = argc < x->count ? argc : x->count;
  for (long i = 0; i < n; i++) x->entries[i].last = argv[i];
  for (long i = n - 1; i >= 0; i--) unpack_fire(x->entries[i]);
  return nullptr;
}
// The selector counts as the first part and the arguments follow from entry 1. With three outlets
// "foo 1 2" sends 2, then 1, then foo.
void *unpack_anything(Unpack *x, t_symbol *s, long argc, t_atom *argv) {
  const long n = argc < x->count - 1 ? argc : x->count - 1;
  for (long i = 0; i < n; i++) x->entries[i + 1].last = argv[i];
  for (long i = n; i >= 1; i--) unpack_fire(x->entries[i]);
  atom_setsym(&x->entries[0].last, s);
  unpack_fire(x->entries[0]);
  return nullptr;
}
// A single number is a list of one, so just the left outlet fires and the others keep what they
// hold.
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
// Resends every kept value, right to left. Before any input these are the creation arguments.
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
  if (argc <= 0) atom_setlong(&two[0], 0), atom_setlong(&two[1], 0), argc = 2, argv = two;
  if (argc > 256) argc = 256;
  auto *x = (Unpack *)newobject(unpack_class);
  if (!x) return nullptr;
  x->entries = (UnpackEntry *)getbytes((short)(argc * sizeof(UnpackEntry)));
  if (!x->entries) return freeobject(x), nullptr;
  x->count = (int16_t)argc;
  // Made from the last argument back, as outlets are created right to left. The argument fixes the
  // outlet's kind for good and also supplies its first value.
  for (long i = argc - 1; i >= 0; i--) {
    UnpackEntry &e = x->entries[i];
    const t_atom &a = argv[i];
    const char *type = nullptr;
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

// ---- swap and fswap ------------------------------------------------------------------------

struct Swap {
  t_object ob;
  t_atom_float leftf;
  int32_t left;
  t_atom right;
  t_outlet *rightout;
  char fswap;
};
t_messlist *swap_class = nullptr;

// The left value leaves by the right outlet first, then the right value by the left outlet. With 5
// stored on the right, an int 3 sends 3 from the right outlet and then 5 from the left.
void *swap_bang(Swap *x) {
  if (x->fswap) outlet_float(x->rightout, x->leftf);
  else outlet_int(x->rightout, x->left);
  if (x->right.a_type == A_FLOAT) return outlet_float(x->ob.o_outlet, x->right.a_w.w_float);
  return outlet_int(x->ob.o_outlet, x->right.a_w.w_long);
}
// Both number handlers store into the field that swap_bang will read, and an int is cut to 32 bits
// on the way, even for fswap.
void *swap_int(Swap *x, t_atom_long n) {
  if (x->fswap) x->leftf = (t_atom_float)(int32_t)n;
  else x->left = (int32_t)n;
  return swap_bang(x);
}
void *swap_float(Swap *x, double f) {
  if (x->fswap) x->leftf = (t_atom_float)f;
  else x->left = f2i(f);
  return swap_bang(x);
}
// The right inlet stores without output. The value also brings its type, so a float arriving here
// makes swap_bang send a float from the left outlet.
void *swap_in1(Swap *x, t_atom_long n) { return atom_setlong(&x->right, n), nullptr; }
void *swap_ft1(Swap *x, double f) { return atom_setfloat(&x->right, f), nullptr; }

void *swap_new(t_symbol *s, long argc, t_atom *argv) {
  if (!swap_class) {
    objclass_begin("swap");
    setup(&swap_class, (method)swap_new, nullptr, sizeof(Swap), nullptr, A_GIMME, 0);
    addint((method)swap_int);
    addfloat((method)swap_float);
    addbang((method)swap_bang);
    addinx((method)swap_in1, 1);
    addftx((method)swap_ft1, 1);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_end(&swap_class);
    if (!swap_class) return nullptr;
  }
  if (argc > 1) post_warning("swap: too many arguments");
  auto *x = (Swap *)newobject(swap_class);
  if (!x) return nullptr;
  // One class serves both names, and the creation name alone selects the float field for the left
  // value.
  x->fswap = s == gensym("fswap");
  const bool is_float = argc > 0 && argv[0].a_type == A_FLOAT;
  if (is_float) x->right = argv[0];
  else atom_setlong(&x->right, argc > 0 && argv[0].a_type == A_LONG ? argv[0].a_w.w_long : 0);
  if (is_float) floatin(x, 1);
  else intin(x, 1);
  // The right outlet is made first and kept in the object. The left one, made last, is the one
  // that ob.o_outlet leads to, as swap_bang relies on.
  x->rightout = (t_outlet *)outlet_new(x, is_float ? "float" : "int");
  outlet_new(x, is_float ? "float" : "int");
  return x;
}

// ---- float ---------------------------------------------------------------------------------

struct Float {
  t_object ob;
  double value;
};
t_messlist *float_class = nullptr;

void *float_bang(Float *x) { return outlet_float(x->ob.o_outlet, x->value); }
// An int is cut to 32 bits before it is stored, so 4294967297 becomes 1.0.
void *float_int(Float *x, t_atom_long n) { return x->value = (double)(int32_t)n, float_bang(x); }
void *float_float(Float *x, double f) { return x->value = f, float_bang(x); }
// Stores without output, for both the right inlet and the "set" message.
void *float_set(Float *x, double f) { return x->value = f, nullptr; }
void *float_send(Float *x, t_symbol *, long argc, t_atom *argv) {
  if (argc < 1 || argv[0].a_type != A_SYM) {
    error("float: missing or incorrect arguments to send");
    return nullptr;
  }
  // A number after the receiver's name is stored before the receiver is looked up, so it is kept
  // even when the name has nothing bound to it.
  if (argc > 1 && (argv[1].a_type == A_LONG || argv[1].a_type == A_FLOAT)) x->value = atom_todouble(&argv[1]);
  t_object *to = argv[0].a_w.w_sym->s_thing;
  if (!to) return nullptr;
  t_atom a;
  atom_setfloat(&a, x->value);
  return typedmess(to, _sym_float, 1, &a);
}

void *float_new(double f) {
  if (!float_class) {
    objclass_begin("float");
    setup(&float_class, (method)float_new, nullptr, sizeof(Float), nullptr, A_DEFFLOAT, 0);
    addbang((method)float_bang);
    addint((method)float_int);
    addfloat((method)float_float);
    addftx((method)float_set, 1);
    addmess((method)float_set, "set", A_FLOAT, 0);
    addmess((method)float_send, "send", A_GIMME, 0);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_end(&float_class);
    if (!float_class) return nullptr;
  }
  auto *x = (Float *)newobject(float_class);
  if (!x) return nullptr;
  x->value = f;
  floatin(x, 1);
  outlet_new(x, "float");
  return x;
}

}  // namespace

// Registers the makers under their names. Short names share the maker of the long one, and the
// classes themselves are built when a first object is made.
void objects_order_init(void) {
  object_maker_addcreator(gensym("trigger"), (method)trigger_new, A_GIMME, 0);
  object_maker_addcreator(gensym("t"), (method)trigger_new, A_GIMME, 0);
  object_maker_addcreator(gensym("unpack"), (method)unpack_new, A_GIMME, 0);
  object_maker_addcreator(gensym("swap"), (method)swap_new, A_GIMME, 0);
  object_maker_addcreator(gensym("fswap"), (method)swap_new, A_GIMME, 0);
  object_maker_addcreator(gensym("float"), (method)float_new, A_DEFFLOAT, 0);
  object_maker_addcreator(gensym("f"), (method)float_new, A_DEFFLOAT, 0);
}

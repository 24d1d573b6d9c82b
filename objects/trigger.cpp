// The trigger object (also t): one input sent to several outlets right to left, each entry
// converting it to its kind.
#include "objects/objects_internal.h"

namespace {

enum TriggerKind : int16_t {
  T_BANG = -1, T_PASS = 0, T_LONG = 1, T_FLOAT = 2, T_SYMBOL = 3, T_INT = 5, T_TOFLOAT = 6, T_MESSAGE = 7, T_LIST = 8
};
struct TriggerEntry {
  outletmirror cord;  // a bang entry's outlet's one cord, for the bang path
  int16_t kind;
  t_atom value;  // of the constant kinds
  t_outlet *out;
};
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

void *trigger_int(Trigger *x, t_atom_long n) {
  t_atom a;
  atom_setlong(&a, n);
  for (int i = x->count - 1; i >= 0; i--) {
    const TriggerEntry &e = x->entries[i];
    if (trigger_constant(e)) continue;
    switch (e.kind) {
      case T_INT: case T_PASS: outlet_int(e.out, n); break;
      case T_TOFLOAT: outlet_float(e.out, (double)(int32_t)n); break;
      case T_LIST: outlet_list(e.out, _sym_list, 1, &a); break;
      case T_MESSAGE: outlet_anything(e.out, _sym_nothing, 0, nullptr); break;
    }
  }
  return nullptr;
}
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
  if (argc <= 0) return nullptr;
  for (int i = x->count - 1; i >= 0; i--) {
    const TriggerEntry &e = x->entries[i];
    if (trigger_constant(e)) continue;
    const t_atom &first = argv[0];
    switch (e.kind) {
      case T_INT: outlet_int(e.out, atom_tolong(&first)); break;
      case T_TOFLOAT: outlet_float(e.out, atom_todouble(&first)); break;
      case T_LIST: outlet_list(e.out, s, (short)argc, argv); break;
      case T_MESSAGE: outlet_anything(e.out, _sym_nothing, (short)argc, argv); break;
      case T_PASS:
        if (first.a_type == A_LONG) outlet_int(e.out, first.a_w.w_long);
        else if (first.a_type == A_FLOAT) outlet_float(e.out, first.a_w.w_float);
        else outlet_anything(e.out, _sym_nothing, (short)argc, argv);
        break;
    }
  }
  return nullptr;
}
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
  if (method m = e->cord.fn) [[likely]] {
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
    case 4: trigger_bangone(e + 3); [[fallthrough]];
    case 3: trigger_bangone(e + 2); [[fallthrough]];
    case 2: trigger_bangone(e + 1); [[fallthrough]];
    case 1: trigger_bangone(e); [[fallthrough]];
    case 0: break;
    default:
      for (const TriggerEntry *last = e + x->count; last-- != e;) trigger_bangone(last);
      break;
  }
  return nullptr;
}
void trigger_free(Trigger *x) {
  if (!x->entries) return;
  // The outlets outlive this call (they are freed after it) and must not write to the entries.
  for (int i = 0; i < x->count; i++) outlet_setmirror(x->entries[i].out, nullptr);
  freebytes(x->entries, (short)(x->count * sizeof(TriggerEntry)));
}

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
  t_atom two[2];
  if (argc <= 0) atom_setsym(&two[0], gensym("i")), atom_setsym(&two[1], gensym("i")), argc = 2, argv = two;
  if (argc > 256) argc = 256;
  auto *x = (Trigger *)newobject(trigger_class);
  if (!x) return nullptr;
  x->entries = (TriggerEntry *)getbytes((short)(argc * sizeof(TriggerEntry)));
  if (!x->entries) return freeobject(x), nullptr;
  // Entries in argument order; outlets made right to left.
  int16_t n = 0;
  const char *types[256];
  for (long i = 0; i < argc; i++) {
    const t_atom &a = argv[i];
    TriggerEntry e{{}, T_PASS, a, nullptr};
    const char *type = nullptr;
    if (a.a_type == A_LONG) e.kind = T_LONG, type = "int";
    else if (a.a_type == A_FLOAT) e.kind = T_FLOAT, type = "float";
    else if (a.a_type != A_SYM) continue;
    else if (atom_isplaceholder(&a)) e.kind = T_PASS;
    else {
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
  for (int i = n - 1; i >= 0; i--) {
    TriggerEntry &e = x->entries[i];
    e.out = (t_outlet *)outlet_new(x, types[i]);
    if (e.kind == T_BANG) outlet_setmirror(e.out, &e.cord);
  }
  return x;
}

}  // namespace

void objects_trigger_init(void) {
  object_maker_addcreator(gensym("trigger"), (method)trigger_new, A_GIMME, 0);
  object_maker_addcreator(gensym("t"), (method)trigger_new, A_GIMME, 0);
}

// The expr box and the compiled-expression record behind expr_new and expr_eval: typed inlets
// per variable, one outlet for the int or float result.
#include <cstdio>
#include <cstring>
#include <string>

#include "kel/kel_expr.h"
#include "objects/expr_internal.h"

namespace {

// Turns text into a compiled expression and runs it, either as a box in a patch or as a record
// driven by direct calls. Both routes pass through expr_make, which builds the class on first use
// and has ex_compile translate the text. In a box, messages write values into the slots of
// prog->vars, and those to the left inlet, except set, go on to expr_bang, which evaluates and
// sends the result. expr_eval instead fills the slots from its argument list and hands the result
// back as an atom. The compile sets the slot types that decide which values are accepted, so it
// must come before a store.
struct Expr {
  t_object ob;
  t_outlet *out;   // null for records made by expr_new
  ex_prog *prog;   // owned
};

t_messlist *expr_class = nullptr;

// The atoms joined into one text of at most 255 characters.
std::string argstostr(short argc, const t_atom *argv) {
  // Each atom ends in a space, so neighbours cannot fuse into one token: $i1, + and the int 3 give
  // "$i1 + 3 ". Floats go through %f, which writes no exponent; get_number would refuse one.
  std::string s;
  char buf[64];
  for (short k = 0; k < argc; k++) {
    const t_atom &a = argv[k];
    switch (a.a_type) {
      case A_LONG: case A_DEFLONG: std::snprintf(buf, sizeof buf, "%d ", (int)a.a_w.w_long); s += buf; break;
      case A_FLOAT: case A_DEFFLOAT: std::snprintf(buf, sizeof buf, "%f ", (double)a.a_w.w_float); s += buf; break;
      case A_SYM: s += a.a_w.w_sym->s_name; s += ' '; break;
      case A_SEMI: s += "; "; break;
      case A_COMMA: s += ", "; break;
      case A_DOLLAR: s += "$ "; break;
      case A_NOTHING: case A_DEFSYM: break;
      default: post("argstostr: wrong type %d", (int)a.a_type); break;
    }
    // Tested after each atom, so the atoms that remain are dropped; the shortened text is still
    // returned and compiled.
    if (s.size() > 255) {
      error("expr: args truncated");
      s.resize(255);
      break;
    }
  }
  return s;
}

// A failed run sends nothing, and a result that is neither int nor float is reported instead of
// sent.
void *expr_bang(Expr *x) {
  if (!ex_run(x->prog)) return nullptr;
  const ex_ex &r = x->prog->result;
  if (r.type == ET_INT) return outlet_int(x->out, r.v.i);
  if (r.type == ET_FLT) return outlet_float(x->out, r.v.f);
  error("expr_bang: unrecognized result %d", (int)r.type);
  return nullptr;
}

// n counts from 0 and must stay below 9: $i3 lives in slot 2.
ex_ex &slot(Expr *x, int n) { return x->prog->vars[n]; }

// The slot's type decides the stored form, so 7 becomes 7.0 in a float slot. A slot that is unused
// or names a table is left alone without an error.
void store_int(ex_ex &s, int32_t n) {
  if (s.type == ET_II) s.v.i = n;
  else if (s.type == ET_FI) s.v.f = (float)n;
}
void store_float(ex_ex &s, double f) {
  if (s.type == ET_FI) s.v.f = (float)f;
  else if (s.type == ET_II) s.v.i = f2i(f);
}
// The first atom into a symbol slot; n is the inlet number reported when it is no symbol.
void store_sym(ex_ex &s, short argc, const t_atom *argv, int n) {
  // On an empty list or a wrong atom the slot keeps the symbol it had.
  if (argc > 0 && argv[0].a_type == A_SYM) s.v.s = argv[0].a_w.w_sym;
  else error("expr: list: inlet %d expects a symbol", n);
}

// Evaluates even when slot 0 took nothing, so an int acts like a bang on an expression without a
// first variable.
void *expr_int(Expr *x, t_atom_long n) { return store_int(slot(x, 0), (int32_t)n), expr_bang(x); }
void *expr_float(Expr *x, double f) { return store_float(slot(x, 0), f), expr_bang(x); }
void *expr_symbol(Expr *x, t_symbol *, short argc, t_atom *argv) {
  // When store_sym reports an error the evaluation still follows, with the earlier symbol.
  if (slot(x, 0).type == ET_SI) store_sym(slot(x, 0), argc, argv, 1);
  return expr_bang(x);
}
void *expr_set(Expr *x, t_symbol *, short argc, t_atom *argv) {
  if (slot(x, 0).type == ET_SI) store_sym(slot(x, 0), argc, argv, 1);
  return nullptr;
}

// in<N>, ft<N> and sm<N> store into slot N without evaluating; N = 9 names no variable and
// reports with 10.
template <int N>
void *expr_in(Expr *x, t_atom_long n) {
  // N < 9 comes first so that slot 9, past the end of vars, is never touched. The type test turns
  // a mismatch into an error, where store_int alone would ignore it.
  if (N < 9 && (slot(x, N).type == ET_II || slot(x, N).type == ET_FI)) store_int(slot(x, N), (int32_t)n);
  else error("expr_integer: bad type for inlet %d", N + 1);
  return nullptr;
}
template <int N>
void *expr_ft(Expr *x, double f) {
  if (N < 9 && (slot(x, N).type == ET_II || slot(x, N).type == ET_FI)) store_float(slot(x, N), f);
  else error("expr_flt: bad type for inlet %d", N + 1);
  return nullptr;
}
template <int N>
void *expr_sm(Expr *x, t_symbol *, short argc, t_atom *argv) {
  if (N < 9 && slot(x, N).type == ET_SI) store_sym(slot(x, N), argc, argv, N + 1);
  else error("expr: list: bad type for inlet %d", N + 1);
  return nullptr;
}

// The comma operators run left to right, so name is rewritten only after the addmess that used it
// has returned.
template <int... N>
void add_slot_methods(std::integer_sequence<int, N...>) {
  char name[8];
  ((std::snprintf(name, sizeof name, "in%d", N), addmess((method)expr_in<N>, name, A_LONG, 0),
    std::snprintf(name, sizeof name, "ft%d", N), addmess((method)expr_ft<N>, name, A_FLOAT, 0),
    std::snprintf(name, sizeof name, "sm%d", N), addmess((method)expr_sm<N>, name, A_GIMME, 0)),
   ...);
}

// Also reached through freeobject when a compile fails or expr_new refuses a variable type.
void expr_free(Expr *x) {
  delete x->prog;
  x->prog = nullptr;
}

// Declared ahead because the class setup needs it as the constructor, while its body needs
// expr_make, which needs the class.
void *expr_box_new(t_symbol *, short argc, t_atom *argv);

// The setup runs once; later calls return at the first test.
bool expr_build_class() {
  if (expr_class) return true;
  objclass_begin("expr");
  setup(&expr_class, (method)expr_box_new, (method)expr_free, sizeof(Expr), nullptr, A_GIMME, 0);
  addbang((method)expr_bang);
  addint((method)expr_int);
  addfloat((method)expr_float);
  addmess((method)expr_symbol, "symbol", A_GIMME, 0);
  addmess((method)expr_set, "set", A_GIMME, 0);
  add_slot_methods(std::integer_sequence<int, 1, 2, 3, 4, 5, 6, 7, 8, 9>{});
  addmess((method)nullfn, "assist", A_CANT, 0);
  class_end(&expr_class);
  return expr_class != nullptr;
}

// A record with its text compiled, or null after the compile error.
Expr *expr_make(const std::string &text) {
  if (!expr_build_class()) return nullptr;
  auto *x = (Expr *)newobject(expr_class);
  if (!x) return nullptr;
  x->out = nullptr;
  x->prog = new ex_prog;
  if (ex_compile(text.c_str(), x->prog) != 0) {
    // freeobject runs expr_free, which deletes prog; prog must therefore be attached before the
    // compile.
    freeobject(x);
    return nullptr;
  }
  return x;
}

void *expr_box_new(t_symbol *, short argc, t_atom *argv) {
  if (argc <= 0) return error("expr: missing an expression"), nullptr;
  Expr *x = expr_make(argstostr(argc, argv));
  if (!x) return nullptr;
  // Inlets right to left, so that their positions match the variable numbers: an unused slot
  // gets an int inlet when some slot to its right has one.
  bool right = false;
  char name[8];
  // Slot 0 is fed by the left inlet, so the loop stops at 1. With $i3 as the only variable, k = 2
  // makes its inlet and sets right, then k = 1 makes a filler that keeps $i3 on the third inlet.
  // An int sent to the filler ends in expr_in's error.
  for (int k = 8; k >= 1; k--) {
    int32_t type = slot(x, k).type;
    if (type == ET_VSIG) {
      error("expr: bad type (%x) inlet = %d", (unsigned)type, k);
    } else if (type == ET_FI) {
      floatin(x, (short)k), right = true;
    } else if (type == ET_SI) {
      std::snprintf(name, sizeof name, "sm%d", k);
      inlet4(x, x, "symbol", name), right = true;
    } else if (type == ET_II || right) {
      intin(x, (short)k), right = true;
    }
  }
  x->out = (t_outlet *)outlet_new(x, nullptr);
  return x;
}

// The result as an atom: ints, floats and symbols as themselves, nothing as type 0.
void extoa(const ex_ex &r, t_atom *a) {
  switch (r.type) {
    case ET_END: a->a_type = A_NOTHING, a->a_w.w_long = 0; break;
    case ET_INT: case ET_II: atom_setlong(a, r.v.i); break;
    case ET_FLT: case ET_FI: atom_setfloat(a, r.v.f); break;
    case ET_SYM: case ET_SI: atom_setsym(a, r.v.s ? r.v.s : gensym("")); break;
    // The atom is set even here, so the caller does not read a leftover value.
    default:
      post("extoa: unknown expr type %d", (int)r.type);
      atom_setlong(a, 0);
      break;
  }
}

}  // namespace

// Only the creator is registered here; the class waits for the first expr_make.
void objects_expr_init(void) { object_maker_addcreator(gensym("expr"), (method)expr_box_new, A_GIMME, 0); }

void *expr_new(int16_t argc, t_atom *argv, t_atom *types) {
  std::string text = argstostr(argc, argv);
  Expr *x = expr_make(text);
  if (!x) return post("bad expression %s", text.c_str()), nullptr;
  bool ok = true;
  // types, if given, needs nine entries: 0 for unused, 1 for $i, 2 for $f, 3 for $s, 4 for $~. The
  // loop goes on past a $~ so that each one is reported before the record is freed.
  for (int k = 0; k < 9; k++) {
    int32_t type = slot(x, k).type;
    int16_t code = type == 0 ? 0 : type == ET_II ? 1 : type == ET_FI ? 2 : type == ET_SI ? 3 : 4;
    if (types) types[k].a_type = code;
    if (code == 4) post("expr: bad type (%x) inlet = %d", (unsigned)type, k), ok = false;
  }
  if (!ok) return freeobject(x), nullptr;
  return x;
}

int16_t expr_eval(void *ob, int16_t argc, t_atom *argv, t_atom *result) {
  // The order matters: object_isvalid must pass before o_messlist is read. Objects of this class
  // carry expr_class + 1 there, so other kinds are turned away.
  if (!ob || !expr_class || !object_isvalid(ob) || ((t_object *)ob)->o_messlist != expr_class + 1) {
    post("invalid object for expr_eval");
    return 0;
  }
  auto *x = (Expr *)ob;
  for (int k = 0; k < 9; k++) {
    ex_ex &s = slot(x, k);
    // Unlike the inlets, this converts nothing: a float given for $i1 leaves that slot's value as
    // it was.
    if (k < argc) {
      const t_atom &a = argv[k];
      if (a.a_type == A_LONG && s.type == ET_II) s.v.i = a.a_w.w_long;
      else if (a.a_type == A_FLOAT && s.type == ET_FI) s.v.f = a.a_w.w_float;
      else if (a.a_type == A_SYM && s.type == ET_SI) s.v.s = a.a_w.w_sym;
    } else {
      s.v = ex_value{};
      s.type = ET_II;
    }
  }
  // On failure result is not written; on success it may be null when the caller does not want the
  // value.
  if (!ex_run(x->prog)) return 0;
  if (result) extoa(x->prog->result, result);
  return 1;
}

// The if box: "if <condition> then <message> [else <message>]" evaluates its condition with
// expr_eval and sends one of its messages, to an outlet or to a named receiver.
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "kel/kel_expr.h"
#include "kernel/eval_internal.h"
#include "objects/objects_internal.h"

namespace {

// Holds a compiled condition and up to two messages that share nine typed slots. if_new splits the
// arguments at then and else, collects slot types from the condition and the messages, and builds
// inlets and outlets to suit. Right inlets store a value through if_store and wait; the left inlet
// stores and calls if_bang, which evaluates the condition and hands the slots to the chosen
// message.
struct If {
  t_object ob;
  void *cond;          // the compiled condition, owned
  t_binbuf *then_msg;  // owned
  t_outlet *then_out;
  t_binbuf *else_msg;  // owned, or null
  t_outlet *else_out;
  t_atom result;
  int16_t count;       // slots handed to expr_eval
  char types[9];       // 0 untyped, 1 int, 2 float, 3 symbol, 4 signal
  t_atom slots[9];
};

t_messlist *if_class = nullptr;

// Typed store of atoms from slot s on.
void if_store(If *x, int s, short argc, const t_atom *argv) {
  for (int k = 0; k < argc && s + k < 9; k++) {
    int n = s + k;
    const t_atom &a = argv[k];
    int type = x->types[n];
    // Type codes equal the atom types, so they compare directly. A number going to the other
    // numeric type is converted; other mismatches are reported and leave the slot as it was, while
    // the rest of the list is still stored.
    if (type == 0 || type == a.a_type) x->slots[n] = a;
    else if (type == A_LONG && a.a_type == A_FLOAT) atom_setlong(&x->slots[n], f2i(a.a_w.w_float));
    else if (type == A_FLOAT && a.a_type == A_LONG) atom_setfloat(&x->slots[n], (double)a.a_w.w_long);
    else error("if: type conflict, %d, if %d, in %d", n, type, (int)a.a_type);
  }
}

void *if_bang(If *x) {
  if (!expr_eval(x->cond, x->count, x->slots, &x->result)) return nullptr;
  // True when the result's 32 bits are not all zero: -0.0 is true, a symbol is true.
  bool truth;
  if (x->result.a_type == A_SYM) truth = true;
  else if (x->result.a_type == A_FLOAT) {
    uint32_t bits;
    std::memcpy(&bits, &x->result.a_w.w_float, sizeof bits);
    truth = bits != 0;
  } else {
    truth = x->result.a_w.w_long != 0;
  }
  t_binbuf *msg = truth ? x->then_msg : x->else_msg;
  t_outlet *out = truth ? x->then_out : x->else_out;
  if (!msg) return nullptr;
  t_atom args[10];
  // Argument 0 takes the counter's next value and slot k becomes argument k + 1, so $i3 reads
  // slots[2].
  atom_setlong(&args[0], instance_counter_next());
  for (int k = 0; k < 9; k++) args[k + 1] = x->slots[k];
  return message_eval_binbuf(msg, 10, args, out);
}

void *if_int(If *x, t_atom_long n) {
  // A symbol slot ignores the number, yet the condition is still evaluated with what the slot
  // holds.
  if (x->types[0] == 0 || x->types[0] == 1) atom_setlong(&x->slots[0], n);
  else if (x->types[0] == 2) atom_setfloat(&x->slots[0], (double)n);
  return if_bang(x);
}
void *if_float(If *x, double f) {
  if (x->types[0] == 0 || x->types[0] == 2) atom_setfloat(&x->slots[0], f);
  else if (x->types[0] == 1) atom_setlong(&x->slots[0], f2i(f));
  return if_bang(x);
}
void *if_symbol(If *x, t_symbol *, short argc, t_atom *argv) { return if_store(x, 0, argc, argv), if_bang(x); }
void *if_set(If *x, t_symbol *, short argc, t_atom *argv) { return if_store(x, 0, argc, argv), nullptr; }

template <int N>
void *if_in(If *x, t_atom_long n) {
  t_atom a;
  atom_setlong(&a, n);
  // in1 means slots[1], which is $i2; in9 would address slot 9, past the array's end, so for N = 9
  // nothing is stored.
  if (N < 9) if_store(x, N, 1, &a);
  return nullptr;
}
template <int N>
void *if_ft(If *x, double f) {
  t_atom a;
  atom_setfloat(&a, f);
  if (N < 9) if_store(x, N, 1, &a);
  return nullptr;
}
template <int N>
void *if_sm(If *x, t_symbol *, short argc, t_atom *argv) {
  if (argc > 0) if_store(x, N, 1, argv);
  return nullptr;
}

template <int... N>
void add_slot_methods(std::integer_sequence<int, N...>) {
  // One buffer serves all the names: the comma folds run in order, so each addmess sees the name
  // just printed.
  char name[8];
  ((std::snprintf(name, sizeof name, "in%d", N), addmess((method)if_in<N>, name, A_LONG, 0),
    std::snprintf(name, sizeof name, "ft%d", N), addmess((method)if_ft<N>, name, A_FLOAT, 0)),
   ...);
  ((N < 9 ? (std::snprintf(name, sizeof name, "sm%d", N), addmess((method)if_sm<N>, name, A_GIMME, 0)) : void()),
   ...);
}

void if_free(If *x) {
  if (x->cond) freeobject(x->cond);
  if (x->then_msg) freeobject(x->then_msg);
  if (x->else_msg) freeobject(x->else_msg);
}

// One message's atoms: "send" first becomes a semicolon, "out2" first is dropped and marks the
// second outlet; $i1..$s9 become dollar arguments and type their slots.
t_binbuf *if_message(If *x, short argc, const t_atom *argv, bool *out2) {
  std::vector<t_atom> atoms(argv, argv + argc);
  *out2 = false;
  if (!atoms.empty() && atoms[0].a_type == A_SYM) {
    if (atoms[0].a_w.w_sym == gensym("send")) {
      atoms[0].a_type = A_SEMI;
      atoms[0].a_w.w_long = 0;
    } else if (atoms[0].a_w.w_sym == gensym("out2")) {
      atoms.erase(atoms.begin());
      *out2 = true;
    }
  }
  for (t_atom &a : atoms) {
    if (a.a_type != A_SYM) continue;
    const char *s = a.a_w.w_sym->s_name;
    // strchr also finds the terminating zero, so !s[1] must reject a lone $ before s[2] is read.
    if (s[0] != '$' || !std::strchr("ifs", s[1]) || !s[1] || s[2] < '1' || s[2] > '9') continue;
    int d = s[2] - '0';
    // The first type given stands: if $i2 comes first, a later $f2 still names an int slot.
    if (x->types[d - 1] == 0) x->types[d - 1] = s[1] == 'i' ? 1 : s[1] == 'f' ? 2 : 3;
    if (x->count < d) x->count = (int16_t)d;
    a.a_type = A_DOLLAR;
    a.a_w.w_long = d;
  }
  t_binbuf *b = binbuf_new();
  if (b && !atoms.empty()) binbuf_append(b, nullptr, (short)atoms.size(), atoms.data());
  return b;
}

void *if_new(t_symbol *, short argc, t_atom *argv) {
  short then = -1;
  for (short k = 0; k < argc && then < 0; k++)
    if (argv[k].a_type == A_SYM && argv[k].a_w.w_sym == gensym("then")) then = k;
  if (then < 0) return error("if: missing then"), nullptr;
  if (!if_class) {
    objclass_begin("if");
    setup(&if_class, (method)if_new, (method)if_free, sizeof(If), nullptr, A_GIMME, 0);
    addbang((method)if_bang);
    addint((method)if_int);
    addfloat((method)if_float);
    addmess((method)if_symbol, "symbol", A_GIMME, 0);
    addmess((method)if_set, "set", A_GIMME, 0);
    add_slot_methods(std::integer_sequence<int, 1, 2, 3, 4, 5, 6, 7, 8, 9>{});
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_end(&if_class);
    if (!if_class) return nullptr;
  }
  t_atom types[9] = {};
  // The index of then is also the number of condition atoms before it.
  void *cond = expr_new(then, argv, types);
  if (!cond) return nullptr;
  auto *x = (If *)newobject(if_class);
  // The condition is not yet stored in an object, so if_free cannot release it.
  if (!x) return freeobject(cond), nullptr;
  x->cond = cond;
  x->count = 1;
  for (int k = 0; k < 9; k++) {
    x->types[k] = (char)types[k].a_type;
    if (x->types[k] && x->count < k + 1) x->count = (int16_t)(k + 1);
  }
  short else_at = argc;
  for (short k = (short)(then + 1); k < argc && else_at == argc; k++)
    if (argv[k].a_type == A_SYM && argv[k].a_w.w_sym == gensym("else")) else_at = k;
  bool then2 = false, else2 = false;
  // For if $i1 > 5 then 1 else out2 0, then is 3 and else_at 5: one atom from index 4, and two
  // from index 6, of which out2 is dropped. Without else, else_at stays argc and the first message
  // runs to the end.
  x->then_msg = if_message(x, (short)(else_at - then - 1), argv + then + 1, &then2);
  if (else_at < argc) x->else_msg = if_message(x, (short)(argc - else_at - 1), argv + else_at + 1, &else2);
  // Done after the if_message calls, since they may still give types to slots.
  for (int k = 0; k < 9; k++) {
    if (x->types[k] == 2) atom_setfloat(&x->slots[k], 0.0);
    else if (x->types[k] == 3) atom_setsym(&x->slots[k], gensym(""));
    else atom_setlong(&x->slots[k], 0);
  }
  // Outlets are added from right to left, so the optional second one comes before the main one.
  t_outlet *second = then2 || else2 ? (t_outlet *)outlet_new(x, nullptr) : nullptr;
  t_outlet *main_out = (t_outlet *)outlet_new(x, nullptr);
  x->then_out = then2 ? second : main_out;
  x->else_out = else2 ? second : main_out;
  char name[8];
  // Inlets too are added from right to left; slot 0 belongs to the left inlet, which the object
  // already has. A symbol inlet renames symbol to sm1 up to sm8, which reach if_sm.
  for (int k = x->count - 1; k >= 1; k--) {
    int type = x->types[k];
    if (type == 0 || type == 1) intin(x, (short)k);
    else if (type == 2) floatin(x, (short)k);
    else if (type == 3) std::snprintf(name, sizeof name, "sm%d", k), inlet4(x, x, "symbol", name);
  }
  return x;
}

}  // namespace

void objects_if_init(void) { object_maker_addcreator(gensym("if"), (method)if_new, A_GIMME, 0); }

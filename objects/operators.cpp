// The operator objects + - * / > >= < <= == != & | && || % << >>: an int class for each and a
// float class for the eleven that take floats, built at start-up with their own tables.
#include <cmath>
#include <cstring>
#include <utility>

#include "kernel/kernel_internal.h"
#include "objects/objects_internal.h"

namespace {

// The values index kOps, int_classes and float_classes, so the order here and in kOps must match.
// The four arithmetic operators must stay first, because op_new compares with DIV to choose the
// outlet type.
enum Op { ADD, SUB, MUL, DIV, GT, GE, LT, LE, EQ, NE, BAND, BOR, LAND, LOR, MOD, SHL, SHR, OP_COUNT };

struct OpInfo {
  const char *name;
  const char *family;
  // Decides both whether build_op makes a float class and whether op_new accepts a float argument.
  bool has_float;
};
constexpr OpInfo kOps[OP_COUNT] = {
    {"+", "binop1", true},  {"-", "binop1", true},  {"*", "binop1", true}, {"/", "binop1", true},
    {">", "binop2", true},  {">=", "binop2", true}, {"<", "binop2", true}, {"<=", "binop2", true},
    {"==", "binop2", true}, {"!=", "binop2", true}, {"&", "logic", false}, {"|", "logic", false},
    {"&&", "logic", false}, {"||", "logic", false}, {"%", "modulo", true}, {"<<", "shift", false},
    {">>", "shift", false},
};

struct IntOp {
  t_object ob;
  int32_t left, right;
};
struct FloatOp {
  t_object ob;
  double left, right;  // for "/" the reciprocal of the right operand
};

// The class records and their tables, one int and one float class per operator.
t_class int_classes[OP_COUNT];
// Static storage starts zeroed, so a class whose table could not be allocated keeps a null
// c_messlist, which op_new checks.
t_class float_classes[OP_COUNT];

// Comparisons and the logical pair give 1 or 0: 6 && 3 is 1, while 6 & 3 is 2. Sums wrap, so
// 2147483647 + 1 gives -2147483648, and -7 / 2 truncates to -3 with remainder -1.
int32_t int_result(Op op, int32_t a, int32_t b) {
  switch (op) {
    case ADD: return i32_add(a, b);
    case SUB: return i32_sub(a, b);
    case MUL: return i32_mul(a, b);
    case DIV: return i32_div(a, b);
    case GT: return a > b;
    case GE: return a >= b;
    case LT: return a < b;
    case LE: return a <= b;
    case EQ: return a == b;
    case NE: return a != b;
    case BAND: return a & b;
    case BOR: return a | b;
    case LAND: return a && b;
    case LOR: return a || b;
    case MOD: return i32_rem(a, b);
    case SHL: return i32_shl(a, b);
    case SHR: return i32_shr(a, b);
    default: return 0;
  }
}


// The operator is a template parameter because a table entry receives just the object and its
// argument; each operator thus has its own functions and the object need not store which one it
// is.
template <Op op>
struct IntMethods {
  static void *out(IntOp *x) { return outlet_int(x->ob.o_outlet, int_result(op, x->left, x->right)); }
  static void *m_int(IntOp *x, t_atom_long n) { return x->left = (int32_t)n, out(x); }
  // Truncated before the operation: 2.9 into "+ 1" sends 3.
  static void *m_float(IntOp *x, double f) { return x->left = f2i(f), out(x); }
  static void *m_bang(IntOp *x) { return out(x); }
  static void *m_set(IntOp *x, t_atom_long n) { return x->left = (int32_t)n, nullptr; }
  // Stores the operand without sending; the next number or bang uses it. The zero test follows the
  // narrowing to 32 bits, so a divisor that becomes 0 is also replaced by 1.
  static void *m_in1(IntOp *x, t_atom_long n) {
    x->right = (int32_t)n;
    if ((op == DIV || op == MOD) && x->right == 0) x->right = 1;
    return nullptr;
  }
};

template <Op op>
struct FloatMethods {
  static void *out(FloatOp *x) {
    t_outlet *o = x->ob.o_outlet;
    const double a = x->left, b = x->right;
    switch (op) {
      case ADD: return outlet_float(o, a + b);
      case SUB: return outlet_float(o, a - b);
      case MUL: return outlet_float(o, a * b);
      // A product, since right already holds the reciprocal: for "/ 4." it is 0.25, and 10 gives
      // 2.5. Every write to right must keep this form, as m_ft1 and op_new do.
      case DIV: return outlet_float(o, a * b);
      // The result takes the sign of the left operand: -7.5 with 2 gives -1.5.
      case MOD: return outlet_float(o, std::fmod(a, b));
      case GT: return outlet_int(o, a > b);
      case GE: return outlet_int(o, a >= b);
      case LT: return outlet_int(o, a < b);
      case LE: return outlet_int(o, a <= b);
      case EQ: return outlet_int(o, a == b);
      case NE: return outlet_int(o, a != b);
      default: return nullptr;
    }
  }
  static void *m_int(FloatOp *x, t_atom_long n) { return x->left = (double)n, out(x); }
  static void *m_float(FloatOp *x, double f) { return x->left = f, out(x); }
  static void *m_bang(FloatOp *x) { return out(x); }
  static void *m_set(FloatOp *x, double f) { return x->left = f, nullptr; }
  static void *m_ft1(FloatOp *x, double f) { return x->right = op == DIV ? 1.0 / f : f, nullptr; }
};

// Builds one class record and its table: header, int, bang, set, float, in1 or ft1, assist, end.
void build_class(t_class *c, Op op, bool is_float, method m_int, method m_bang, method m_set, method m_float,
                 method m_right) {
  std::memset(c, 0, sizeof *c);
  c->c_sym = gensym(kOps[op].name);
  c->c_filename = gensym(kOps[op].family);
  c->c_size = is_float ? (int32_t)sizeof(FloatOp) : (int32_t)sizeof(IntOp);
  c->c_flags = CLASS_FLAG_BOX | CLASS_FLAG_NOATTRIBUTES;
  // Six messages fill slots 1 to 6; slots 0 and 7 stay as messlist_alloc leaves them. A further
  // message needs a higher count.
  c->c_messcount = 8;
  t_messlist *m = messlist_alloc(c, c->c_messcount, 0);
  if (!m) return;
  const char num = is_float ? A_FLOAT : A_LONG;
  m[1] = {_sym_int, m_int, {A_LONG}};
  m[2] = {_sym_bang, m_bang, {}};
  m[3] = {gensym("set"), m_set, {num}};
  m[4] = {_sym_float, m_float, {A_FLOAT}};
  // The selector must match the inlet op_new makes: floatin for ft1, intin for in1.
  m[5] = {gensym(is_float ? "ft1" : "in1"), m_right, {num}};
  m[6] = {gensym("assist"), (method)nullfn, {A_CANT}};
  c->c_messlist = m;
}

template <Op op>
void build_op() {
  using I = IntMethods<op>;
  build_class(&int_classes[op], op, false, (method)I::m_int, (method)I::m_bang, (method)I::m_set, (method)I::m_float,
              (method)I::m_in1);
  // The condition is resolved at compile time, so no FloatMethods are instantiated for the
  // int-only operators.
  if constexpr (kOps[op].has_float) {
    using F = FloatMethods<op>;
    build_class(&float_classes[op], op, true, (method)F::m_int, (method)F::m_bang, (method)F::m_set,
                (method)F::m_float, (method)F::m_ft1);
  }
}

template <int... I>
void build_all(std::integer_sequence<int, I...>) {
  (build_op<(Op)I>(), ...);
}

// The creator of every operator: the name says which; only the first atom counts.
void *op_new(t_symbol *s, long argc, t_atom *argv) {
  int op = 0;
  while (op < OP_COUNT && std::strcmp(kOps[op].name, s->s_name)) op++;
  if (op == OP_COUNT) return nullptr;
  // The type of the first atom picks the class: "+ 5." is a float object, while "+ 5" and a bare
  // "+" are int ones.
  const bool is_float = argc > 0 && argv[0].a_type == A_FLOAT;
  if (is_float && !kOps[op].has_float) {
    error("%s: int only", s->s_name);
    return nullptr;
  }
  t_class *c = is_float ? &float_classes[op] : &int_classes[op];
  if (!c->c_messlist) return nullptr;
  if (is_float) {
    auto *x = (FloatOp *)newobject(c->c_messlist);
    if (!x) return nullptr;
    const double f = argv[0].a_w.w_float;
    x->left = 0.0;
    x->right = op == DIV ? 1.0 / f : f;
    floatin(x, 1);
    outlet_new(x, op <= DIV ? "float" : "int");
    return x;
  }
  auto *x = (IntOp *)newobject(c->c_messlist);
  if (!x) return nullptr;
  x->left = 0;
  // A missing or symbol argument counts as 0, which the next step turns into 1 for "/" and "%".
  x->right = argc > 0 && argv[0].a_type == A_LONG ? (int32_t)argv[0].a_w.w_long : 0;
  if ((op == DIV || op == MOD) && x->right == 0) x->right = 1;
  intin(x, 1);
  outlet_new(x, "int");
  return x;
}

}  // namespace

// Must run just once, as objects_init ensures: build_class clears the record, which would cut
// existing objects' class off from its table. The classes come before the creators, so op_new
// finds their tables ready.
void objects_operators_init(void) {
  build_all(std::make_integer_sequence<int, OP_COUNT>{});
  for (const OpInfo &info : kOps) object_maker_addcreator(gensym(info.name), (method)op_new, A_GIMME, 0);
}

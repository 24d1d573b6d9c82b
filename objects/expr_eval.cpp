// The expression evaluator: operators over ints and floats, table reads and the evaluation walk
// over the prefix nodes.
#include <cmath>

#include "objects/expr_internal.h"
#include "objects/objects_internal.h"

namespace {

// Evaluates an expression stored as a flat array of prefix nodes. ex_run starts ex_eval at the
// first node; each call consumes one node with its operands, writes the value to r and returns the
// node that follows, or null on failure. Operators go to binary and unary, and table reads to the
// store installed with ex_settablestore. Without a store, lookups fail and writes are dropped.
const ex_tablestore *g_tables = nullptr;

bool is_flt(const ex_ex &e) { return e.type == ET_FLT; }

void div_by_zero() { post("divide by zero detected"); }

// One float operand makes arithmetic and comparisons run in double and give a float, so 1.5 < 2
// yields 1.0 rather than 1. Modulo, logical and bitwise operators convert both sides to int. Both
// operands arrive evaluated, so && and || do not short-circuit: an error on the right fails the
// expression even if the left side decides it.
ex_ex binary(int32_t code, const ex_ex &a, const ex_ex &b) {
  bool fl = is_flt(a) || is_flt(b);
  switch (code) {
    case OP_ADD: return fl ? ex_flt(ex_fval(a) + ex_fval(b)) : ex_int(i32_add(ex_ival(a), ex_ival(b)));
    case OP_SUB: return fl ? ex_flt(ex_fval(a) - ex_fval(b)) : ex_int(i32_sub(ex_ival(a), ex_ival(b)));
    case OP_MUL: return fl ? ex_flt(ex_fval(a) * ex_fval(b)) : ex_int(i32_mul(ex_ival(a), ex_ival(b)));
    case OP_DIV: {
      // A zero divisor counts as 1; only an int dividend reports it.
      if (!fl) {
        int32_t d = ex_ival(b);
        if (d == 0) div_by_zero(), d = 1;
        return ex_int(i32_div(ex_ival(a), d));
      }
      double d = ex_fval(b);
      // 5 / 0. reports and gives 5.0; 5. / 0 gives 5.0 silently.
      if (d == 0.0) {
        if (!is_flt(a)) div_by_zero();
        d = 1.0;
      }
      return ex_flt(ex_fval(a) / d);
    }
    case OP_MOD: {
      int32_t d = ex_ival(b);
      if (d == 0) div_by_zero(), d = 1;
      return ex_int(i32_rem(ex_ival(a), d));
    }
    case OP_LT: return fl ? ex_flt(ex_fval(a) < ex_fval(b)) : ex_int(ex_ival(a) < ex_ival(b));
    case OP_LE: return fl ? ex_flt(ex_fval(a) <= ex_fval(b)) : ex_int(ex_ival(a) <= ex_ival(b));
    case OP_GT: return fl ? ex_flt(ex_fval(a) > ex_fval(b)) : ex_int(ex_ival(a) > ex_ival(b));
    case OP_GE: return fl ? ex_flt(ex_fval(a) >= ex_fval(b)) : ex_int(ex_ival(a) >= ex_ival(b));
    case OP_EQ: return fl ? ex_flt(ex_fval(a) == ex_fval(b)) : ex_int(ex_ival(a) == ex_ival(b));
    case OP_NE: return fl ? ex_flt(ex_fval(a) != ex_fval(b)) : ex_int(ex_ival(a) != ex_ival(b));
    case OP_LAND: return ex_int(ex_ival(a) && ex_ival(b));
    case OP_LOR: return ex_int(ex_ival(a) || ex_ival(b));
    case OP_AND: return ex_int(ex_ival(a) & ex_ival(b));
    case OP_OR: return ex_int(ex_ival(a) | ex_ival(b));
    case OP_XOR: return ex_int(ex_ival(a) ^ ex_ival(b));
    case OP_SL: return ex_int(i32_shl(ex_ival(a), ex_ival(b)));
    case OP_SR: return ex_int(i32_shr(ex_ival(a), ex_ival(b)));
    default: return ex_ex{};
  }
}

// Codes other than minus and bit complement are treated as logical not, which gives an int 1 or 0
// for floats too.
ex_ex unary(int32_t code, const ex_ex &a) {
  switch (code) {
    case OP_UMINUS: return is_flt(a) ? ex_flt(-(double)a.v.f) : ex_int(i32_neg(ex_ival(a)));
    case OP_NOT: return ex_int(~ex_ival(a));
    default: return ex_int(is_flt(a) ? a.v.f == 0.0f : ex_ival(a) == 0);
  }
}

// name[index]: an int index wraps by the size (-1 gives the name), a float index reads between
// two elements as the element plus the truncated difference to the next times the fraction.
bool table_read(t_symbol *name, const ex_ex &index, ex_ex *r) {
  int32_t *vals = nullptr, size = 0;
  if (!ex_tableget(name, &vals, &size)) {
    error("no such table '%s'", name->s_name);
    return false;
  }
  // An empty table reads as 0; this must come before the remainders by size below.
  if (size <= 0 || !vals) return *r = ex_int(0), true;
  if (index.type == ET_INT) {
    if (index.v.i == -1) {
      r->type = ET_SYM;
      r->v.s = name;
      return true;
    }
    // The remainder keeps the sign of the index, so with size 8 an index of 10 reads element 2,
    // while -3 stays negative and reads element 0.
    int32_t i = index.v.i % size;
    return *r = ex_int(vals[i < 0 ? 0 : i]), true;
  }
  if (index.type == ET_FLT) {
    double x = index.v.f;
    int32_t t = f2i(x);
    int32_t i = t % size;
    if (i < 0) i = 0;
    int32_t v = vals[i];
    // The last element has no next one to read, so it is returned as it is.
    if (i == size - 1) return *r = ex_int(v), true;
    double frac = x - std::trunc(x);
    double diff = (double)v - (double)vals[i + 1];
    return *r = ex_int(i32_add(v, f2i(diff * frac))), true;
  }
  error("bad argument for table '%s'", name->s_name);
  return false;
}

}  // namespace

void ex_settablestore(const ex_tablestore *store) { g_tables = store; }

bool ex_tableget(t_symbol *name, int32_t **vals, int32_t *size) {
  return g_tables && name && g_tables->get(name, vals, size);
}

void ex_tablestore_put(t_symbol *name, int32_t index, int32_t value) {
  if (g_tables && g_tables->store) g_tables->store(name, index, value);
}

// Folds both halves of the symbol's address into 32 bits. The number can differ between runs, and
// two symbols may share one.
int32_t ex_symvalue(const t_symbol *s) {
  uint64_t u = (uint64_t)(uintptr_t)s;
  return (int32_t)(uint32_t)(u ^ (u >> 32));
}

// The returned pointer is how a parent finds its next operand. For 2 + 3 * 4 the nodes are +, 2,
// *, 3, 4: the first operand returns the * node, whose own call yields 12 and returns the position
// after 4, and the sum is 14.
const ex_ex *ex_eval(ex_prog *prog, const ex_ex *node, ex_ex *r) {
  switch (node->type) {
    case ET_INT: case ET_FLT: case ET_SYM:
      *r = *node;
      return node + 1;
    case ET_II: case ET_FI: case ET_QSV: {
      // Checked before the number indexes vars.
      if (node->v.i < 0 || node->v.i > 8) return error("ex_eval: inlet number not set"), nullptr;
      const ex_ex &slot = prog->vars[node->v.i];
      if (node->type == ET_II) *r = ex_int(slot.v.i);
      else if (node->type == ET_FI) *r = ex_flt(slot.v.f);
      else r->type = ET_SYM, r->v.s = slot.type == ET_SI ? slot.v.s : nullptr;
      return node + 1;
    }
    case ET_TBL: case ET_SI: {
      ex_ex index{};
      // The index expression directly follows the table node, so its end is also the end of the
      // whole read.
      const ex_ex *next = ex_eval(prog, node + 1, &index);
      if (!next) return nullptr;
      t_symbol *name = node->v.s;
      if (node->type == ET_SI) {
        name = prog->vars[node->v.i].type == ET_SI ? prog->vars[node->v.i].v.s : nullptr;
        if (!name) return error("expr: no string for inlet %d", (int)node->v.i), nullptr;
      }
      return table_read(name, index, r) ? next : nullptr;
    }
    case ET_FUNC: {
      const ex_func *f = node->v.fn;
      // Guards the fixed array of ten arguments below.
      if (f->nargs > 10) return error("eval_func: asking too many arguments"), nullptr;
      ex_ex args[10];
      const ex_ex *next = node + 1;
      for (int32_t k = 0; k < f->nargs; k++)
        if (!(next = ex_eval(prog, next, &args[k]))) return nullptr;
      *r = ex_ex{};
      f->fn(f->nargs, args, r);
      return next;
    }
    case ET_OP: {
      int32_t code = node->v.i;
      ex_ex a{}, b{};
      const ex_ex *next = ex_eval(prog, node + 1, &a);
      if (!next) return nullptr;
      // A code with 13 in its upper half takes one operand, so the walk must not read a second.
      if ((code >> 16) == 13) return *r = unary(code, a), next;
      if (!(next = ex_eval(prog, next, &b))) return nullptr;
      *r = binary(code, a, b);
      return next;
    }
    case ET_END:
      error("ex_eval: not enough nodes 1");
      return nullptr;
    default:
      error("ex_eval: unexpected type %d", (int)node->type);
      return nullptr;
  }
}

bool ex_run(ex_prog *prog) {
  if (prog->nodes.empty()) return false;
  // Evaluated into a local, so a failed run leaves the previous result in place.
  ex_ex r{};
  if (!ex_eval(prog, prog->nodes.data(), &r)) return false;
  prog->result = r;
  return true;
}

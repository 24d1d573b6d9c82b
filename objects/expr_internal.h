// The expression language: compiled node arrays, their variable slots, the evaluator and the
// named-table store it reads through a hook.
#pragma once

#include <cstdint>
#include <vector>

#include "kel/kel.h"
#include "objects/objects_internal.h"

struct ex_func;

// Node type codes; the numbers appear in diagnostics.
enum : int32_t {
  ET_END = 0,
  ET_INT = 1,
  ET_FLT = 2,
  ET_OP = 3,
  ET_NAME = 4,
  ET_TBL = 5,
  ET_FUNC = 6,
  ET_SYM = 7,
  ET_QSV = 8,   // a $sN in quote characters
  ET_LP = 9,    // a matched '('
  ET_LB = 16,   // a matched '['
  ET_II = 17,   // $iN
  ET_FI = 18,   // $fN
  ET_SI = 19,   // $sN naming a table
  ET_VSIG = 20  // $~N
};

// Operator codes: the precedence in the high 16 bits, an identifier in the low 16.
enum : int32_t {
  OP_SEMI = 0x10001,
  OP_COMMA = 0x20002,
  OP_LOR = 0x30003,
  OP_LAND = 0x40004,
  OP_OR = 0x50005,
  OP_XOR = 0x60006,
  OP_AND = 0x70007,
  OP_NE = 0x80008,
  OP_EQ = 0x80009,
  OP_GE = 0x9000a,
  OP_GT = 0x9000b,
  OP_LE = 0x9000c,
  OP_LT = 0x9000d,
  OP_SR = 0xa000e,
  OP_SL = 0xa000f,
  OP_SUB = 0xb0010,
  OP_ADD = 0xb0011,
  OP_MOD = 0xc0012,
  OP_DIV = 0xc0013,
  OP_MUL = 0xc0014,
  OP_UMINUS = 0xd0015,
  OP_NOT = 0xd0016,
  OP_LNOT = 0xd0017,
  OP_RB = 0xe0018,
  OP_LB = 0xe0019,
  OP_RP = 0xe001a,
  OP_LP = 0xe001b
};

// A node's value: wide enough for a symbol or a function entry on 64-bit.
union ex_value {
  int32_t i;
  float f;
  t_symbol *s;
  const ex_func *fn;
};

// A node, a variable slot and a result share this form: a value and its type code.
struct ex_ex {
  ex_value v;
  int32_t type;
};

// One function of the table: its name, its code and its number of arguments.
struct ex_func {
  const char *name;
  void (*fn)(int32_t argc, const ex_ex *argv, ex_ex *result);
  int32_t nargs;
};

// A compiled expression: the prefix node array ended by an end node, nine variable slots (the
// type records how the text names the variable: 0, 17, 18, 19 or 20) and the last result.
struct ex_prog {
  std::vector<ex_ex> nodes;
  ex_ex vars[9];
  ex_ex result;
};

// Compiles text into prog (whose slot types are cleared first). 0, or 1 after the console
// error; a failed compile leaves no nodes.
int ex_compile(const char *text, ex_prog *prog);
// Evaluates the subtree at node into result: the node after the subtree, or null on failure.
const ex_ex *ex_eval(ex_prog *prog, const ex_ex *node, ex_ex *result);
// Evaluates the whole expression into prog->result: true on success.
bool ex_run(ex_prog *prog);
// Posts each node's text on one console line.
void ex_print(const ex_ex *nodes, size_t count);
// The function table, in its order, and its size.
extern const ex_func ex_funcs[];
extern const int ex_nfuncs;

// The named tables, reached through the store that the table module installs. get gives a
// table's elements and size (false when no table has the name); store writes one element of a
// table whose index is within it.
struct ex_tablestore {
  bool (*get)(t_symbol *name, int32_t **vals, int32_t *size);
  void (*store)(t_symbol *name, int32_t index, int32_t value);
};
void ex_settablestore(const ex_tablestore *store);
// Through the installed store: a table's elements (false when none has the name), and a store.
bool ex_tableget(t_symbol *name, int32_t **vals, int32_t *size);
void ex_tablestore_put(t_symbol *name, int32_t index, int32_t value);

// The 32-bit value of a symbol when it is used as a number: stable for the symbol's life.
int32_t ex_symvalue(const t_symbol *s);

// Values: symbols count as ints by their identity, floats as ints by truncation.
inline ex_ex ex_int(int32_t i) {
  ex_ex e{};
  e.type = ET_INT;
  e.v.i = i;
  return e;
}
inline ex_ex ex_flt(double f) {
  ex_ex e{};
  e.type = ET_FLT;
  e.v.f = (float)f;
  return e;
}
inline int32_t ex_ival(const ex_ex &e) {
  if (e.type == ET_FLT) return f2i(e.v.f);
  if (e.type == ET_SYM) return ex_symvalue(e.v.s);
  return e.v.i;
}
inline double ex_fval(const ex_ex &e) { return e.type == ET_FLT ? (double)e.v.f : (double)ex_ival(e); }

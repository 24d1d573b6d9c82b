// The expression language: results of texts with their inputs, compile errors and table reads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "console_capture.h"
#include "objects_support.h"
#include "objects/expr_internal.h"
#include "objects/table_internal.h"

namespace {

// A table store holding the tables of a test.
std::map<t_symbol *, std::vector<int32_t>> g_tabs;
// Uses find so that an unknown name isn't added as an empty table: false here is what makes
// nope[0] fail. The pointer handed out leads straight into the vector, so it holds only until that
// vector is resized or replaced.
bool tab_get(t_symbol *name, int32_t **vals, int32_t *size) {
  auto it = g_tabs.find(name);
  if (it == g_tabs.end()) return false;
  *vals = it->second.data();
  *size = (int32_t)it->second.size();
  return true;
}
// Expects an index already brought into range by the evaluator: store("t", 5, 99) on the three
// values of t arrives here as index 2.
void tab_store(t_symbol *name, int32_t index, int32_t value) { g_tabs[name][(size_t)index] = value; }
const ex_tablestore kStore{tab_get, tab_store};

struct ExprTables : ::testing::Test {
  // Fresh tables for each test keep a store in one from changing the numbers another expects. The
  // table e exists but is empty, which is a different case from the unknown name nope: reading e
  // gives 0, reading nope is an error.
  void SetUp() override {
    g_tabs.clear();
    g_tabs[gensym("t")] = {10, 20, 30};
    g_tabs[gensym("e")] = {};
    ex_settablestore(&kStore);
  }
  // The runtime's named tables come back for the tests that follow.
  void TearDown() override { tabwind_install(); }
};

// COMPILE_ERR is for a text that ex_compile refuses, EVAL_ERR for one that compiles but makes
// ex_run return false.
enum Kind { I, F, S, COMPILE_ERR, EVAL_ERR };
// One row of the table below. A null line is a check as well: a text that compiles must then leave
// the console empty.
struct Case {
  const char *text;
  Kind kind;
  // A double holds every 32-bit int exactly, so one field serves both result types.
  double value;          // the int or float result
  const char *line;      // a console line the case must post, or null
  std::vector<double> in;  // values of $i1/$f1 and the following slots, by their types
};

// Has to run after ex_compile, which sets the slot types that decide how a number is stored. Slot
// k belongs to input k + 1, so {2, 7} gives $i1 = 2 and $i2 = 7, and $i2 - $i1 is 5. Numbers past
// the ninth are dropped.
void set_inputs(ex_prog *p, const std::vector<double> &in) {
  for (size_t k = 0; k < in.size() && k < 9; k++) {
    if (p->vars[k].type == ET_FI) p->vars[k].v.f = (float)in[k];
    else p->vars[k].v.i = (int32_t)in[k];
  }
}

// Several results differ from plain arithmetic. A division by zero posts a line and gives the left
// operand, so 7 / 0 is 7; the remainder works on ints, so the 0.5 in 7 % 0.5 counts as zero. Ints
// wrap at 32 bits: 2147483647 + 1 is -2147483648, and fact(13), 6227020800, comes out as
// 1932053504. A shift uses its count modulo 32, so 1 << 33 is 2. fact(0) is 0.
TEST_F(ExprTables, TextsGiveTheirResults) {
  // Types follow the operands: 1 < 2.5 is the float 1.0, and on a tie min and max give the second
  // argument with its type. The table t holds 10 20 30; t[4] wraps to slot 1 and t[-2] reads slot
  // 0, while t[-1] stands for the table itself, so sum(t[-1]) is 60. Sum and Avg leave out the
  // upper bound, so Avg("t", 0, 2) is (10 + 20) / 2 = 15, and an upper bound of -1 means up to the
  // end.
  const Case cases[] = {
      {"1 - 2 - 3", I, -4, nullptr, {}},
      {"2 * 3 + 4 * 5", I, 26, nullptr, {}},
      {"1 < 2 == 1", I, 1, nullptr, {}},
      {"-2 * 3", I, -6, nullptr, {}},
      {"2 * -3", I, -6, nullptr, {}},
      {"- -2", COMPILE_ERR, 0, "expr: missing operand", {}},
      {"7 / 2", I, 3, nullptr, {}},
      {"7 / 2.", F, 3.5, nullptr, {}},
      {"-7 % 3", I, -1, nullptr, {}},
      {"7 / 0", I, 7, "divide by zero detected", {}},
      {"7. / 0", F, 7.0, nullptr, {}},
      {"7 / 0.", F, 7.0, "divide by zero detected", {}},
      {"7 % 0.5", I, 0, "divide by zero detected", {}},
      {"(0 - 2147483647 - 1) / -1", I, -2147483648.0, nullptr, {}},
      {"(0 - 2147483647 - 1) % -1", I, 0, nullptr, {}},
      {"2147483647 + 1", I, -2147483648.0, nullptr, {}},
      {"1 < 2.5", F, 1.0, nullptr, {}},
      {"0.5 && 1", I, 0, nullptr, {}},
      {"0x1F", I, 31, nullptr, {}},
      {".5", F, 0.5, nullptr, {}},
      {"0x1.5", COMPILE_ERR, 0, "expr: syntax error 0x1.5", {}},
      {"1e3", COMPILE_ERR, 0, "expr: syntax error 1e3", {}},
      {"1 << 33", I, 2, nullptr, {}},
      {"-8 >> 1", I, -4, nullptr, {}},
      {"5 & 3 | 8 ^ 1", I, 9, nullptr, {}},
      {"~0", I, -1, nullptr, {}},
      {"!0.", I, 1, nullptr, {}},
      {"!3", I, 0, nullptr, {}},
      {"1 || 0 && 0", I, 1, nullptr, {}},
      {"3 >= 3", I, 1, nullptr, {}},
      {"3 != 3.", F, 0, nullptr, {}},
      {"(1 + 2) * 3", I, 9, nullptr, {}},
      {"-(1 + 2)", I, -3, nullptr, {}},
      {"fact(0)", I, 0, nullptr, {}},
      {"fact(5)", I, 120, nullptr, {}},
      {"fact(13)", I, 1932053504, nullptr, {}},
      {"fact(-3)", I, 0, nullptr, {}},
      {"fact(2147483647)", I, 0, nullptr, {}},
      {"max(2, 2.0)", F, 2.0, nullptr, {}},
      {"min(2., 2)", I, 2, nullptr, {}},
      {"min(3, 1.5)", F, 1.5, nullptr, {}},
      {"int(-2.7)", I, -2, nullptr, {}},
      {"float(3)", F, 3.0, nullptr, {}},
      {"pow(2,10)", I, 1024, nullptr, {}},
      {"pow(2,0.5)", F, std::sqrt(2.0), nullptr, {}},
      {"pow(2,31)", I, -2147483648.0, nullptr, {}},
      {"pow(2,1311) % -1 - 1", I, -1, nullptr, {}},
      {"pow(2,40)", I, 0, nullptr, {}},
      {"sqrt(16)", F, 4, nullptr, {}},
      {"exp(0)", F, 1, nullptr, {}},
      {"log10(100)", F, 2, nullptr, {}},
      {"ln(1)", F, 0, nullptr, {}},
      {"log(1)", F, 0, nullptr, {}},
      {"sin(0) + cos(0) + tan(0)", F, 1, nullptr, {}},
      {"asin(1) * 2", F, (float)std::asin(1.0) * 2, nullptr, {}},
      {"acos(1) + atan(0)", F, 0, nullptr, {}},
      {"atan2(0, -1)", F, (float)std::atan2(0.0, -1.0), nullptr, {}},
      {"sinh(0) + cosh(0) + tanh(0)", F, 1, nullptr, {}},
      {"abs(-3)", I, 3, nullptr, {}},
      {"abs(-3.5)", F, 3.5, nullptr, {}},
      {"bitfill(3)", I, 127, nullptr, {}},
      {"bitfill(2.9)", I, 0, nullptr, {}},
      {"checksum(1, 2, 3)", I, 0, "checksum: no current object", {}},
      {"$i1 * 2", I, 8, nullptr, {4}},
      {"$f1 * 2", F, 5.0, nullptr, {2.5}},
      {"$i1 + $f2", F, 3.5, nullptr, {1, 2.5}},
      {"$i2 - $i1", I, 5, nullptr, {2, 7}},
      {"t[-1] == t[-1]", I, 1, nullptr, {}},
      {"t[1]", I, 20, nullptr, {}},
      {"t[4]", I, 20, nullptr, {}},
      {"t[-2]", I, 10, nullptr, {}},
      {"t[1.5]", I, 15, nullptr, {}},
      {"t[2.5]", I, 30, nullptr, {}},
      {"t[$i1 + 1]", I, 30, nullptr, {1}},
      {"e[3]", I, 0, nullptr, {}},
      {"nope[0]", EVAL_ERR, 0, "no such table 'nope'", {}},
      {"size(\"t\")", I, 3, nullptr, {}},
      {"sum(\"t\")", I, 60, nullptr, {}},
      {"sum(t[-1])", I, 60, nullptr, {}},
      {"avg(\"t\")", I, 20, nullptr, {}},
      {"Sum(\"t\", 1, -1)", I, 50, nullptr, {}},
      {"Avg(\"t\", 0, 2)", I, 15, nullptr, {}},
      {"Sum(\"t\", 1., 2)", I, 0, "expr: Sum: boundries have to be int values", {}},
      {"sum(3)", I, 0, "expr: sum: need a table name", {}},
      {"size(\"nope\")", I, 0, "no such table 'nope'", {}},
      {"avg(\"e\")", I, 0, nullptr, {}},
      {"min(1,2,3)", COMPILE_ERR, 0, "expr: function 'min' needs 2 arguments", {}},
      {"(1, 2)", COMPILE_ERR, 0, "expr: illegal comma", {}},
      {"foo(1)", COMPILE_ERR, 0, "expr: function foo not found", {}},
      {"$i1 + $f1", COMPILE_ERR, 0, "expr: inlets can only have one type: $f1", {}},
      {"$i0", COMPILE_ERR, 0, "expr: inlet out of range: $i0", {}},
      {"$i10", COMPILE_ERR, 0, "expr: inlet out of range: $i10", {}},
      {"$x1", COMPILE_ERR, 0, "expr: syntax error $x1", {}},
      {"1 = 2", COMPILE_ERR, 0, "expr: =", {}},
      {"1; 2", COMPILE_ERR, 0, "expr: ';' not implemented", {}},
      {"(1 + 2", COMPILE_ERR, 0, "expr: an open parenthesis not matched", {}},
      {"t[1", COMPILE_ERR, 0, "expr: an open bracket not matched", {}},
      {"(1]", COMPILE_ERR, 0, "expr: prenthesis or brackets not matched", {}},
      {"x + 1", COMPILE_ERR, 0, "expr: bad string 'x'", {}},
      {"1 2", COMPILE_ERR, 0, "expr: missing operation", {}},
      {"-3 !1", COMPILE_ERR, 0, "expr: missing operation", {}},
      {"2 ~1 + 1", COMPILE_ERR, 0, "expr: missing operation", {}},
      {"1 +", COMPILE_ERR, 0, "expr: missing operand", {}},
      {"+ 1", COMPILE_ERR, 0, "expr: not a uniary operator", {}},
      {"()", COMPILE_ERR, 0, "expr: empty '()'", {}},
      {"sum()", COMPILE_ERR, 0, "expr: missing argument", {}},
      {"\"t\" + 1", COMPILE_ERR, 0, "expr: symbols allowed for functions only", {}},
      {"sum(\"\")", COMPILE_ERR, 0, "expr: empty symbol: \"\")", {}},
      {"sum(\"t)", COMPILE_ERR, 0, "expr: missing '\"'", {}},
      {"$s1 + 1", COMPILE_ERR, 0, "expr: tables need left bracket", {}},
      {"@", COMPILE_ERR, 0, "expr: syntax error @", {}},
      {"", COMPILE_ERR, 0, "expr: missing operand", {}},
  };
  for (const Case &c : cases) {
    // All rows share the same checks, so the text is attached to a failure to tell which row it
    // came from.
    SCOPED_TRACE(c.text);
    // A new capture for each row keeps one row's complaint from satisfying or spoiling the next.
    ConsoleCapture cap;
    ex_prog p;
    int status = ex_compile(c.text, &p);
    if (c.kind == COMPILE_ERR) {
      EXPECT_EQ(status, 1);
      // A refused text must not leave a half-built program behind that ex_run could walk.
      EXPECT_TRUE(p.nodes.empty());
      if (c.line) {
        EXPECT_TRUE(cap.has(error_line(c.line))) << cap.text();
      }
      continue;
    }
    ASSERT_EQ(status, 0) << cap.text();
    set_inputs(&p, c.in);
    bool ok = ex_run(&p);
    if (c.line) {
      // Some messages are posted plainly and others in the error form, and a row doesn't say
      // which, so either is accepted.
      EXPECT_TRUE(cap.has(c.line) || cap.has(error_line(c.line))) << cap.text();
    } else {
      EXPECT_EQ(cap.text(), "");
    }
    // Posting an error isn't the same as failing: size("nope") complains about the table too, yet
    // it succeeds with 0, whereas nope[0] has no result to check.
    if (c.kind == EVAL_ERR) {
      EXPECT_FALSE(ok);
      continue;
    }
    ASSERT_TRUE(ok);
    if (c.kind == I) {
      EXPECT_EQ(p.result.type, ET_INT);
      // Going through int64_t keeps the conversion from double in range before it is narrowed to
      // 32 bits.
      EXPECT_EQ(p.result.v.i, (int32_t)(int64_t)c.value);
    } else {
      EXPECT_EQ(p.result.type, ET_FLT);
      // The expected value is rounded to float first, as the result has no more precision than
      // that, and the comparison allows for a few last-place units.
      EXPECT_FLOAT_EQ(p.result.v.f, (float)c.value);
    }
  }
}

TEST_F(ExprTables, SymbolsTablesByInletAndStore) {
  ex_prog p;
  // The index -1 reads no value but yields the table's name as a symbol, which is how a table can
  // be passed to a function.
  ASSERT_EQ(ex_compile("t[-1]", &p), 0);
  ASSERT_TRUE(ex_run(&p));
  EXPECT_EQ(p.result.type, ET_SYM);
  EXPECT_EQ(p.result.v.s, gensym("t"));

  // A symbol variable names the table; unset it reports its slot from 0.
  ASSERT_EQ(ex_compile("$s2[0] + size(\"$s2\")", &p), 0);
  // The slot gets the symbol type from $s2 alone, whether it is indexed or quoted as a function
  // argument; $s2 lands in vars[1].
  EXPECT_EQ(p.vars[1].type, ET_SI);
  {
    ConsoleCapture cap;
    EXPECT_FALSE(ex_run(&p));
    EXPECT_TRUE(cap.has(error_line("expr: no string for inlet 1"))) << cap.text();
  }
  // Filling the slot is enough: the same compiled program runs again and gives t[0] + size, 10 +
  // 3.
  p.vars[1].v.s = gensym("t");
  ASSERT_TRUE(ex_run(&p));
  EXPECT_EQ(p.result.v.i, 13);

  // store wraps the index by the size, counts a negative index as 0 and gives the value.
  ASSERT_EQ(ex_compile("store(\"t\", 5, 99) + store(\"t\", -4, 7)", &p), 0);
  // Index 5 becomes 5 % 3 = 2 and -4 becomes 0, so 99 and 7 land at the two ends, the 20 between
  // them stays, and the sum of the stored values is 106.
  ASSERT_TRUE(ex_run(&p));
  EXPECT_EQ(p.result.v.i, 106);
  EXPECT_EQ(g_tabs[gensym("t")], (std::vector<int32_t>{7, 20, 99}));
}

// The upper bound of random is left out, so the draws run from 3 to 9. The one compiled program is
// run 200 times, which also shows that a run doesn't use it up.
TEST_F(ExprTables, RandomStaysInItsRangeAndTheFunctionTableIsComplete) {
  ex_prog p;
  ASSERT_EQ(ex_compile("random(3, 10)", &p), 0);
  for (int k = 0; k < 200; k++) {
    ASSERT_TRUE(ex_run(&p));
    EXPECT_GE(p.result.v.i, 3);
    EXPECT_LT(p.result.v.i, 10);
  }
  const char *names[] = {"min", "max", "int", "float", "pow", "sqrt", "exp", "log10", "ln", "log",
                         "sin", "cos", "tan", "asin", "acos", "atan", "atan2", "sinh", "cosh",
                         "tanh", "fact", "random", "abs", "size", "sum", "Sum", "avg", "Avg",
                         "store", "checksum", "bitfill"};
  // An ASSERT, because the loop below reads 31 entries and would run past the end of a shorter
  // table. Names are compared by position, so a reordered table fails too.
  ASSERT_EQ(ex_nfuncs, 31);
  for (int k = 0; k < 31; k++) EXPECT_STREQ(ex_funcs[k].name, names[k]);
}

}  // namespace

namespace {

using V = std::vector<std::string>;

// The left inlet computes and the others just store: int 5 on the right gives nothing, then int 9
// gives 9 - 5 = 4. A list fills the slots before computing, so 1 2 gives -1.
TEST_F(ExprTables, BoxesComputeFromTheirInlets) {
  // Input is converted to the slot's type: float 2.7 in $i1 is cut to 2 and gives 4, and float 1.5
  // as an index reads t[1], 20, through $i1 but keeps its fraction through $f1 and gives 15. The
  // last two rows stay silent, one because its result is a symbol and one because evaluation
  // fails.
  const ObjCase cases[] = {
      {"expr $f1 * 2", {{0, "int 3"}}, V{"0 float 6"}},
      {"expr $i1 * 2", {{0, "float 2.7"}}, V{"0 int 4"}},
      {"expr $i1 - $i2", {{1, "int 5"}, {0, "int 9"}, {0, "list 1 2"}}, V{"0 int 4", "0 int -1"}},
      {"expr $i1 + $f3", {{2, "float 0.5"}, {0, "int 1"}}, V{"0 float 1.5"}},
      {"expr $i1 + $f2", {{0, "set 5"}, {1, "int 2"}, {0, "bang"}}, V{"0 float 2"}},
      {"expr t[$i1]", {{0, "int 2"}, {0, "float 1.5"}}, V{"0 int 30", "0 int 20"}},
      {"expr t[$f1]", {{0, "float 1.5"}}, V{"0 int 15"}},
      {"expr $s1[1]", {{0, "symbol t"}}, V{"0 int 20"}},
      {"expr $s2[0] + $i1", {{1, "symbol t"}, {0, "int 1"}}, V{"0 int 11"}},
      {"expr 1 / 0", {{0, "bang"}, {0, "bang"}}, V{"0 int 1", "0 int 1"}},
      {"expr t[-1]", {{0, "bang"}}, V{}},
      {"expr nope[0]", {{0, "bang"}}, V{}},
  };
  for (const ObjCase &c : cases) EXPECT_EQ(run(c.box, c.inputs), c.out) << c.box;
}

// The highest slot number sets the inlet count, so $i1 and $f3 make three inlets. The middle one
// belongs to no variable and refuses what it gets.
TEST_F(ExprTables, BoxInletsAndTheirComplaints) {
  ConsoleCapture cap;
  t_object *x = make("expr $i1 + $f3");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(inlet_count(x), 3);
  EXPECT_EQ(outlet_count(x), 1);
  send(x, 1, "int 5");
  // in, ft and sm carry an inlet number counted from 0, while the complaints count from 1: in9 is
  // reported as inlet 10, ft1 as inlet 2 and sm2 as inlet 3.
  send(x, 0, "in9 5");
  send(x, 0, "ft1 5.5");
  send(x, 0, "sm2 foo");
  EXPECT_EQ(cap.lines(), (V{error_line("expr_integer: bad type for inlet 2"),
                            error_line("expr_integer: bad type for inlet 10"),
                            error_line("expr_flt: bad type for inlet 2"),
                            error_line("expr: list: bad type for inlet 3")}));
  release(x);

  ConsoleCapture cap2;
  x = make("expr $s1[0]");
  ASSERT_NE(x, nullptr);
  // A number can't name a table, so $s1 refuses it; the symbol sent next is of the type it wants.
  send(x, 0, "set 5");
  send(x, 0, "symbol t");
  EXPECT_TRUE(cap2.has(error_line("expr: list: inlet 1 expects a symbol"))) << cap2.text();
  release(x);

  ConsoleCapture cap3;
  x = make("expr t[-1]");
  watch_all(x);
  // The result is the table's symbol, which the box doesn't put out: it complains and sends
  // nothing.
  send(x, 0, "bang");
  EXPECT_TRUE(rec_take().empty());
  EXPECT_EQ(cap3.lines(), V{error_line("expr_bang: unrecognized result 7")});
  release(x);
}

TEST_F(ExprTables, BadBoxesMakeNoObject) {
  {
    ConsoleCapture cap;
    EXPECT_EQ(make("expr"), nullptr);
    EXPECT_TRUE(cap.has(error_line("expr: missing an expression"))) << cap.text();
  }
  {
    ConsoleCapture cap;
    // The first text lacks an operand between its signs, the second leaves a parenthesis open, and
    // the third has no type letter after the dollar sign.
    EXPECT_EQ(make("expr - - 2"), nullptr);
    EXPECT_EQ(make("expr ( 1"), nullptr);
    EXPECT_EQ(make("expr $1 + 2"), nullptr);
  }
  {
    // 300 characters of "1 + 1 + ...": cut at 255, which ends in an operator.
    std::string text = "expr";
    while (text.size() < 300) text += " 1 +";
    // The closing 1 makes the full text a valid expression, so it is the cut that gets the box
    // refused.
    text += " 1";
    ConsoleCapture cap;
    EXPECT_EQ(make(text), nullptr);
    EXPECT_TRUE(cap.has(error_line("expr: args truncated"))) << cap.text();
  }
}

// expr_new and expr_eval offer the same language without a box: inputs come as atoms, the result
// goes into an atom, and the types array tells the caller what each input must be.
TEST_F(ExprTables, ExportedCallsCompileAndEvaluate) {
  std::vector<t_atom> text = atoms_of("$i1 + $i2");
  t_atom types[9];
  // The 77 is a marker: finding it again below shows that expr_new sets a_type and leaves the
  // value part alone.
  for (auto &t : types) atom_setlong(&t, 77);
  void *e = expr_new((int16_t)text.size(), text.data(), types);
  ASSERT_NE(e, nullptr);
  // The type codes are 1 for an int input and 0 for a slot the text doesn't use; further down, 2
  // marks a float, 3 a symbol and 4 the $~ form.
  EXPECT_EQ(types[0].a_type, 1);
  EXPECT_EQ(types[1].a_type, 1);
  EXPECT_EQ(types[2].a_type, 0);
  EXPECT_EQ(types[0].a_w.w_long, 77);
  t_atom in[2], r;
  atom_setlong(&in[0], 5);
  // Only one atom is passed for two inputs, so $i2 still has its starting 0 and the sum is 5. With
  // both given it is 5 + 4 = 9.
  ASSERT_EQ(expr_eval(e, 1, in, &r), 1);
  EXPECT_EQ(r.a_type, A_LONG);
  EXPECT_EQ(r.a_w.w_long, 5);
  atom_setlong(&in[1], 4);
  ASSERT_EQ(expr_eval(e, 2, in, &r), 1);
  EXPECT_EQ(r.a_w.w_long, 9);
  freeobject(e);

  std::vector<t_atom> ftext = atoms_of("$f1 * 2 + size(\"$s2\")");
  e = expr_new((int16_t)ftext.size(), ftext.data(), types);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(types[0].a_type, 2);
  EXPECT_EQ(types[1].a_type, 3);
  atom_setfloat(&in[0], 1.25);
  atom_setsym(&in[1], gensym("t"));
  // 1.25 * 2 is 2.5, and the size of t adds 3, so the result is the float 5.5.
  ASSERT_EQ(expr_eval(e, 2, in, &r), 1);
  EXPECT_EQ(r.a_type, A_FLOAT);
  EXPECT_FLOAT_EQ(r.a_w.w_float, 5.5f);
  freeobject(e);

  ConsoleCapture cap;
  std::vector<t_atom> bad = atoms_of("1 +");
  EXPECT_EQ(expr_new((int16_t)bad.size(), bad.data(), types), nullptr);
  EXPECT_TRUE(cap.has("bad expression 1 + ")) << cap.text();
  // The $~ form is refused by expr_new, but its type code is still written, so the caller can see
  // which input was at issue.
  std::vector<t_atom> sig = atoms_of("$~1 + 1");
  EXPECT_EQ(expr_new((int16_t)sig.size(), sig.data(), types), nullptr);
  EXPECT_EQ(types[0].a_type, 4);
  EXPECT_TRUE(cap.has("expr: bad type (14) inlet = 0")) << cap.text();
  t_object *other = make("expr 1");
  // The address of a plain int has no object header behind it; expr_eval must turn it down with 0,
  // just as it does null. An ordinary expr box is accepted, although expr_new didn't make it.
  int not_an_object = 0;
  EXPECT_EQ(expr_eval(&not_an_object, 0, nullptr, &r), 0);
  EXPECT_EQ(expr_eval(nullptr, 0, nullptr, &r), 0);
  EXPECT_EQ(expr_eval(other, 0, nullptr, &r), 1);
  EXPECT_TRUE(cap.has("invalid object for expr_eval")) << cap.text();
  release(other);
}

}  // namespace

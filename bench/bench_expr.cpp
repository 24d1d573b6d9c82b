// Expression speed: one evaluation of a compiled expression of ten operators over int and
// float variables, through the evaluator the expr box uses and through the exported calls, and
// an expression that reads a named table.
#include <benchmark/benchmark.h>

#include "kernel/kernel_internal.h"
#include "kel/kel_expr.h"
#include "objects/expr_internal.h"
#include "objects/table_internal.h"

namespace {

void BM_ExprEval10Operators(benchmark::State &state) {
  kel_kernel_init();
  ex_prog prog;
  // + * - / % << & == || - (unary) : ten operators
  if (ex_compile("($i1 + $i2 * 3 - $f3 / 2.5) % 7 << 1 & 255 == -$i2 || $i1", &prog) != 0) {
    state.SkipWithError("compile failed");
    return;
  }
  int32_t n = 0;
  for (auto _ : state) {
    prog.vars[0].v.i = n++;
    prog.vars[1].v.i = 5;
    prog.vars[2].v.f = 1.5f;
    bool ok = ex_run(&prog);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(prog.result.v.i);
  }
}
BENCHMARK(BM_ExprEval10Operators);

// The same expression through expr_new and expr_eval, with the values as atoms.
void BM_ExprEval10OperatorsExported(benchmark::State &state) {
  kel_kernel_init();
  t_atom text;
  atom_setsym(&text, gensym("($i1 + $i2 * 3 - $f3 / 2.5) % 7 << 1 & 255 == -$i2 || $i1"));
  t_atom types[9];
  void *x = expr_new(1, &text, types);
  if (!x) {
    state.SkipWithError("compile failed");
    return;
  }
  t_atom in[3], out;
  atom_setlong(in + 1, 5);
  atom_setfloat(in + 2, 1.5);
  t_atom_long n = 0;
  for (auto _ : state) {
    atom_setlong(in, n++);
    benchmark::DoNotOptimize(expr_eval(x, 3, in, &out));
    benchmark::DoNotOptimize(out.a_w.w_long);
  }
  freeobject(x);
}
BENCHMARK(BM_ExprEval10OperatorsExported);

// Three reads of a named table of 128 values (one interpolated) and four operators.
void BM_ExprEvalTableReads(benchmark::State &state) {
  kel_kernel_init();
  tabwind_install();
  t_tablestore *t = tabwind_get(TAB_EMBED | TAB_NOASK, gensym("bench_table"), 128, 128, 0, 0, 210, 167, 0, 0);
  if (!t) {
    state.SkipWithError("no table");
    return;
  }
  for (int32_t i = 0; i < t->size; i++) tabwind_values(t)[i] = i * 3;
  ex_prog prog;
  if (ex_compile("bench_table[$i1] + bench_table[$i1 + 1] * 2 - bench_table[$f2]", &prog) != 0) {
    state.SkipWithError("compile failed");
    return;
  }
  int32_t n = 0;
  for (auto _ : state) {
    prog.vars[0].v.i = n++ & 127;
    prog.vars[1].v.f = 17.25f;
    benchmark::DoNotOptimize(ex_run(&prog));
    benchmark::DoNotOptimize(prog.result.v.i);
  }
  tabwind_release(t);
}
BENCHMARK(BM_ExprEvalTableReads);

}  // namespace

BENCHMARK_MAIN();

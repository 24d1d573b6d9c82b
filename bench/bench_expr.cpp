// Expression speed: one evaluation of a compiled expression of ten operators over int and
// float variables, through the evaluator the expr box uses.
#include <benchmark/benchmark.h>

#include "kernel/kernel_internal.h"
#include "objects/expr_internal.h"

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

}  // namespace

BENCHMARK_MAIN();

// Loading a document of subpatchers nested n deep, each in a box of the one above, and freeing
// it: the time grows with n, not with its square (the fitted complexity is printed).
#include <benchmark/benchmark.h>

#include <string>

#include "kel/kel.h"
#include "patcher/patcher_internal.h"
#include "shell/shell_internal.h"

namespace {

std::string nested_document(int n) {
  std::string text;
  for (int i = 0; i < n; i++) text += "#N vpatcher 0 0 100 100;\n";
  text += "#P newex 10 10 60 196617 t b;\n";
  for (int i = 1; i < n; i++) text += "#P pop;\n#P newobj 10 10 50 196617 p;\n";
  text += "#P pop;\n";
  return text;
}

void BM_LoadAndFreeNested(benchmark::State &state) {
  static bool started = [] {
    kel_runtime_init();
    return true;
  }();
  (void)started;
  const std::string text = nested_document((int)state.range(0));
  for (auto _ : state) {
    t_patcher *p = patcher_loadtext(text.data(), (t_atom_long)text.size());
    if (!p) {
      state.SkipWithError("the document built no patcher");
      break;
    }
    freeobject(p);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoadAndFreeNested)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(PATCHER_MOSTNESTED)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

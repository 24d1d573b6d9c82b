// Loading a document of n boxes in a ring of n cords, and quitting it: parse the text, build the
// patcher, send the loadbangs and free it all. Reports the heap taken per box with its cord.
// Run with --write=FILE to write the 20,000-box document instead, its boxes of the built-in
// "t b" so that KelRT can open it.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "chain_document.h"
#include "kel/kel.h"
#include "kernel/kernel_internal.h"
#include "patcher/patcher_internal.h"
#include "shell/shell_internal.h"

namespace {

struct Pass {
  t_object ob;
};
t_class *pass_class = nullptr;

void *pass_new(t_symbol *, long, t_atom *) {
  auto *x = (Pass *)object_alloc(pass_class);
  if (x) outlet_append(x, nullptr);
  return x;
}
void *pass_bang(Pass *x) { return x; }

void start() {
  if (pass_class) return;
  kel_runtime_init();
  pass_class = class_new("bench_pass", nullptr, nullptr, sizeof(Pass), nullptr, 0);
  class_addmethod(pass_class, (method)pass_bang, "bang", 0);
  class_register(gensym("box"), pass_class);
  object_maker_addcreator(gensym("bench_pass"), (method)pass_new, A_GIMME, 0);
}

// The C heap in use and the pool arenas taken beside it.
size_t heap_in_use() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd + mempool_mappedbytes();
}

t_patcher *load(const std::string &text) { return patcher_loadtext(text.data(), (t_atom_long)text.size()); }

void BM_LoadAndQuitChain(benchmark::State &state) {
  start();
  const int n = (int)state.range(0);
  const std::string text = chain_document(n, "bench_pass");
  // The heap a loaded document holds, measured once on a first load of this size: the pools keep
  // their arenas for the loads that follow.
  static size_t per_box[2] = {};
  size_t &measured = per_box[n > 20000];
  if (!measured) {
    const size_t before = heap_in_use();
    t_patcher *p = load(text);
    if (!p) {
      state.SkipWithError("the document built no patcher");
      return;
    }
    measured = (heap_in_use() - before) / (size_t)n;
    _sym_P->s_thing = nullptr;
    freeobject(p);
  }
  for (auto _ : state) {
    t_patcher *p = load(text);
    if (!p) {
      state.SkipWithError("the document built no patcher");
      break;
    }
    _sym_P->s_thing = nullptr;
    freeobject(p);
  }
  state.counters["bytes_per_box"] = (double)measured;
}
BENCHMARK(BM_LoadAndQuitChain)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  for (int i = 1; i < argc; i++) {
    if (!std::strncmp(argv[i], "--write=", 8)) {
      FILE *f = std::fopen(argv[i] + 8, "wb");
      if (!f) return 1;
      const std::string text = chain_document(20000, "t b");
      const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
      return std::fclose(f) == 0 && ok ? 0 : 1;
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

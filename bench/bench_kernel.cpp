// Kernel speed: symbol look-ups (with a million dynamic names) and typed dispatch.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>
#include <vector>

#include "kel/kel.h"
#include "kernel/kernel_internal.h"

namespace {

struct Counter {
  t_object ob;
  t_atom_long total;
};

void *counter_add(Counter *x, t_atom_long a, t_atom_long b) {
  x->total += a + b;
  return nullptr;
}

void *counter_scale(Counter *x, t_atom_long a, double f) {
  x->total += (t_atom_long)(a * f);
  return nullptr;
}

void *counter_four(Counter *x, t_atom_long a, t_atom_long b, t_atom_long c, t_atom_long d) {
  x->total += a + b + c + d;
  return nullptr;
}

void *counter_five(Counter *x, t_atom_long a, t_symbol *s, double f, t_atom_long b, t_atom_long c) {
  x->total += a + b + c + (t_atom_long)f + (s ? 1 : 0);
  return nullptr;
}

void *counter_six(Counter *x, t_atom_long a, t_atom_long b, t_atom_long c, t_atom_long d, t_atom_long e, t_atom_long f) {
  x->total += a + b + c + d + e + f;
  return nullptr;
}

t_object *make_counter() {
  static t_class *c = [] {
    kel_kernel_init();
    t_class *k = class_new("bench_counter", nullptr, nullptr, sizeof(Counter), nullptr, 0);
    class_addmethod(k, (method)counter_add, "add", A_LONG, A_LONG, 0);
    class_addmethod(k, (method)counter_scale, "scale", A_LONG, A_FLOAT, 0);
    class_addmethod(k, (method)counter_four, "four", A_LONG, A_LONG, A_LONG, A_LONG, 0);
    class_addmethod(k, (method)counter_five, "five", A_LONG, A_SYM, A_FLOAT, A_LONG, A_LONG, 0);
    class_addmethod(k, (method)counter_six, "six", A_LONG, A_LONG, A_LONG, A_LONG, A_LONG, A_LONG, 0);
    class_register(nullptr, k);
    return k;
  }();
  return object_alloc(c);
}

void BM_gensym_static(benchmark::State &state) {
  kel_kernel_init();
  for (auto _ : state) benchmark::DoNotOptimize(gensym("bang"));
}
BENCHMARK(BM_gensym_static);

void BM_gensym_dynamic(benchmark::State &state) {
  kel_kernel_init();
  gensym("a_dynamic_symbol_name");
  for (auto _ : state) benchmark::DoNotOptimize(gensym("a_dynamic_symbol_name"));
}
BENCHMARK(BM_gensym_dynamic);

// Texts of the form unique symbols take: "u", three random digits, a six-digit counter.
struct UniqueNames {
  std::vector<std::array<char, 16>> texts;
  explicit UniqueNames(int n, int first, unsigned seed) : texts(n) {
    std::mt19937 random(seed);
    for (int i = 0; i < n; i++) std::snprintf(texts[i].data(), 16, "u%03u%06d", (unsigned)(random() % 1000), first + i);
  }
};

constexpr int kMillion = 1000000;

// The table with a million dynamic names, made once for the benchmarks that need it.
const UniqueNames &million_names() {
  static UniqueNames *names = [] {
    kel_kernel_init();
    auto *n = new UniqueNames(kMillion, 1, 1);
    for (auto &t : n->texts) gensym(t.data());
    return n;
  }();
  return *names;
}

// Finding existing names in the table of a million: a working set of the given number of them,
// spread evenly over the whole table, visited in a shuffled order. A program looks up the names
// it uses again and again; the larger sets fall out of the caches and the address translation
// buffers, and then measure the memory's latency more than the table.
void BM_gensym_1M_existing(benchmark::State &state) {
  const auto &all = million_names().texts;
  std::vector<std::array<char, 16>> order;
  for (size_t i = 0; i < all.size(); i += all.size() / state.range(0)) order.push_back(all[i]);
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(gensym(order[i].data()));
    if (++i == order.size()) i = 0;
  }
}
BENCHMARK(BM_gensym_1M_existing)->Arg(1000)->Arg(10000)->Arg(kMillion);

// Adding new names to the table of a million; each run adds a million more (the table's growth
// is part of the cost).
void BM_gensym_1M_new(benchmark::State &state) {
  static int next = kMillion + 1;
  million_names();
  UniqueNames fresh(kMillion, next, 2);
  next += kMillion;
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(gensym(fresh.texts[i++].data()));
}
BENCHMARK(BM_gensym_1M_new)->Iterations(kMillion);

void BM_typedmess_two_longs(benchmark::State &state) {
  t_object *x = make_counter();
  t_symbol *add = gensym("add");
  t_atom av[2];
  av[0].a_type = av[1].a_type = A_LONG;
  av[0].a_w.w_long = 1;
  av[1].a_w.w_long = 2;
  typedmess(x, add, 2, av);
  for (auto _ : state) typedmess(x, add, 2, av);
  freeobject(x);
}
BENCHMARK(BM_typedmess_two_longs);

void BM_typedmess_long_float(benchmark::State &state) {
  t_object *x = make_counter();
  t_symbol *scale = gensym("scale");
  t_atom av[2];
  av[0].a_type = A_LONG;
  av[0].a_w.w_long = 3;
  av[1].a_type = A_FLOAT;
  av[1].a_w.w_float = 0.5f;
  typedmess(x, scale, 2, av);
  for (auto _ : state) typedmess(x, scale, 2, av);
  freeobject(x);
}
BENCHMARK(BM_typedmess_long_float);

// Typed dispatch of four to six arguments: (long x4), (long, symbol, float, long, long) and
// (long x6).
void BM_typedmess_args(benchmark::State &state) {
  t_object *x = make_counter();
  const int n = (int)state.range(0);
  t_symbol *sel = gensym(n == 4 ? "four" : n == 5 ? "five" : "six");
  t_atom av[6];
  for (int i = 0; i < n; i++) {
    av[i].a_type = A_LONG;
    av[i].a_w.w_long = i + 1;
  }
  if (n == 5) {
    av[1].a_type = A_SYM;
    av[1].a_w.w_sym = gensym("s");
    av[2].a_type = A_FLOAT;
    av[2].a_w.w_float = 1.5f;
  }
  typedmess(x, sel, (short)n, av);
  for (auto _ : state) typedmess(x, sel, (short)n, av);
  freeobject(x);
}
BENCHMARK(BM_typedmess_args)->Arg(4)->Arg(5)->Arg(6);

void BM_object_isvalid(benchmark::State &state) {
  t_object *x = make_counter();
  for (auto _ : state) benchmark::DoNotOptimize(object_isvalid(x));
  freeobject(x);
}
BENCHMARK(BM_object_isvalid);

}  // namespace

BENCHMARK_MAIN();

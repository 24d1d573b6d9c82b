// Kernel speed: symbol look-ups and typed dispatch of a two-argument message.
#include <benchmark/benchmark.h>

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

t_object *make_counter() {
  static t_class *c = [] {
    kel_kernel_init();
    t_class *k = class_new("bench_counter", nullptr, nullptr, sizeof(Counter), nullptr, 0);
    class_addmethod(k, (method)counter_add, "add", A_LONG, A_LONG, 0);
    class_addmethod(k, (method)counter_scale, "scale", A_LONG, A_FLOAT, 0);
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

void BM_typedmess_two_longs(benchmark::State &state) {
  t_object *x = make_counter();
  t_symbol *add = gensym("add");
  t_atom av[2];
  av[0].a_type = av[1].a_type = A_LONG;
  av[0].a_w.w_long = 1;
  av[1].a_w.w_long = 2;
  typedmess(x, add, 2, av);  // prepares the call interface once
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

void BM_object_isvalid(benchmark::State &state) {
  t_object *x = make_counter();
  for (auto _ : state) benchmark::DoNotOptimize(object_isvalid(x));
  freeobject(x);
}
BENCHMARK(BM_object_isvalid);

}  // namespace

BENCHMARK_MAIN();

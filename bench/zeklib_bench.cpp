// Matrix copies of the matrix library: a 640 x 480 4-plane matrix copied into one of the same
// type, and converted between char and float32 cells, per iteration.
#include <benchmark/benchmark.h>

#include "kel/kel.h"
#include "shell/shell_internal.h"
#include "zeklib.h"

namespace {

void *make_matrix(t_symbol *type) {
  static bool started = false;
  if (!started) {
    kel_runtime_init();
    zeklib_init();
    started = true;
  }
  t_zek_matrix_info info{};
  info.type = type;
  info.planecount = 4;
  info.dimcount = 2;
  info.dim[0] = 640;
  info.dim[1] = 480;
  return zek_matrix_new(&info);
}

void copy(benchmark::State &state, t_symbol *(*from)(), t_symbol *(*to)()) {
  void *src = make_matrix(from());
  void *dst = make_matrix(to());
  for (auto _ : state) benchmark::DoNotOptimize(zek_matrix_frommatrix(dst, src));
  state.SetItemsProcessed(state.iterations() * 640 * 480);
  zek_object_free(src);
  zek_object_free(dst);
}

t_symbol *char_type() { return _sym_char; }
t_symbol *float_type() { return _sym_float32; }

void BM_CopyChar(benchmark::State &state) { copy(state, char_type, char_type); }
void BM_CharToFloat32(benchmark::State &state) { copy(state, char_type, float_type); }
void BM_Float32ToChar(benchmark::State &state) { copy(state, float_type, char_type); }

BENCHMARK(BM_CopyChar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CharToFloat32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Float32ToChar)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

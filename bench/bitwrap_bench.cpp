// The rescaler's speed on one core: a 1920 x 1080 picture to 640 x 360 with the Mitchell
// filter (the box-image case), and the same picture enlarged a little with Lanczos-3.
#include <benchmark/benchmark.h>

#include <vector>

#include "kel/kel_bitwrap.h"

namespace {

struct Area {
  std::vector<unsigned char> px;
  bitwrap_bitmap map;
  Area(int w, int h) : px(size_t(w) * h * 4) {
    for (size_t i = 0; i < px.size(); ++i) px[i] = (unsigned char)(i * 2654435761u >> 24);
    map = {px.data(), w, h, w * 4, 4, 8, {0, 0}};
  }
};

void rescale(benchmark::State &state, int sw, int sh, int dw, int dh, bitwrap_filter_fn f) {
  bitwrap_init();
  Area src(sw, sh), dst(dw, dh);
  for (auto _ : state) {
    if (bitwrap_interp(&src.map, &dst.map, f, 0) != 0) state.SkipWithError("rescale failed");
    benchmark::DoNotOptimize(dst.px.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * dw * dh);
}

void BM_Rescale1920x1080To640x360Mitchell(benchmark::State &state) {
  rescale(state, 1920, 1080, 640, 360, bitwrap_mitchell_filter);
}
BENCHMARK(BM_Rescale1920x1080To640x360Mitchell)->Unit(benchmark::kMillisecond);

void BM_Rescale640x360To800x450Lanczos3(benchmark::State &state) {
  rescale(state, 640, 360, 800, 450, bitwrap_lanczos3_filter);
}
BENCHMARK(BM_Rescale640x360To800x450Lanczos3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

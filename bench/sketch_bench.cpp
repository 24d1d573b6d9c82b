// Sketch drawing speed on Mesa's software rasterizer: a 1024 x 768 sketch cleared and redrawn
// with 10,000 small shapes (filled quads and 8-sided circles) per iteration, through the
// messages an external sends, and the finished picture taken with getnative.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "kel/kel.h"
#include "shell/shell_internal.h"

namespace {

constexpr int kShapes = 10000;

t_atom fl(double v) {
  t_atom a;
  atom_setfloat(&a, v);
  return a;
}

void *make_sketch(t_atom_long fsaa) {
  static bool started = false;
  if (!started) {
    // The last argument 0 keeps a value already in the environment, so a caller can choose another
    // driver. Both are set before the runtime starts and any sketch is made.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("EGL_PLATFORM", "surfaceless", 0);
    kel_runtime_init();
    started = true;
  }
  t_atom size[2];
  atom_setlong(size, 1024);
  atom_setlong(size + 1, 768);
  void *x = object_new_typed(_sym_nobox, gensym("sketch"), 2, size);
  if (x) object_attr_setlong(x, gensym("fsaa"), fsaa);
  return x;
}

void BM_SketchRedraw10000Shapes(benchmark::State &state) {
  void *x = make_sketch(state.range(0));
  if (!x) {
    state.SkipWithError("no OpenGL");
    return;
  }
  // Fixed pseudo-random places and colours, in world units (aspect 4:3).
  std::vector<t_atom> quads, colors;
  // The seed restarts on each call, so the runs with fsaa 0 and 1 draw identical shapes.
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245 + 12345;
    // Bits 8 to 23 divided by 65535 give a value from 0 to 1, both ends included.
    return double((seed >> 8) & 0xFFFF) / 65535.0;
  };
  for (int i = 0; i < kShapes; ++i) {
    const double cx = next() * 2.6 - 1.3, cy = next() * 1.9 - 0.95, s = 0.01 + 0.02 * next();
    // Four corners of x, y, z make 12 atoms a shape, hence the stride of 12 below; colours take 3.
    const double pts[12] = {cx - s, cy - s, 0, cx + s, cy - s, 0, cx + s, cy + s, 0, cx - s, cy + s, 0};
    for (double p : pts) quads.push_back(fl(p));
    for (int k = 0; k < 3; ++k) colors.push_back(fl(next()));
  }
  t_atom slices;
  atom_setlong(&slices, 8);
  object_method_typed(x, gensym("shapeslice"), 1, &slices, nullptr);
  for (auto _ : state) {
    object_method_typed(x, gensym("glclear"), 0, nullptr, nullptr);
    for (int i = 0; i < kShapes; ++i) {
      object_method_typed(x, gensym("glcolor"), 3, &colors[3 * (size_t)i], nullptr);
      // Odd shapes are quads; even ones pass just the first two atoms, so the circle is placed at
      // the corner (cx - s, cy - s).
      if (i % 2) {
        object_method_typed(x, gensym("quad"), 12, &quads[12 * (size_t)i], nullptr);
      } else {
        object_method_typed(x, gensym("moveto"), 2, &quads[12 * (size_t)i], nullptr);
        t_atom r = fl(0.015);
        object_method_typed(x, gensym("circle"), 1, &r, nullptr);
      }
    }
    // Taken inside the timed loop, so each iteration includes finishing the picture.
    benchmark::DoNotOptimize(object_method(x, gensym("getnative")));
  }
  state.counters["shapes_per_second"] = benchmark::Counter(kShapes * (double)state.iterations(), benchmark::Counter::kIsRate);
  freeobject(x);
}
// Wall time also covers rasterizer work on other threads, which the main thread's CPU time would
// miss.
BENCHMARK(BM_SketchRedraw10000Shapes)->Arg(0)->Arg(1)->ArgName("fsaa")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// QuickDraw speed in a 1024 x 768 port: 10,000 small rectangles filled and framed, a polygon
// as large as the coordinate plane painted, and 10,000 short strings drawn, per iteration.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "toolbox/fonts.h"
#include "toolbox/quickdraw.h"

namespace {

constexpr int kCount = 10000;

// A 1024 x 768 world made current for one benchmark.
struct Port {
  GWorldPtr world = nullptr;
  Port() {
    Rect bounds{0, 0, 768, 1024};
    NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0);
    SetGWorld(world, nullptr);
    EraseRect(&bounds);
  }
  ~Port() {
    SetGWorld(nullptr, nullptr);
    DisposeGWorld(world);
  }
};

// Box-sized rectangles spread over the port (a fixed pseudo-random walk).
std::vector<Rect> rectangles() {
  std::vector<Rect> rects;
  uint32_t seed = 12345;
  for (int i = 0; i < kCount; ++i) {
    seed = seed * 1103515245 + 12345;
    int16_t left = int16_t((seed >> 8) % 980), top = int16_t((seed >> 20) % 740);
    rects.push_back(Rect{top, left, int16_t(top + 18), int16_t(left + 40)});
  }
  return rects;
}

void BM_FillAndFrame10000Rects(benchmark::State &state) {
  Port port;
  std::vector<Rect> rects = rectangles();
  RGBColor fill{0xDDDD, 0xDDDD, 0xDDDD}, edge{0, 0, 0};
  for (auto _ : state) {
    for (const Rect &r : rects) {
      RGBForeColor(&fill);
      PaintRect(&r);
      RGBForeColor(&edge);
      MacFrameRect(&r);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_FillAndFrame10000Rects)->Unit(benchmark::kMillisecond);

// A polygon reaching the edges of the coordinate plane costs the port's rows, not the plane's.
void BM_PaintPolygonAcrossThePlane(benchmark::State &state) {
  Port port;
  PolyHandle poly = OpenPoly();
  MoveTo(-32768, -32768);
  LineTo(32767, -30000);
  LineTo(32767, 32767);
  LineTo(-32768, 32000);
  LineTo(-32768, -32768);
  ClosePoly();
  for (auto _ : state) {
    PaintPoly(poly);
    benchmark::ClobberMemory();
  }
  KillPoly(poly);
}
BENCHMARK(BM_PaintPolygonAcrossThePlane)->Unit(benchmark::kMillisecond);

void BM_Draw10000Strings(benchmark::State &state) {
  Port port;
  std::vector<Rect> rects = rectangles();
  TextFont(geneva);
  TextSize(10);
  char text[16];
  std::vector<std::vector<uint8_t>> strings;
  for (int i = 0; i < kCount; ++i) {
    int n = std::snprintf(text, sizeof text, "metro %d", i % 1000);
    std::vector<uint8_t> p(1, uint8_t(n));
    p.insert(p.end(), text, text + n);
    strings.push_back(p);
  }
  for (auto _ : state) {
    for (int i = 0; i < kCount; ++i) {
      MoveTo(int16_t(rects[size_t(i)].left + 3), int16_t(rects[size_t(i)].top + 13));
      DrawString(strings[size_t(i)].data());
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Draw10000Strings)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

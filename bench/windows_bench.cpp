// Window Manager speed on the headless desktop: 200 windows opened, each moved, the desktop
// composited with its visible parts, and all closed, per iteration (the target is 100 ms).
#include <benchmark/benchmark.h>

#include <vector>

#include "toolbox/events.h"
#include "toolbox/windows.h"

namespace {

constexpr int kWindows = 200;

void BM_OpenMoveClose200Windows(benchmark::State &state) {
  const uint8_t title[] = "\x06window";
  std::vector<WindowPtr> windows;
  windows.reserve(kWindows);
  for (auto _ : state) {
    for (int i = 0; i < kWindows; ++i) {
      int16_t left = int16_t(20 + (i * 37) % 700), top = int16_t(40 + (i * 53) % 500);
      Rect r{top, left, int16_t(top + 150), int16_t(left + 200)};
      windows.push_back(NewCWindow(nullptr, &r, title, true, zoomDocProc, reinterpret_cast<WindowPtr>(-1), true, 0));
    }
    for (int i = 0; i < kWindows; ++i) {
      WindowPtr w = windows[size_t(i)];
      Point p{0, 0};
      MacSetPort(w);
      LocalToGlobal(&p);
      MacMoveWindow(w, int16_t(p.h + 7), int16_t(p.v + 5), i % 4 == 0);
    }
    MacSetPort(nullptr);
    benchmark::DoNotOptimize(tb_desktop_composite());
    EventRecord ev;
    while (WaitNextEvent(everyEvent, &ev, 0, nullptr)) {
      if (ev.what == updateEvt) {
        BeginUpdate(reinterpret_cast<WindowPtr>(ev.message));
        EndUpdate(reinterpret_cast<WindowPtr>(ev.message));
      }
    }
    for (WindowPtr w : windows) DisposeWindow(w);
    windows.clear();
  }
}
BENCHMARK(BM_OpenMoveClose200Windows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

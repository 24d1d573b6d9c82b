// The desktop's cost per change: its windows' visible parts after a caret blink (drawing only)
// and after a window is brought to the front, with hundreds to thousands of cascaded windows;
// and a region built from the boxes of a large patcher with one UnionRgn per box.
#include <benchmark/benchmark.h>

#include <vector>

#include "toolbox/events.h"
#include "toolbox/quickdraw.h"
#include "toolbox/textedit.h"
#include "toolbox/windows.h"

namespace {

// n document windows cascaded down and to the right, wrapping at the screen's edge, so that
// each overlaps dozens of others.
std::vector<WindowPtr> cascade(int n) {
  tb_desktop_setsize(1920, 1080);
  const uint8_t title[] = "\x06window";
  std::vector<WindowPtr> windows;
  for (int i = 0; i < n; ++i) {
    const int16_t left = int16_t(10 + (i * 7) % 1400), top = int16_t(40 + (i * 5) % 600);
    Rect r{top, left, int16_t(top + 400), int16_t(left + 500)};
    windows.push_back(NewCWindow(nullptr, &r, title, true, zoomDocProc, reinterpret_cast<WindowPtr>(-1), true, 0));
  }
  return windows;
}

void close_all(std::vector<WindowPtr> &windows) {
  MacSetPort(nullptr);
  for (WindowPtr w : windows) DisposeWindow(w);
  windows.clear();
}

// Asks the desktop for the window under a point, which brings every visible part up to date.
void find_window() {
  WindowPtr w;
  benchmark::DoNotOptimize(MacFindWindow(Point{300, 300}, &w));
}

// The caret of a text field in the front window blinks: TextEdit draws it anew.
void BM_CaretBlinkWithCascade(benchmark::State &state) {
  std::vector<WindowPtr> windows = cascade(int(state.range(0)));
  MacSetPort(windows.back());
  Rect field{10, 10, 30, 200};
  TEHandle te = TENew(&field, &field);
  TEActivate(te);
  find_window();
  for (auto _ : state) {
    (*te)->caretTime = TickCount() - 30;
    TEIdle(te);
    find_window();
  }
  TEDispose(te);
  close_all(windows);
}
BENCHMARK(BM_CaretBlinkWithCascade)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_SelectWindowInCascade(benchmark::State &state) {
  std::vector<WindowPtr> windows = cascade(int(state.range(0)));
  find_window();
  size_t k = 0;
  for (auto _ : state) {
    SelectWindow(windows[k]);
    k = (k + windows.size() / 3 + 1) % windows.size();
    find_window();
  }
  close_all(windows);
}
BENCHMARK(BM_SelectWindowInCascade)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

// The boxes of a 20,000-box patcher laid out as bench/chain_document.h lays them: 50 to a row.
void BM_UnionRgnBoxByBox(benchmark::State &state) {
  const int n = int(state.range(0));
  RgnHandle all = NewRgn(), box = NewRgn();
  for (auto _ : state) {
    SetEmptyRgn(all);
    for (int k = 0; k < n; ++k) {
      const int16_t left = int16_t(10 + (k % 50) * 15), top = int16_t(10 + (k / 50) * 20);
      MacSetRectRgn(box, left, top, int16_t(left + 40), int16_t(top + 17));
      MacUnionRgn(all, box, all);
    }
    benchmark::DoNotOptimize(*all);
  }
  DisposeRgn(box);
  DisposeRgn(all);
}
BENCHMARK(BM_UnionRgnBoxByBox)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

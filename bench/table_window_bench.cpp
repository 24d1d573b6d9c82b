// The table window's full redraw (erase, layout, labels, one dot per column, frame) of a
// 100,000-value table in a large window, at 1:1 and zoomed out to show the whole table; the
// target is 16 ms, one display frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "objects/table_internal.h"
#include "shell/shell_internal.h"
#include "toolbox/events.h"
#include "toolbox/quickdraw.h"

namespace {

constexpr int kValues = 100000;

t_tablestore *make_table(int zoomout) {
  static bool started = false;
  if (!started) {
    kel_runtime_init();
    tb_desktop_setsize(1920, 1080);
    started = true;
  }
  t_tablestore *x = tabwind_get(TAB_SHOWN | TAB_NOASK, nullptr, kValues, 1024, 40, 60, 1240, 860, zoomout, 0);
  std::vector<int32_t> v(kValues);
  uint32_t r = 1;
  for (int32_t &e : v) e = int32_t((r = r * 1664525u + 1013904223u) >> 22);
  tabwind_replace(x, v.data(), kValues);
  EventRecord ev;
  while (WaitNextEvent(everyEvent, &ev, 0, nullptr)) main_dispatchevent(&ev);
  return x;
}

void BM_RedrawTable100k(benchmark::State &state) {
  t_tablestore *x = make_table(int(state.range(0)));
  for (auto _ : state) {
    tabwind_redrawwindow(x);
    benchmark::ClobberMemory();
  }
  state.counters["columns"] = x->plotw;
  state.counters["shown"] = tabwind_shown(x) ? 1 : 0;
  tabwind_release(x);
}
// At 1:1 one value a column over the plot's 1,118 columns; at 1:64 the whole table's 1,562
// columns, of which the plot shows 1,118.
BENCHMARK(BM_RedrawTable100k)->Arg(0)->Arg(6)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

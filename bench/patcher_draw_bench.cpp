// Drawing a patcher window of 5,000 object boxes and 5,000 cords at 1920 by 1080: the whole
// window (the window's update), one number-box-sized area of it, and one box marked and drawn
// by the redraw element (the targets are 16 ms, 0.1 ms and 0.1 ms).
#include <benchmark/benchmark.h>

#include <string>

#include "kel/kel.h"
#include "kel/kel_qelem.h"
#include "patcher/patcher_internal.h"
#include "shell/shell_internal.h"
#include "toolbox/windows.h"

namespace {

constexpr int kColumns = 100, kRows = 50, kBoxes = kColumns * kRows;

// 5,000 boxes in 50 rows of 100 filling 1920 by 1080, each feeding the next through one cord.
std::string grid_document() {
  std::string text = "kel v2;\r\n#N vpatcher 0 0 1920 1080;\r\n";
  for (int k = 0; k < kBoxes; k++)
    text += "#P newex " + std::to_string(2 + (k % kColumns) * 19) + " " + std::to_string(2 + (k / kColumns) * 21) +
            " 18 196617 t b;\r\n";
  for (int k = 0; k < kBoxes; k++)
    text += "#P connect " + std::to_string(kBoxes - 1 - k) + " 0 " + std::to_string(kBoxes - 1 - (k + 1) % kBoxes) +
            " 0;\r\n";
  text += "#P pop;\r\n";
  return text;
}

t_patcher *window_patcher() {
  static t_patcher *p = nullptr;
  if (p) return p;
  kel_runtime_init();
  tb_desktop_setsize(2400, 1400);
  const std::string text = grid_document();
  p = patcher_loadtext(text.data(), (t_atom_long)text.size());
  if (!p) return nullptr;
  _sym_P->s_thing = nullptr;
  patcher_wvis(p);
  while (qelem_run()) {
  }
  return p;
}

int count_boxes(t_patcher *p) {
  int n = 0;
  for (t_box *b = p->p_firstbox; b; b = b->b_next) n++;
  return n;
}

void BM_FullRedraw5000Boxes(benchmark::State &state) {
  t_patcher *p = window_patcher();
  if (!p || count_boxes(p) != kBoxes) {
    state.SkipWithError("the document built no window of 5,000 boxes");
    return;
  }
  GrafPtr saved;
  patcher_port(p, &saved);
  for (auto _ : state) patcher_update(p, nullptr);
  MacSetPort(saved);
  const Rect r = ((WindowPtr)p->p_wind->w_syswind)->portRect;
  state.counters["width"] = r.right - r.left;
  state.counters["height"] = r.bottom - r.top;
}
BENCHMARK(BM_FullRedraw5000Boxes)->Unit(benchmark::kMillisecond);

// The area of one number box in the middle of the window.
void BM_UpdateNumberBoxArea(benchmark::State &state) {
  t_patcher *p = window_patcher();
  if (!p) {
    state.SkipWithError("no window");
    return;
  }
  const Rect area{500, 960, 517, 995};
  GrafPtr saved;
  patcher_port(p, &saved);
  for (auto _ : state) patcher_update(p, &area);
  MacSetPort(saved);
}
BENCHMARK(BM_UpdateNumberBoxArea)->Unit(benchmark::kMicrosecond);

// One box changed: marked, and drawn by the redraw element's pass.
void BM_RedrawOneMarkedBox(benchmark::State &state) {
  t_patcher *p = window_patcher();
  if (!p) {
    state.SkipWithError("no window");
    return;
  }
  t_box *b = patcher_boxat(p, kBoxes / 2);
  for (auto _ : state) {
    box_markredraw(b);
    patcher_redraw(p);
  }
}
BENCHMARK(BM_RedrawOneMarkedBox)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

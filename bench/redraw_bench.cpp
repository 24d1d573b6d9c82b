// The scheduler and the screen side by side, on the program's own run loop (the event timer's
// thread, its visits on the main thread, the wait for events) with the real clocks, a 1920 by
// 1080 desktop and a display that counts its presents:
// - a patcher window of 5,000 boxes, one of them a number box that a metro of 10 ms or 1 ms
//   drives through a counter, beside the same document with no window;
// - 1,000 number boxes that one metro of 1 ms drives through a counter, with and without a
//   window;
// each with the scheduler ticking in the event timer's visits (the program's default) and on
// the timer's thread (overdrive); and each document idle, its metro stopped, shown or not.
// Reports the lateness of the metro's bangs (the timer's time when a bang arrives less its
// logical time: median, 99th percentile, maximum, in ms), the values the boxes were sent, the
// number boxes' redraws and the display's presents per second, and the process's CPU use.
// With --png=FOLDER each shown window is also written to FOLDER as a PNG when its metro stops
// (named after its number of boxes).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "lateness_probe.h"
#include "kel/kel.h"
#include "kel/kel_qelem.h"
#include "kernel/kernel_internal.h"
#include "patcher/patcher_internal.h"
#include "platform/toolbox/ui_internal.h"
#include "platsys/clock.h"
#include "shell/shell_internal.h"
#include "shell/ui/uibox.h"
#include "platform/toolbox/png_write.h"
#include "toolbox/windows.h"

namespace {

// The display: presents counted, nothing shown.
long presents = 0;
void count_present(const PixMap *, const Rect *, int) { presents++; }
const tbx::Backend counting_display{"counting", false, nullptr, count_present, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr};

// The interface boxes' redraws: the draws their redraw elements made (a redraw asked for again
// within a display frame waits for the next frame and is counted when it draws).
uint64_t redraws_from = 0;
long redraws_since() { return long(uibox_framedrawn() - redraws_from); }

void start_program() {
  static bool started = false;
  if (started) return;
  started = true;
  kel_runtime_init();
  shell_toolbox_init();
  shell_boxclasses_init();
  tb_desktop_setsize(1920, 1080);
  tbx::set_backend(&counting_display);
  // As the program starts its scheduler and event timer.
  sched_starttimer();
  kel_settings.eventinterval = 2;
  main_seteventtimer();
  main_idleinit();
  kel_settings.sleep = 2;
}

// The run loop for the time given.
void run_for(double ms) {
  const uint64_t end = sysclock_ns() + uint64_t(ms * 1e6);
  while (sysclock_ns() < end) main_waitevent();
}

double cpu_ms() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

std::string line(const std::string &text) { return text + ";\r\n"; }

// A document of a metro driving a counter (i, + 1) into number boxes, in rows filling 1920 by
// 1080, and as many "t b" boxes after them as make boxes in all, each feeding the next.
// Boxes are numbered from the last line: the metro is the last line but two.
std::string document(int boxes, int numbers, int interval) {
  std::string text = "kel v2;\r\n#N vpatcher 0 0 1920 1080;\r\n";
  const int others = boxes - numbers - 3;
  // Numbers first in rows of 40 (48 by 21 pixels each), then "t b" in rows of 100.
  for (int k = 0; k < numbers; k++)
    text += line("#P number " + std::to_string(2 + (k % 40) * 48) + " " + std::to_string(60 + (k / 40) * 21) +
                 " 45 9 0 0 0 3");
  const int top = 60 + ((numbers + 39) / 40) * 21;
  for (int k = 0; k < others; k++)
    text += line("#P newex " + std::to_string(2 + (k % 100) * 19) + " " + std::to_string(top + (k / 100) * 21) +
                 " 18 196617 t b");
  text += line("#P newex 2 2 70 196617 metro " + std::to_string(interval));
  text += line("#P newex 80 2 40 196617 i");
  text += line("#P newex 130 2 40 196617 + 1");
  // Indices from the last line: + 1 is 0, i 1, metro 2, the "t b" boxes 3 .., the numbers after.
  text += line("#P connect 2 0 1 0");
  text += line("#P connect 1 0 0 0");
  text += line("#P connect 0 0 1 1");
  for (int k = 0; k < numbers; k++) text += line("#P connect 1 0 " + std::to_string(3 + others + k) + " 0");
  for (int k = 0; k + 1 < others; k++) text += line("#P connect " + std::to_string(3 + k) + " 0 " + std::to_string(4 + k) + " 0");
  text += "#P pop;\r\n";
  return text;
}

std::string png_folder;  // --png=FOLDER

struct Patch {
  t_patcher *p = nullptr;
  t_object *metro = nullptr;
  LatenessProbe *probe = nullptr;
  int boxes = 0, numbers = 0;
};

// Loads the document, shown in its window or not, with the probe on the metro's outlet.
bool open_patch(Patch *patch, const std::string &text, bool shown) {
  start_program();
  patch->p = patcher_loadtext(text.data(), (t_atom_long)text.size());
  if (!patch->p) return false;
  _sym_P->s_thing = nullptr;
  t_symbol *number = gensym("number"), *metro = gensym("metro");
  for (t_box *b = patch->p->p_firstbox; b; b = b->b_next) {
    patch->boxes++;
    t_object *o = box_object(b);
    if (object_classname(o) == number) {
      patch->numbers++;
    } else if (object_classname(o) == metro) {
      patch->metro = o;
    }
  }
  if (!patch->metro) return false;
  patch->probe = (LatenessProbe *)object_alloc(latenessprobe_class());
  outlet_add(patch->metro->o_outlet, patch->probe);
  if (shown) patcher_wvis(patch->p);
  // The window's first update and whatever loading left are done before anything is measured.
  run_for(500);
  return true;
}

void close_patch(Patch *patch) {
  critical_enter(kel_kernel_lock);
  freeobject((t_object *)patch->p);
  critical_exit(kel_kernel_lock);
  freeobject((t_object *)patch->probe);
  run_for(100);
}

// Runs the metro for the seconds given and reports what happened.
void measure_metro(benchmark::State &state, Patch *patch, double seconds) {
  lateness.clear();
  lateness.reserve(size_t(seconds * 1100));
  // Under the kernel lock, which a tick on the timer's thread (overdrive) holds: once the stop
  // is sent no bang is still being recorded.
  critical_enter(kel_kernel_lock);
  typedmess(patch->metro, gensym("bang"), 0, nullptr);
  critical_exit(kel_kernel_lock);
  presents = 0;
  redraws_from = uibox_framedrawn();
  const double cpu0 = cpu_ms(), wall0 = double(sysclock_ns()) / 1e6;
  run_for(seconds * 1000);
  const double cpu = cpu_ms() - cpu0, wall = double(sysclock_ns()) / 1e6 - wall0;
  critical_enter(kel_kernel_lock);
  typedmess(patch->metro, gensym("stop"), 0, nullptr);
  critical_exit(kel_kernel_lock);
  if (!png_folder.empty() && patch->p->p_wind->w_vis && patch->p->p_wind->w_syswind) {
    const std::string name = std::to_string(patch->boxes) + "_boxes" + (sched_overdrive() ? "_overdrive" : "") + ".png";
    tb_port_write_png((GrafPtr)patch->p->p_wind->w_syswind, (png_folder + "/" + name).c_str());
  }
  const long redrawn = redraws_since(), presented = presents;
  std::sort(lateness.begin(), lateness.end());
  state.counters["boxes"] = patch->boxes;
  state.counters["values_per_s"] = double(lateness.size()) / (wall / 1000);
  state.counters["median_ms"] = percentile(lateness, 0.5);
  state.counters["p99_ms"] = percentile(lateness, 0.99);
  state.counters["max_ms"] = lateness.empty() ? 0 : lateness.back();
  state.counters["redraws_per_box_per_s"] = patch->numbers ? double(redrawn) / patch->numbers / (wall / 1000) : 0;
  state.counters["presents_per_s"] = double(presented) / (wall / 1000);
  state.counters["cpu_pct"] = 100 * cpu / wall;
}

// Nothing changes: the process's CPU share over the seconds given, and the presents and
// redraws made meanwhile.
void measure_idle(benchmark::State &state, Patch *patch, double seconds) {
  run_for(500);
  presents = 0;
  redraws_from = uibox_framedrawn();
  const double cpu0 = cpu_ms(), wall0 = double(sysclock_ns()) / 1e6;
  run_for(seconds * 1000);
  const double cpu = cpu_ms() - cpu0, wall = double(sysclock_ns()) / 1e6 - wall0;
  state.counters["boxes"] = patch->boxes;
  state.counters["idle_cpu_pct"] = 100 * cpu / wall;
  state.counters["redraws"] = double(redraws_since());
  state.counters["presents"] = double(presents);
}

// Arguments: the metro's interval (ms), whether the window is shown, and whether the scheduler
// ticks on the timer's thread (overdrive) rather than in the event timer's visits on the main
// thread (the program's default).
void BM_MetroBeside5000BoxWindow(benchmark::State &state) {
  for (auto _ : state) {
    Patch patch;
    sched_setoverdrive(int(state.range(2)));
    if (!open_patch(&patch, document(5000, 1, int(state.range(0))), state.range(1) != 0)) {
      state.SkipWithError("the document did not load");
      return;
    }
    measure_metro(state, &patch, 5);
    close_patch(&patch);
    sched_setoverdrive(0);
  }
}
BENCHMARK(BM_MetroBeside5000BoxWindow)
    ->ArgsProduct({{10, 1}, {0, 1}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// Arguments: whether the window is shown, and overdrive.
void BM_ThousandNumberBoxesMetro1(benchmark::State &state) {
  for (auto _ : state) {
    Patch patch;
    sched_setoverdrive(int(state.range(1)));
    if (!open_patch(&patch, document(1003, 1000, 1), state.range(0) != 0)) {
      state.SkipWithError("the document did not load");
      return;
    }
    measure_metro(state, &patch, 5);
    close_patch(&patch);
    sched_setoverdrive(0);
  }
}
BENCHMARK(BM_ThousandNumberBoxesMetro1)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// Arguments: the number boxes of the document (1 in 5,000 boxes, or 1,000 in 1,003) and whether
// it is shown; its metro of 1 ms run for a second and stopped, then nothing changes.
void BM_Idle(benchmark::State &state) {
  for (auto _ : state) {
    Patch patch;
    const int numbers = int(state.range(0));
    if (!open_patch(&patch, document(numbers == 1 ? 5000 : numbers + 3, numbers, 1), state.range(1) != 0)) {
      state.SkipWithError("the document did not load");
      return;
    }
    measure_metro(state, &patch, 1);
    state.counters.clear();
    measure_idle(state, &patch, 10);
    close_patch(&patch);
  }
}
BENCHMARK(BM_Idle)->ArgsProduct({{1, 1000}, {0, 1}})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
  std::vector<char *> args;
  for (int i = 0; i < argc; i++) {
    if (!std::strncmp(argv[i], "--png=", 6))
      png_folder = argv[i] + 6;
    else
      args.push_back(argv[i]);
  }
  int count = int(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

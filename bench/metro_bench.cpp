// 1,000 metros at 1 ms for 5 seconds on the real millisecond timer, the scheduler's tick on the
// timer thread (overdrive). Reports the process's CPU use over the run (CPU time / wall time;
// the main thread only sleeps) and the lateness of the firings: the timer's time when a
// metro's bang arrives less the logical time it was due, median, 99th percentile and maximum,
// in milliseconds. Run with the default of 30 passes per tick (each pass fires one clock, so
// 1,000 clocks due each millisecond fall behind) and with 2,000 passes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

#include "bench_stats.h"
#include "lateness_probe.h"
#include "kel/kel.h"
#include "kernel/kernel_internal.h"
#include "shell/shell_internal.h"

namespace {

constexpr int kMetros = 1000;

void BM_ThousandMetros(benchmark::State &state) {
  kel_runtime_init();
  const double seconds = 5;
  for (auto _ : state) {
    auto *probe = (LatenessProbe *)object_alloc(latenessprobe_class());
    std::vector<t_object *> metros;
    t_atom one;
    atom_setlong(&one, 1);
    for (int i = 0; i < kMetros; i++) {
      auto *m = (t_object *)newinstance(gensym("metro"), 1, &one);
      if (!m) {
        state.SkipWithError("no metro");
        return;
      }
      outlet_add(m->o_outlet, probe);
      metros.push_back(m);
    }
    lateness.clear();
    lateness.reserve((size_t)(kMetros * 1000 * seconds * 1.1));
    sched_setpollthrottle(state.range(0));
    systimer_setinterval(1);
    sched_setoverdrive(1);
    for (t_object *m : metros) typedmess(m, gensym("bang"), 0, nullptr);
    const std::clock_t cpu0 = std::clock();
    const auto wall0 = std::chrono::steady_clock::now();
    sched_starttimer();
    systhread_sleep((unsigned)(seconds * 1000));
    sched_stop();
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0).count();
    const double cpu = (double)(std::clock() - cpu0) / CLOCKS_PER_SEC * 1000;
    sched_setoverdrive(0);
    for (t_object *m : metros) freeobject(m);
    freeobject(probe);
    sched_setpollthrottle(30);
    std::sort(lateness.begin(), lateness.end());
    state.counters["firings"] = (double)lateness.size();
    state.counters["expected"] = kMetros * wall;  // one firing per metro per millisecond
    state.counters["cpu_percent"] = wall > 0 ? 100 * cpu / wall : 0;
    state.counters["median_ms"] = percentile(lateness, 0.5);
    state.counters["p99_ms"] = percentile(lateness, 0.99);
    state.counters["max_ms"] = lateness.empty() ? 0 : lateness.back();
  }
}
BENCHMARK(BM_ThousandMetros)->Arg(30)->Arg(2000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

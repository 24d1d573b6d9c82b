// Lateness of 1 ms clocks on the real millisecond timer: a clock that sets itself again 1 ms
// on runs for 10 seconds in overdrive (ticks on the timer thread); each firing's lateness is
// the timer's time when its function runs less the time it was due. Reports the median, the
// 99th percentile and the maximum, in milliseconds, and the median of the timer's own waking
// (the time of the tick less the due time).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "bench_stats.h"
#include "kel/kel.h"
#include "kernel/kernel_internal.h"

namespace {

struct Run {
  t_clock *clock = nullptr;
  double seconds = 10;
  double first = -1;
  std::vector<double> lateness;
  std::vector<double> woke;  // the timer time of the tick less the due time
  std::atomic<bool> done{false};
};

void *fire(Run *r) {
  double now = systimer_gettime();
  double due;
  clock_getftime(&due);
  if (r->first < 0) {
    r->first = now;  // the first firing only starts the chain
  } else {
    r->lateness.push_back(now - due);
    r->woke.push_back(systimer_timertime() - due);
  }
  if (now - r->first >= r->seconds * 1000)
    r->done = true;
  else
    clock_fdelay(r->clock, 1);
  return nullptr;
}

void BM_timer_lateness_1ms(benchmark::State &state) {
  kel_kernel_init();
  for (auto _ : state) {
    Run r;
    r.seconds = (double)state.range(0);
    r.lateness.reserve((size_t)(r.seconds * 1100));
    r.clock = clock_new(&r, (method)fire);
    systimer_setinterval(1);
    sched_setoverdrive(1);
    clock_fdelay(r.clock, 0);
    sched_starttimer();
    while (!r.done) systhread_sleep(50);
    sched_stop();
    sched_setoverdrive(0);
    freeobject(r.clock);
    std::sort(r.lateness.begin(), r.lateness.end());
    state.counters["firings"] = (double)r.lateness.size();
    state.counters["median_ms"] = percentile(r.lateness, 0.5);
    state.counters["p99_ms"] = percentile(r.lateness, 0.99);
    state.counters["max_ms"] = r.lateness.empty() ? 0 : r.lateness.back();
    std::sort(r.woke.begin(), r.woke.end());
    state.counters["woke_median_ms"] = percentile(r.woke, 0.5);
  }
}
BENCHMARK(BM_timer_lateness_1ms)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

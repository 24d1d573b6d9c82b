// The timeline with 10,000 events over 16 tracks: playing it on the real millisecond timer (the
// tick on the timer thread) beside a 1 ms metro, whose lateness (the timer's time when its bang
// arrives less the logical time it was due) is compared with the same metro alone; how late each
// event reaches its action object against its start; relocating to times across the timeline;
// writing and reading the document in its text and binary forms; redrawing its window whole at
// 1920 x 1080 and redrawing one queued event.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "kel/kel.h"
#include "kel/kel_qelem.h"
#include "toolbox/memory.h"
#include "kernel/binform.h"
#include "kernel/kernel_internal.h"
#include "shell/shell_internal.h"
#include "timeline/timeline_internal.h"
#include "toolbox/events.h"
#include "toolbox/windows.h"

namespace {

constexpr int kTracks = 16;
constexpr int kEvents = 10000;

std::vector<double> metro_late, event_late;
double play_origin = 0;  // the timer's time at which the timeline's time 0 fell

struct Probe {
  t_object ob;
};

void *probe_bang(Probe *) {
  double due;
  clock_getftime(&due);
  metro_late.push_back(systimer_gettime() - due);
  return nullptr;
}
// Every event carries its own start as its value.
void *probe_vol(Probe *, t_atom_long start) {
  event_late.push_back(systimer_gettime() - play_origin - (double)start);
  return nullptr;
}
t_class *action_class = nullptr;
void *action_new() {
  auto *x = (Probe *)object_alloc(action_class);
  message_register(gensym("vol"), gensym("int"), &x->ob, nullptr, (t_track *)sym_TR()->s_thing);
  return x;
}

void init() {
  static bool done = false;
  if (done) return;
  done = true;
  kel_runtime_init();
  action_class = class_new("tlbenchaction", (method)action_new, nullptr, sizeof(Probe), nullptr, 0);
  class_addmethod(action_class, (method)probe_vol, "vol", A_LONG, 0);
  class_register(gensym("box"), action_class);
  timeline_startup();
  action_register(0, gensym("tlbenchaction"), TLACTION_EXTERNAL);
}

std::string document(int spacing) {
  std::ostringstream d;
  d << "#N timeline bench 0 50 50 500 400 0;\n#TL divider 102; #TL zoomLevel 4; #TL timeFormat 0 1000; "
       "#TL display 0; #TL displaysize 20;\n";
  const int per = kEvents / kTracks;
  for (int t = 0; t < kTracks; t++) {
    d << "#TL newTrack append tlbenchaction T" << t << " 0 2;\n#TR name T" << t
      << "; #TR height 42; #TR mute 0; #TR preview 1;\n";
    for (int i = 0; i < per; i++) {
      const int start = i * spacing + t * spacing / kTracks;
      d << "#TR event int int vol " << start << " 1 2 17 " << start << " 0 0 0;\n";
    }
    d << "#TR TREnd;\n";
  }
  return d.str();
}

t_binbuf *parse(const std::string &text) {
  t_binbuf *b = binbuf_new();
  std::vector<char> copy(text.begin(), text.end());
  char *h = copy.data();
  binbuf_text(b, &h, (t_atom_long)copy.size());
  return b;
}

t_timeline *made(const std::string &text) {
  auto *tl = (t_timeline *)timeline_new(gensym("timeline"), 0, nullptr);
  t_binbuf *b = parse(text);
  timeline_readbuffer(tl, b, "bench");
  freeobject(b);
  int n = 0;
  for (t_track *t = tl->tl_first; t; t = t->t_next)
    for (t_tlevent *e = t->t_first; e; e = e->e_next) n++;
  if (n != kEvents) std::fprintf(stderr, "timeline_bench: %d events read, not %d\n", n, kEvents);
  return tl;
}

std::string text_of(t_binbuf *b) {
  Handle h = NewHandle(0);
  t_atom_long size = 0;
  binbuf_totext(b, h, &size);
  std::string out(*h, (size_t)size);
  DisposeHandle(h);
  return out;
}

t_class *metro_probe_class() {
  static t_class *c = [] {
    t_class *k = class_new("tlbench_metro_probe", nullptr, nullptr, sizeof(Probe), nullptr, 0);
    class_addmethod(k, (method)probe_bang, "bang", A_NOTHING);
    return k;
  }();
  return c;
}

// One run of 5 seconds on the timer thread: the metro, and the timeline when given.
void run(t_timeline *tl, double seconds) {
  auto *probe = (Probe *)object_alloc(metro_probe_class());
  t_atom one;
  atom_setlong(&one, 1);
  auto *m = (t_object *)newinstance(gensym("metro"), 1, &one);
  outlet_add(m->o_outlet, probe);
  metro_late.clear();
  event_late.clear();
  metro_late.reserve(20000);
  event_late.reserve(kEvents + 100);
  systimer_setinterval(1);
  sched_setoverdrive(1);
  sched_starttimer();
  systhread_sleep(20);  // the ticks have brought the logical time to the timer's
  {
    OverdriveLock lock;
    typedmess(m, gensym("bang"), 0, nullptr);
    if (tl) {
      double now;
      clock_getftime(&now);
      play_origin = now;
      timeline_locate(tl, 0);
      timeline_play(tl);
    }
  }
  systhread_sleep((unsigned)(seconds * 1000));
  {
    OverdriveLock lock;
    if (tl) timeline_stop(tl);
  }
  sched_stop();
  sched_setoverdrive(0);
  freeobject(m);
  freeobject(probe);
  std::sort(metro_late.begin(), metro_late.end());
  std::sort(event_late.begin(), event_late.end());
}

void BM_PlayBesideAMetro(benchmark::State &state) {
  init();
  // 10,000 events within 4 seconds.
  t_timeline *tl = state.range(0) ? made(document(6)) : nullptr;
  for (auto _ : state) run(tl, 5);
  state.counters["metro_median_ms"] = percentile(metro_late, 0.5);
  state.counters["metro_p99_ms"] = percentile(metro_late, 0.99);
  state.counters["metro_max_ms"] = metro_late.empty() ? 0 : metro_late.back();
  state.counters["events"] = (double)event_late.size();
  state.counters["event_median_ms"] = percentile(event_late, 0.5);
  state.counters["event_p99_ms"] = percentile(event_late, 0.99);
  state.counters["event_max_ms"] = event_late.empty() ? 0 : event_late.back();
  if (tl) freeobject(tl);
}
BENCHMARK(BM_PlayBesideAMetro)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_Relocate(benchmark::State &state) {
  init();
  t_timeline *tl = made(document(6));
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> at(0, 4000);
  for (auto _ : state) timeline_locate(tl, at(rng));
  freeobject(tl);
}
BENCHMARK(BM_Relocate)->Unit(benchmark::kMicrosecond);

void BM_Write(benchmark::State &state) {
  init();
  t_timeline *tl = made(document(6));
  const bool binary = state.range(0);
  size_t bytes = 0;
  for (auto _ : state) {
    t_binbuf *b = binbuf_new();
    timeline_writelines(tl, b, true, true, gensym("append"));
    if (binary) {
      BinaryWriter w;
      bf_putheader(w, false);
      bf_putbinbuf(w, b);
      bytes = w.bytes.size();
    } else {
      bytes = text_of(b).size();
    }
    freeobject(b);
  }
  state.counters["bytes"] = (double)bytes;
  freeobject(tl);
}
BENCHMARK(BM_Write)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Read(benchmark::State &state) {
  init();
  const std::string text = document(6);
  const bool binary = state.range(0);
  std::vector<unsigned char> bytes;
  {
    t_binbuf *b = parse(text);
    BinaryWriter w;
    bf_putheader(w, false);
    bf_putbinbuf(w, b);
    bytes.assign(w.bytes.begin(), w.bytes.end());
    freeobject(b);
  }
  auto *tl = (t_timeline *)timeline_new(gensym("timeline"), 0, nullptr);
  for (auto _ : state) {
    t_binbuf *b;
    if (binary) {
      b = binbuf_new();
      bf_readbytes(bytes.data(), bytes.size(), "bench", b, nullptr);
    } else {
      b = parse(text);
    }
    timeline_readbuffer(tl, b, "bench");
    freeobject(b);
  }
  freeobject(tl);
}
BENCHMARK(BM_Read)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

// The window at 1920 x 1080 with the 16 tracks' 10,000 events spread over the 90 seconds it
// shows: a full redraw (ruler, labels, headers, every event through its editor), and the redraw
// pass after one event was queued.
t_timeline *shown_window() {
  init();
  static bool sized = false;
  if (!sized) {
    tb_desktop_setsize(1920, 1200);
    sized = true;
  }
  t_timeline *tl = made(document(144));
  const int16_t rect[4] = {0, 60, 1920, 1140};
  for (int i = 0; i < 4; i++) tl->tl_rect[i] = rect[i];
  timeline_front(tl);
  EventRecord ev;
  while (WaitNextEvent(everyEvent, &ev, 0, nullptr)) main_dispatchevent(&ev);
  while (qelem_run()) {
  }
  return tl;
}

void BM_RedrawWindow(benchmark::State &state) {
  t_timeline *tl = shown_window();
  for (auto _ : state) {
    timeline_update(tl);
    benchmark::ClobberMemory();
  }
  state.counters["width"] = timeline_width(tl);
  state.counters["height"] = timeline_height(tl);
  state.counters["shown"] = timeline_visible(tl) ? 1 : 0;
  freeobject(tl);
}
BENCHMARK(BM_RedrawWindow)->Unit(benchmark::kMillisecond);

void BM_RedrawOneEvent(benchmark::State &state) {
  t_timeline *tl = shown_window();
  t_tlevent *e = tl->tl_first->t_next->t_first->e_next;
  for (auto _ : state) {
    event_spool(e);
    timeline_redraw(tl);
  }
  freeobject(tl);
}
BENCHMARK(BM_RedrawOneEvent)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

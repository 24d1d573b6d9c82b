// Text editor speed on a 10 MB text file: opening it in a window (targets: under 0.5 s), typing
// at its end with the redraw of what changed (under 1 ms a key; also at the end of a paragraph
// of 1 MB), and find and replace-all over
// it through the find object (under 1 s).
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kel/kel.h"
#include "kel/kel_ed.h"
#include "kel/kel_path.h"
#include "platform/toolbox/textcontrol.h"
#include "shell/shell_internal.h"
#include "shell/windows/text_window.h"
#include "toolbox/events.h"

namespace {

struct Fixture {
  std::string folder, text;
  short path = 0;
};

// About 10 MB of lines of words, with "needle" in one line of every hundred.
const Fixture &fixture() {
  static Fixture f = [] {
    Fixture made;
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/kel-bench-XXXXXX";
    if (!mkdtemp(tmpl.data())) return made;
    made.folder = std::filesystem::canonical(tmpl).string();
    // Registered while the fixture is being made, the handler runs after the fixture is gone:
    // it keeps its own copy of the folder's name.
    static char *folder = strdup(made.folder.c_str());
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
    });
    kel_runtime_init();
    const std::string line = "the quick brown fox jumps over the lazy dog and keeps running on";
    for (long i = 0; made.text.size() < 10 * 1000 * 1000; i++) {
      made.text += line;
      if (i % 100 == 0) made.text += " needle";
      made.text += '\n';
    }
    std::ofstream(made.folder + "/big.txt", std::ios::binary) << made.text;
    char name[1024];
    path_frompathname((made.folder + "/").c_str(), &made.path, name);
    return made;
  }();
  return f;
}

// Every waiting event, as the run loop dispatches them (updates draw what was invalidated).
void dispatch_all() {
  EventRecord ev;
  while (WaitNextEvent(everyEvent, &ev, 0, nullptr)) main_dispatchevent(&ev);
}

void BM_Open10MBTextFile(benchmark::State &state) {
  const Fixture &f = fixture();
  for (auto _ : state) {
    t_ed *x = ed_openfile("big.txt", f.path);
    if (!x) {
      state.SkipWithError("cannot open");
      return;
    }
    dispatch_all();
    state.PauseTiming();
    freeobject((t_object *)x);
    dispatch_all();
    state.ResumeTiming();
  }
  state.counters["bytes"] = double(f.text.size());
}
BENCHMARK(BM_Open10MBTextFile)->Unit(benchmark::kMillisecond);

void BM_TypeAtEndOf10MB(benchmark::State &state) {
  const Fixture &f = fixture();
  t_ed *x = ed_openfile("big.txt", f.path);
  if (!x) {
    state.SkipWithError("cannot open");
    return;
  }
  TextControl *tc = ed_control(x);
  textctl_setsel(tc, textctl_length(tc), textctl_length(tc));
  dispatch_all();
  EventRecord key{};
  key.what = keyDown;
  long typed = 0;
  for (auto _ : state) {
    key.message = uint32_t(typed++ % 60 == 59 ? 13 : 'a' + typed % 26);
    wind_event(ed_wind(x), &key, 0, 0);
    dispatch_all();
  }
  freeobject((t_object *)x);
  dispatch_all();
}
BENCHMARK(BM_TypeAtEndOf10MB)->Unit(benchmark::kMicrosecond);

// Typing at the end of one paragraph of 1 MB (no line ends): only its last lines are laid out
// again, so a key costs what it costs at the end of a short paragraph.
void BM_TypeAtEndOf1MBParagraph(benchmark::State &state) {
  fixture();
  std::string para;
  const std::string words = "the quick brown fox jumps over the lazy dog and keeps running on ";
  while (para.size() < 1000 * 1000) para += words;
  t_ed *x = ed_new(nullptr);
  if (!x) {
    state.SkipWithError("cannot make an editor");
    return;
  }
  char *p = para.data();
  ed_settext(x, &p, t_atom_long(para.size()));
  TextControl *tc = ed_control(x);
  textctl_setsel(tc, textctl_length(tc), textctl_length(tc));
  dispatch_all();
  EventRecord key{};
  key.what = keyDown;
  long typed = 0;
  const size_t before = textctl_laidout(tc);
  for (auto _ : state) {
    key.message = uint32_t(typed++ % 8 == 7 ? ' ' : 'a' + typed % 26);
    wind_event(ed_wind(x), &key, 0, 0);
    dispatch_all();
  }
  state.counters["laid out a key"] = double(textctl_laidout(tc) - before) / double(std::max(1L, typed));
  wind_clean(ed_wind(x));
  freeobject((t_object *)x);
  dispatch_all();
}
BENCHMARK(BM_TypeAtEndOf1MBParagraph)->Unit(benchmark::kMicrosecond);

// A whole-text search ignoring case that finds nothing, then replace-all of "needle" by
// "needles" (a replacement holding the search text) through the find object.
void BM_FindAndReplaceAll10MB(benchmark::State &state) {
  const Fixture &f = fixture();
  t_ed *x = ed_openfile("big.txt", f.path);
  if (!x) {
    state.SkipWithError("cannot open");
    return;
  }
  TextControl *tc = ed_control(x);
  t_object *fw = (t_object *)typedmess(_sym_N->s_thing, gensym("findwindow"), 0, nullptr);
  t_atom a;
  long replaced = 0;
  for (auto _ : state) {
    state.PauseTiming();
    textctl_settext(tc, f.text.data(), f.text.size());
    dispatch_all();
    state.ResumeTiming();
    benchmark::DoNotOptimize(textctl_find(tc, "haystack", 8, 0, true));
    atom_setsym(&a, gensym("needle"));
    typedmess(fw, gensym("enterfind"), 1, &a);
    atom_setsym(&a, gensym("needles"));
    typedmess(fw, gensym("replaceall"), 1, &a);
    dispatch_all();
    replaced = long(textctl_length(tc) - f.text.size());
  }
  state.counters["replaced"] = double(replaced);
  freeobject(fw);
  freeobject((t_object *)x);
  dispatch_all();
}
BENCHMARK(BM_FindAndReplaceAll10MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

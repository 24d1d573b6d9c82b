// Patch-level speed of the built-in objects.
// (a) A document of 25 "t b b" boxes, both outlets of each feeding the next: one bang makes
//     2^25 - 1 deliveries. Reported as nanoseconds per delivery, next to the same tree as plain
//     structs and function pointers with a depth counter and a stack check (the floor).
// (b) A message storm through trigger, route, unpack, pack, send and receive: messages per
//     second.
// Run with --write=FOLDER to write the documents for KelRT --headless instead: the tree and
// the storm as they are, and the tree driven by a loadbang that bangs it 3 times and quits
// (trigger_tree_run.pat) beside the same without the bangs (trigger_tree_idle.pat);
// bench/kelrt_tree.sh times KelRT on those two.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "kel/kel.h"
#include "patcher/patcher_internal.h"
#include "platsys/stack.h"
#include "shell/shell_internal.h"

namespace {

constexpr int kLevels = 25;
constexpr double kDeliveries = double((1u << kLevels) - 1);

// How a tree document for KelRT starts: none (the in-process benchmark bangs the top box), a
// loadbang that bangs the tree kRuns times and then quits, or the same loadbang that quits
// without banging it (the start-up and load alone, to subtract).
enum class Driver { None, Runs, Idle };
constexpr int kRuns = 3;

// The tree document: box k's two outlets both feed box k + 1. Box numbers count from the newest
// box: the box of line k is number n - 1 - k, so the driver's boxes, written first, leave the
// tree's numbers as they are.
std::string tree_document(Driver driver = Driver::None) {
  std::string text = "kel v2;\r\n#N vpatcher 10 10 800 600;\r\n";
  if (driver != Driver::None) {
    text += "#P newex 600 10 60 196617 loadbang;\r\n";
    text += "#P newex 600 40 60 196617 t b b b b;\r\n";
    text += "#P message 600 70 80 196617 \\; kel quit;\r\n";
  }
  for (int k = 0; k < kLevels; k++)
    text += "#P newex " + std::to_string(10 + k * 20) + " " + std::to_string(10 + k * 20) + " 40 196617 t b b;\r\n";
  for (int k = 0; k + 1 < kLevels; k++)
    for (int o = 0; o < 2; o++)
      text += "#P connect " + std::to_string(kLevels - 1 - k) + " " + std::to_string(o) + " " +
              std::to_string(kLevels - 2 - k) + " 0;\r\n";
  if (driver != Driver::None) {
    const int loadbang = kLevels + 2, trigger = kLevels + 1, quit = kLevels, top = kLevels - 1;
    text += "#P connect " + std::to_string(loadbang) + " 0 " + std::to_string(trigger) + " 0;\r\n";
    if (driver == Driver::Runs)
      for (int o = 1; o <= kRuns; o++)
        text += "#P connect " + std::to_string(trigger) + " " + std::to_string(o) + " " + std::to_string(top) + " 0;\r\n";
    text += "#P connect " + std::to_string(trigger) + " 0 " + std::to_string(quit) + " 0;\r\n";
  }
  text += "#P pop;\r\n";
  return text;
}

t_patcher *load(const std::string &text) {
  kel_runtime_init();
  t_patcher *p = patcher_loadtext(text.data(), (t_atom_long)text.size());
  _sym_P->s_thing = nullptr;
  return p;
}

// The oldest box of a patcher: the first line of its document.
t_object *oldest_object(t_patcher *p) {
  t_box *last = nullptr;
  for (t_box *b = p->p_firstbox; b; b = b->b_next) last = b;
  return last ? box_object(last) : nullptr;
}

void BM_TriggerTree(benchmark::State &state) {
  static t_patcher *p = load(tree_document());
  t_object *top = p ? oldest_object(p) : nullptr;
  if (!top) {
    state.SkipWithError("the document built no patcher");
    return;
  }
  for (auto _ : state) typedmess(top, gensym("bang"), 0, nullptr);
  state.counters["time_per_delivery"] = benchmark::Counter(
      kDeliveries * (double)state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TriggerTree)->Unit(benchmark::kMillisecond);

// The floor: nodes with two outlets, each a list of cords to a receiver and its function; every
// delivery counts its depth and, from depth 24, compares the stack position with a limit.
struct Node;
struct Cord {
  Cord *next;
  Node *receiver;
  void (*fn)(Node *);
};
struct Node {
  Cord *outlets[2];
  long count;
};
int depth = 0;
uintptr_t stack_limit = 0;

void deliver(Cord *c) {
  for (; c; c = c->next) {
    if (++depth >= 24 && (uintptr_t)__builtin_frame_address(0) < stack_limit) {
      depth--;
      return;
    }
    c->fn(c->receiver);
    depth--;
  }
}
void node_bang(Node *x) {
  x->count++;
  deliver(x->outlets[1]);
  deliver(x->outlets[0]);
}

void BM_TriggerTreeFloor(benchmark::State &state) {
  static Node nodes[kLevels];
  static Cord cords[kLevels][2];
  stack_limit = sysstack_lowest(nullptr) + 40000;
  for (int k = 0; k < kLevels; k++) {
    for (int o = 0; o < 2; o++) {
      cords[k][o] = Cord{nullptr, k + 1 < kLevels ? &nodes[k + 1] : nullptr, node_bang};
      nodes[k].outlets[o] = k + 1 < kLevels ? &cords[k][o] : nullptr;
    }
  }
  Cord entry{nullptr, &nodes[0], node_bang};
  for (auto _ : state) {
    deliver(&entry);
    benchmark::DoNotOptimize(nodes[kLevels - 1].count);
  }
  state.counters["time_per_delivery"] = benchmark::Counter(
      kDeliveries * (double)state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TriggerTreeFloor)->Unit(benchmark::kMillisecond);

// The storm: "t l" -> "route 1 2" -> "unpack 0 0" -> "pack 0 0" (both inlets) -> "s" -> "r" ->
// an "int" at the end. Each input list makes 8 deliveries.
constexpr int kStormDeliveries = 8;

std::string storm_document() {
  return "kel v2;\r\n#N vpatcher 10 10 800 600;\r\n"
         "#P newex 10 10 40 196617 t l;\r\n"
         "#P newex 10 40 40 196617 route 1 2;\r\n"
         "#P newex 10 70 40 196617 unpack 0 0;\r\n"
         "#P newex 10 100 40 196617 pack 0 0;\r\n"
         "#P newex 10 130 40 196617 s kel_bench_storm;\r\n"
         "#P newex 200 10 40 196617 r kel_bench_storm;\r\n"
         "#P newex 200 40 40 196617 i;\r\n"
         "#P connect 6 0 5 0;\r\n"
         "#P connect 5 0 4 0;\r\n"
         "#P connect 4 1 3 1;\r\n"
         "#P connect 4 0 3 0;\r\n"
         "#P connect 3 0 2 0;\r\n"
         "#P connect 1 0 0 0;\r\n"
         "#P pop;\r\n";
}

void BM_MessageStorm(benchmark::State &state) {
  static t_patcher *p = load(storm_document());
  t_object *top = p ? oldest_object(p) : nullptr;
  if (!top) {
    state.SkipWithError("the document built no patcher");
    return;
  }
  t_atom list[3];
  atom_setlong(&list[0], 1), atom_setlong(&list[1], 5), atom_setlong(&list[2], 7);
  for (auto _ : state) typedmess(top, gensym("list"), 3, list);
  state.counters["messages_per_second"] =
      benchmark::Counter(kStormDeliveries * (double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MessageStorm);

}  // namespace

int main(int argc, char **argv) {
  for (int i = 1; i < argc; i++) {
    if (!std::strncmp(argv[i], "--write=", 8)) {
      const std::string folder = argv[i] + 8;
      for (auto [name, text] : {std::pair{"trigger_tree.pat", tree_document()}, std::pair{"message_storm.pat", storm_document()},
                                std::pair{"trigger_tree_run.pat", tree_document(Driver::Runs)},
                                std::pair{"trigger_tree_idle.pat", tree_document(Driver::Idle)}}) {
        FILE *f = std::fopen((folder + "/" + name).c_str(), "wb");
        if (!f) return 1;
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
      }
      return 0;
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

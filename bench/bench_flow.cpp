// Message flow speed: a chain of 1000 connected objects passing an int from inlet to outlet,
// next to the same chain as plain structs and function pointers with a depth counter and a
// stack check (the floor); and the throughput of the text tokenizer on a large document.
#include <benchmark/benchmark.h>

#include <string>

#include "kel/kel.h"
#include "kernel/kernel_internal.h"
#include "platsys/stack.h"

namespace {

constexpr int kChain = 1000;

// The kernel's chain: each object's int method sends the int out of its typed outlet.
struct Passer {
  t_object ob;
  t_outlet *out;
  t_atom_long last;
};

// Declared void, as most int methods are: the walk ignores what a method returns.
void passer_int(Passer *x, long n) {
  if (x->out) outlet_int(x->out, (t_atom_long)n);
  else x->last = (t_atom_long)n;
}

Passer *kernel_chain() {
  static Passer *first = [] {
    kel_kernel_init();
    t_class *c = class_new("bench_passer", nullptr, nullptr, sizeof(Passer), nullptr, 0);
    class_addmethod(c, (method)passer_int, "int", A_LONG, 0);
    Passer *head = nullptr, *prev = nullptr;
    for (int i = 0; i < kChain; i++) {
      auto *x = (Passer *)object_alloc(c);
      x->out = i + 1 < kChain ? (t_outlet *)intout(x) : nullptr;
      if (prev) outlet_add(prev->out, x);
      else head = x;
      prev = x;
    }
    return head;
  }();
  return first;
}

// The floor: the same chain written as plain C: objects with an outlet, an outlet with a list
// of cords, each cord a receiver and its function; a depth counter and, from depth 24, a
// comparison of the stack position with the thread's limit. Made in the kernel chain's order.
struct Node;
struct Cord {
  Cord *next;
  Node *receiver;
  void (*fn)(Node *, long);
};
struct Outlet {
  Cord *cords;
};
struct Node {
  Outlet *out;
  long last;
};

thread_local int floor_depth = 0;
thread_local uintptr_t floor_limit = 0;

__attribute__((noinline)) bool floor_send(Outlet *o, long n) {
  if (++floor_depth >= 24) {
    if (!floor_limit) floor_limit = sysstack_lowest(nullptr) + 40000;
    if ((uintptr_t)__builtin_frame_address(0) < floor_limit) {
      floor_depth = 0;
      return false;
    }
  }
  for (Cord *c = o->cords; c;) {
    Cord *next = c->next;
    c->fn(c->receiver, n);
    c = next;
  }
  if (floor_depth > 0) floor_depth--;
  return true;
}

void floor_int(Node *x, long n) {
  if (x->out) floor_send(x->out, n);
  else x->last = n;
}

Node *floor_chain() {
  static Node *first = [] {
    Node *head = nullptr, *prev = nullptr;
    for (int i = 0; i < kChain; i++) {
      auto *x = new Node{};
      x->out = i + 1 < kChain ? new Outlet{} : nullptr;
      if (prev) prev->out->cords = new Cord{nullptr, x, floor_int};
      else head = x;
      prev = x;
    }
    return head;
  }();
  return first;
}

void BM_outlet_chain(benchmark::State &state) {
  Passer *head = kernel_chain();
  long n = 0;
  for (auto _ : state) passer_int(head, ++n);
  state.counters["ns_per_delivery"] =
      benchmark::Counter((double)state.iterations() * (kChain - 1), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_outlet_chain);

void BM_floor_chain(benchmark::State &state) {
  Node *head = floor_chain();
  long n = 0;
  for (auto _ : state) floor_int(head, ++n);
  state.counters["ns_per_delivery"] =
      benchmark::Counter((double)state.iterations() * (kChain - 1), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_floor_chain);

// A large document in the text form: patcher lines with numbers, symbols and separators.
const std::string &big_document() {
  static std::string text = [] {
    std::string t = "#N vpatcher 10 59 610 459;\r\n";
    for (int i = 0; t.size() < 16 * 1024 * 1024; i++) {
      t += "#P newex " + std::to_string(20 + i % 500) + " " + std::to_string(30 + i % 300) +
           " 50 196617 metro " + std::to_string(i % 1000) + ";\r\n";
      t += "#P message 10 20 30 196617 set " + std::to_string(i) + " 0.5 foo" + std::to_string(i % 64) +
           ", bang \\$1 $1;\r\n";
      t += "#P connect " + std::to_string(i % 7) + " 0 " + std::to_string(i % 5) + " 1;\r\n";
    }
    return t + "#P pop;\r\n";
  }();
  return text;
}

void BM_tokenizer(benchmark::State &state) {
  kel_kernel_init();
  std::string text = big_document();
  t_binbuf *b = binbuf_new();
  for (auto _ : state) {
    char *p = text.data();
    binbuf_text(b, &p, (t_atom_long)text.size());
    benchmark::DoNotOptimize(b->b_count);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
  freeobject(b);
}
BENCHMARK(BM_tokenizer)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

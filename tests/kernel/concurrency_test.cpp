// The kernel under real concurrent use: symbols, the live-object registry and freeing while
// overdrive switches, each from several threads at once.
#include <gtest/gtest.h>
#include "thread_test.h"

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "kel/kel.h"
#include "kernel/kernel_internal.h"

namespace {

constexpr int kThreads = 4;

// Runs body(n) on kThreads threads that start together.
template <typename F>
void on_threads(F body) {
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int n = 0; n < kThreads; n++)
    threads.emplace_back([&, n] {
      start.arrive_and_wait();
      body(n);
    });
  for (auto &t : threads) t.join();
}

KEL_THREAD_TEST(SymbolThreads, EveryThreadGetsTheOneRecordOfAName) {
  constexpr int kNames = 500;
  std::vector<std::vector<t_symbol *>> seen(kThreads);
  on_threads([&](int n) {
    for (int i = 0; i < kNames; i++) {
      int k = (i * 7 + n * 131) % kNames;  // each thread in its own order
      seen[n].resize(kNames);
      seen[n][k] = gensym(("concurrent_name_" + std::to_string(k)).c_str());
    }
  });
  for (int k = 0; k < kNames; k++) {
    for (int n = 1; n < kThreads; n++) EXPECT_EQ(seen[n][k], seen[0][k]) << k;
    EXPECT_EQ(std::string(seen[0][k]->s_name), "concurrent_name_" + std::to_string(k));
  }
}

KEL_THREAD_TEST(LiveRegistryThreads, ObjectsStayValidWhileOthersComeAndGo) {
  t_class *c = class_new("conctest_thing", nullptr, nullptr, sizeof(t_object), nullptr, 0);
  std::vector<t_object *> steady;
  for (int i = 0; i < 64; i++) steady.push_back(object_alloc(c));
  char foreign[64] = {};
  std::atomic<int> wrong{0};
  on_threads([&](int n) {
    if (n == 0) {
      // The reader: the steady objects stay valid while the registry grows and shrinks.
      for (int round = 0; round < 300; round++) {
        for (t_object *x : steady) wrong += !object_isvalid(x);
        wrong += object_isvalid(foreign) + object_isvalid((void *)40);
      }
      return;
    }
    for (int round = 0; round < 20; round++) {
      std::vector<t_object *> mine;
      for (int i = 0; i < 200; i++) mine.push_back(object_alloc(c));
      for (t_object *x : mine) wrong += !object_isvalid(x);
      for (t_object *x : mine) freeobject(x);  // their blocks may go to another thread at once
    }
  });
  EXPECT_EQ(wrong, 0);
  for (t_object *x : steady) freeobject(x);
}

KEL_THREAD_TEST(OverdriveThreads, FreeingWhileOverdriveSwitchesLeavesTheKernelLockFree) {
  t_class *c = class_new("conctest_freed", nullptr, nullptr, sizeof(t_object), nullptr, 0);
  std::atomic<int> stopped{0};
  on_threads([&](int n) {
    if (n == 0) {
      // The switch: overdrive goes on and off while the others free objects.
      for (char on = 1; stopped < kThreads - 1; on ^= 1) __atomic_store_n(&kel_overdrive, on, __ATOMIC_RELEASE);
      __atomic_store_n(&kel_overdrive, 0, __ATOMIC_RELEASE);
      return;
    }
    for (int i = 0; i < 2000; i++) {
      t_hashtab *t = hashtab_new(3);  // freeing it frees nested objects: its slot lists
      hashtab_store(t, gensym("k"), nullptr);
      freeobject(t);
      freeobject(object_alloc(c));
    }
    stopped++;
  });
  // No thread kept the kernel lock: another thread takes it at once.
  long busy = -1;
  std::thread probe([&] {
    busy = critical_tryenter(KEL_CRITICAL_KERNEL);
    if (!busy) critical_exit(KEL_CRITICAL_KERNEL);
  });
  probe.join();
  EXPECT_EQ(busy, 0);
}

}  // namespace

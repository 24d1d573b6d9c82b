// The lockout flag raised and restored by several threads at once.
#include <gtest/gtest.h>
#include "thread_test.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "kel/kel.h"

namespace {

// Two threads each save and restore the flag, restoring in the order that used to leave it up.
KEL_THREAD_TEST(Lockout, RestoringAcrossThreadsLeavesItClear) {
  ASSERT_EQ(lockout_get(), 0);
  std::mutex m;
  std::condition_variable cv;
  int step = 0;
  auto wait_for = [&](int s) {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return step >= s; });
  };
  auto go = [&](int s) {
    std::lock_guard<std::mutex> lock(m);
    step = s;
    cv.notify_all();
  };
  short mine = lockout_set(1);
  std::thread other([&] {
    short saved = lockout_set(1);
    go(1);
    wait_for(2);
    EXPECT_EQ(lockout_get(), 1);  // still raised by this thread
    lockout_set(saved);
  });
  wait_for(1);
  lockout_set(mine);
  go(2);
  other.join();
  EXPECT_EQ(lockout_get(), 0);
}

KEL_THREAD_TEST(Lockout, ManyThreadsRaisingAndRestoring) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([] {
      for (int i = 0; i < 20000; i++) {
        short old = lockout_set(1);
        short inner = lockout_set(1);
        lockout_set(inner);
        lockout_set(old);
      }
    });
  for (auto &t : threads) t.join();
  EXPECT_EQ(lockout_get(), 0);
}

}  // namespace

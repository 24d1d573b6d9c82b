// Ending the wait for events: a request from another thread, or one made before the wait,
// makes WaitNextEvent return without an event instead of sleeping on.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/toolbox/host_internal.h"
#include "platform/toolbox/ui_internal.h"
#include "toolbox/events.h"

namespace {

// Runs WaitNextEvent with a sleep of an hour while a helper ends the wait. Should the wait not
// end, the helper posts a key after its grace period, and the wait returns that key instead.
bool waits_out_until_key(bool end_before_wait) {
  FlushEvents(everyEvent, 0);
  std::mutex m;
  std::condition_variable cv;
  bool returned = false;
  if (end_before_wait) tb_end_wait();
  std::thread helper([&] {
    if (!end_before_wait) tb_end_wait();
    std::unique_lock<std::mutex> lock(m);
    if (!cv.wait_for(lock, std::chrono::seconds(30), [&] { return returned; })) {
      EventRecord key{};
      key.what = keyDown;
      key.message = 'q';
      tbx::queue_push(key);
    }
  });
  EventRecord ev{};
  const bool got = WaitNextEvent(everyEvent, &ev, 60 * 3600, nullptr);
  {
    std::lock_guard<std::mutex> lock(m);
    returned = true;
  }
  cv.notify_all();
  helper.join();
  FlushEvents(everyEvent, 0);
  return got;
}

TEST(EventWaitThreads, AnEndRequestEndsTheWaitWithoutAnEvent) {
  EXPECT_FALSE(waits_out_until_key(false));
  EXPECT_FALSE(waits_out_until_key(true));
}

// One request ends one wait: the next poll sees the queue as it is.
TEST(EventWaitThreads, AnEndRequestIsTakenOnce) {
  tb_end_wait();
  EventRecord ev{};
  EXPECT_FALSE(WaitNextEvent(everyEvent, &ev, 0, nullptr));
  EventRecord key{};
  key.what = keyDown;
  key.message = 'k';
  tbx::queue_push(key);
  EXPECT_TRUE(WaitNextEvent(everyEvent, &ev, 60, nullptr));
  EXPECT_EQ(ev.what, keyDown);
}

}  // namespace

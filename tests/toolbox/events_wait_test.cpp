// The wait for events on a display that can be waited for: the main thread sleeps in the
// display's wait, and a post from another thread (an event or an internal message) ends it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "../support/thread_test.h"
#include "platform/toolbox/host_internal.h"
#include "ui_fixture.h"

namespace {

// A display's wait that only a wake ends (or ten seconds): it records how it ended.
std::mutex m;
std::condition_variable cv;
bool wake_pending = false;
std::atomic<int> waits{0};
std::atomic<int> woken{0};

void fake_wait(int ms) {
  waits.fetch_add(1);
  std::unique_lock<std::mutex> lock(m);
  if (cv.wait_for(lock, std::chrono::milliseconds(std::min(ms, 10000)), [] { return wake_pending; })) woken.fetch_add(1);
  wake_pending = false;
}

void fake_wake() {
  {
    std::lock_guard<std::mutex> lock(m);
    wake_pending = true;
  }
  cv.notify_all();
}

const tbx::BackendWait kFakeWait{fake_wait, fake_wake};

class EventsWaitThreads : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    tbx::set_backend(&kInputBackend);
    tbx::set_backend_wait(&kFakeWait);
    wake_pending = false;
    waits = 0;
    woken = 0;
  }
  void TearDown() override {
    tbx::set_backend(nullptr);
    UiTest::TearDown();
  }
};

// Posts once the main thread sleeps in the display's wait.
template <typename Post>
void post_when_waiting(Post post) {
  while (waits.load() == 0) std::this_thread::yield();
  post();
}

KEL_THREAD_TEST_F(EventsWaitThreads, AnotherThreadsKeyEndsTheDisplaysWait) {
  std::thread poster(post_when_waiting<void (*)()>, [] { tb_post_key(keyDown, 'q', 12, 0); });
  EventRecord ev{};
  const bool got = WaitNextEvent(everyEvent, &ev, 600, nullptr);  // ten seconds at most
  poster.join();
  EXPECT_TRUE(got);
  EXPECT_EQ(ev.what, keyDown);
  EXPECT_EQ(woken.load(), 1);
}

// The message's handler answers with a key of its own, so that the wait returns.
int messages = 0;
void count_message(int32_t, const char *, void *) {
  ++messages;
  tb_post_key(keyDown, 'm', 46, 0);
}

KEL_THREAD_TEST_F(EventsWaitThreads, AnotherThreadsInternalMessageEndsTheDisplaysWait) {
  messages = 0;
  tb_set_internal_hook(count_message, nullptr);
  std::thread poster(post_when_waiting<void (*)()>, [] { tb_post_internal(kInternalRaise, nullptr); });
  EventRecord ev{};
  const bool got = WaitNextEvent(everyEvent, &ev, 600, nullptr);
  poster.join();
  EXPECT_TRUE(got);
  EXPECT_EQ(messages, 1);
  EXPECT_EQ(woken.load(), 1);
}

// The main thread's own posts (the display's input moved into the queue) never wake it.
TEST_F(EventsWaitThreads, TheMainThreadsOwnPostsDoNotWakeTheDisplay) {
  tb_post_key(keyDown, 'a', 0, 0);
  tb_post_internal(kInternalRaise, nullptr);
  EXPECT_FALSE(wake_pending);
}

}  // namespace

// Feedback loops: every object the object maker makes from its bare name, each outlet corded
// back into the object itself, then sent each kind of message. A loop that recurses without
// end must end with one stack-overflow alert and the program going on, on the main thread and
// on a thread with a small stack.
#include <gtest/gtest.h>
#include "thread_test.h"
#include <pthread.h>

#include <atomic>
#include <string>
#include <vector>

#include "console_capture.h"
#include "kernel/inout_internal.h"
#include "kernel/kernel_internal.h"
#include "objects_support.h"

namespace {

const char kOverflow[] = "Stack overflow. Choose Resume to restart the scheduler";
const char *const kMessages[] = {"bang", "int 1", "float 2.5", "list 1 2 3", "foo"};

// The names of the object maker's table, in its order.
std::vector<std::string> maker_names() {
  std::vector<std::string> names;
  for (t_messlist *m = object_maker->o_messlist; m->m_sym; m++) names.push_back(m->m_sym->s_name);
  return names;
}

// The alerts raised, counted on their way to the console.
std::atomic<int> alerts{0};
void count_alert(const char *text) {
  if (std::string(text) == kOverflow) alerts++;
  error("%s", text);
}

// Makes each object, cords each of its outlets to it and sends it every message; returns a line
// for each message after which more than one alert was raised (each loop's alert stops the
// scheduler, which is restarted for the next message).
std::vector<std::string> feed_every_class() {
  std::vector<std::string> faults;
  ouchstring_sethook(count_alert);
  for (const std::string &name : maker_names()) {
    t_object *x = make(name);
    if (!x) continue;
    for (t_outlet *o = x->o_outlet; o; o = o->o_next) outlet_add(o, x);
    for (const char *message : kMessages) {
      alerts = 0;
      send(x, 0, message);
      if (alerts > 1) faults.push_back(name + " " + message + ": " + std::to_string(alerts.load()) + " alerts");
      if (alerts && !sched_isstopped()) faults.push_back(name + " " + message + ": the scheduler goes on");
      if (delivery_depth() != 0) faults.push_back(name + " " + message + ": depth left at " + std::to_string(delivery_depth()));
      sched_restart();
    }
    for (t_outlet *o = x->o_outlet; o; o = o->o_next) outlet_rm(o, x);
    release(x);
  }
  ouchstring_sethook(nullptr);
  return faults;
}

TEST(FeedbackLoops, EveryClassCordedToItselfEndsWithOneAlert) {
  EXPECT_EQ(feed_every_class(), std::vector<std::string>{});
}

// The loops of "t b b" and "swap 3": two cords back into the object, so each level of the
// recursion starts a second one when the first returns.
TEST(FeedbackLoops, BranchingLoopsRaiseOneAlertAndDeliverAgainAfterwards) {
  for (const char *box : {"t b b", "swap 3"}) {
    t_object *x = make(box);
    ASSERT_NE(x, nullptr) << box;
    outlet_add(x->o_outlet, x);
    if (std::string(box) == "t b b") outlet_add(x->o_outlet->o_next, x);
    ConsoleCapture cap;
    send(x, 0, "bang");
    EXPECT_EQ(cap.lines(), std::vector<std::string>{error_line(kOverflow)}) << box;
    EXPECT_TRUE(sched_isstopped()) << box;
    EXPECT_EQ(delivery_depth(), 0) << box;
    sched_restart();
    // Afterwards the same object delivers as before.
    for (t_outlet *o = x->o_outlet; o; o = o->o_next) outlet_rm(o, x);
    watch_all(x);
    send(x, 0, "bang");
    EXPECT_FALSE(rec_take().empty()) << box;
    release(x);
  }
}

void *feed_on_thread(void *out) {
  *(std::vector<std::string> *)out = feed_every_class();
  return nullptr;
}

KEL_THREAD_TEST(FeedbackLoopsThreads, EveryClassCordedToItselfEndsWithOneAlertOnASmallStack) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer's own call stack is shorter than the recursion this needs";
#endif
  std::vector<std::string> faults{"not run"};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 1024 * 1024);
  pthread_t t;
  ASSERT_EQ(pthread_create(&t, &attr, feed_on_thread, &faults), 0);
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(faults, std::vector<std::string>{});
}

}  // namespace

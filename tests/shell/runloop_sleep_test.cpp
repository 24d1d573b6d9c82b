// The run loop's wait for events: the sleep setting is the longest wait, and 0 polls the
// display for input once without waiting.
#include "../toolbox/ui_fixture.h"
#include "shell/shell_internal.h"

namespace {

int polls = 0;
void count_poll() { ++polls; }
const tbx::Backend kCountingPolls{"polls", false, count_poll, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr};

class RunLoopSleep : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    saved_ = kel_settings.sleep;
    tbx::set_backend(&kCountingPolls);
    polls = 0;
  }
  void TearDown() override {
    kel_settings.sleep = saved_;
    tbx::set_backend(nullptr);
    UiTest::TearDown();
  }
  t_atom_long saved_ = 0;
};

// Without input a wait polls once, then once more when its sleep runs out; a sleep of 0 has
// nothing to wait for.
TEST_F(RunLoopSleep, SleepZeroPollsOnceWithoutWaiting) {
  kel_settings.sleep = 0;
  main_waitevent();
  EXPECT_EQ(polls, 1);
  polls = 0;
  kel_settings.sleep = 1;
  main_waitevent();
  EXPECT_EQ(polls, 2);
}

}  // namespace

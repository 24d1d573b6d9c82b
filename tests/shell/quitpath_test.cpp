// Every way to ask the program to quit reaches the one quit procedure, which first closes the
// windows: the frame's close (the display's quit request) and "quit" to kel. A close the user
// refuses keeps the program running.
#include <gtest/gtest.h>

#include "kel/kel.h"
#include "kernel/kernel_internal.h"
#include "platform/toolbox/host_internal.h"
#include "shell/shell_internal.h"

namespace {

int close_calls = 0;
int refuse_close() {
  close_calls++;
  return 0;
}

class QuitPath : public ::testing::Test {
 protected:
  void SetUp() override {
    kel_new();
    close_calls = 0;
    shell_setclosewindows(refuse_close);
  }
  void TearDown() override { shell_setclosewindows(nullptr); }
};

TEST_F(QuitPath, EveryRequestReachesTheQuitProcedure) {
  main_internalmessage(kInternalQuitRequest, nullptr, nullptr);  // the frame's close box
  EXPECT_EQ(close_calls, 1);
  typedmess(gensym("kel")->s_thing, gensym("quit"), 0, nullptr);  // "; kel quit"
  while (qelem_run()) {
  }
  EXPECT_EQ(close_calls, 2);
  shell_quit();
  EXPECT_EQ(close_calls, 3);
  // Each time the windows stayed open, so the program goes on.
  EXPECT_EQ(shell_quitting(), 0);
}

}  // namespace

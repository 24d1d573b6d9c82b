// hmb.change loaded by name from patch documents under the headless program: what passes, what
// bangs as a repeat, and senders that reuse one atom array for changing contents.
#include <gtest/gtest.h>

#include <string>

#include "../shell/kelrt_run.h"

namespace {

std::string fixture(const char *name) { return std::string(KEL_FIXTURES) + "/humbrel/" + name; }

// Symbols with and without arguments, numbers, bangs and lists: each repeat bangs once and
// is not sent on; anything that differs passes and becomes the last message.
TEST(HmbChange, PassesChangesAndBangsRepeats) {
  KelRTRun run = run_kelrt(fixture("change_table.pat"));
  EXPECT_EQ(run.status, 0) << run.raw;
  EXPECT_EQ(run.output,
            "out: foo \n"
            "repeat: bang\n"      // foo again
            "out: bar \n"
            "out: bar 1 \n"       // same selector, one more argument
            "repeat: bang\n"
            "out: bar 2 \n"       // same selector and count, another argument
            "out: foo 1 \n"
            "repeat: bang\n"
            "out: 5\n"
            "repeat: bang\n"
            "out: 6\n"            // a number arrives in the same place each time
            "out: 2.500000\n"
            "repeat: bang\n"
            "out: bang\n"
            "repeat: bang\n"
            "out: 1 2 \n"
            "repeat: bang\n"
            "repeat: bang\n"      // a list given without its selector is the same list
            "out: foo \n")
      << run.raw;
}

// A message box sends its contents from its own storage each time: after "set" the same array
// holds another message, which passes.
TEST(HmbChange, SenderReusingItsArrayStillPassesNewContents) {
  KelRTRun run = run_kelrt(fixture("change_reused.pat"));
  EXPECT_EQ(run.status, 0) << run.raw;
  EXPECT_EQ(run.output,
            "out: x 1 \n"
            "repeat: bang\n"
            "out: x 2 \n"
            "out: x 3 \n"
            "out: y 3 \n"
            "repeat: bang\n")
      << run.raw;
}

}  // namespace

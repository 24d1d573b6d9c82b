// A patch with a branching feedback loop ("t b b" whose two outlets feed its own inlet), set off
// by a delay after a print and a "; kel quit" message box: the run posts the print's line and
// one stack-overflow alert, and quits by itself.
#include <gtest/gtest.h>

#include <string>

#include "kelrt_run.h"

namespace {

TEST(KelRTFeedback, ABranchingLoopPostsOneAlertAndTheRunQuits) {
  KelRTRun run = run_kelrt(std::string(KEL_FIXTURES) + "/shell/feedback.pat");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output,
            "before: bang\n"
            "\xE2\x80\xA2 error: Stack overflow. Choose Resume to restart the scheduler\n");
}

}  // namespace

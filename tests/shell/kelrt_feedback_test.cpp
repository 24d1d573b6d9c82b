// A patch with a branching feedback loop ("t b b" whose two outlets feed its own inlet), set off
// by a delay after a print and a "; kel quit" message box: the run posts the print's line and
// one stack-overflow alert, and quits by itself; with overdrive on, the loop runs on the
// timer's thread.
#include <gtest/gtest.h>

#include <string>

#include "kelrt_run.h"

namespace {

class KelRTFeedback : public ::testing::TestWithParam<const char *> {};

TEST_P(KelRTFeedback, ABranchingLoopPostsOneAlertAndTheRunQuits) {
  KelRTRun run = run_kelrt(std::string(KEL_FIXTURES) + "/shell/" + GetParam());
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output,
            "before: bang\n"
            "\xE2\x80\xA2 error: Stack overflow. Choose Resume to restart the scheduler\n");
}

INSTANTIATE_TEST_SUITE_P(Documents, KelRTFeedback, ::testing::Values("feedback.pat", "feedback_overdrive.pat"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                           return std::string(info.param).find("overdrive") != std::string::npos ? "Overdrive" : "Main";
                         });

}  // namespace

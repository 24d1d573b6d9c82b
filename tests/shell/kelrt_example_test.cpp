// The first example document: its metro drives the counter into print from the moment it
// opens, one line per count, until the program is told to quit.
#include <gtest/gtest.h>

#include <string>

#include "kelrt_run.h"

namespace {

TEST(KelRTExample, TheCounterCountsUntilQuit) {
  KelRTChild run(std::string(KEL_FIXTURES) + "/../../examples/counter.pat");
  ASSERT_GT(run.pid, 0);
  ASSERT_TRUE(run.read_until("count: 5\n")) << run.seen;
  kill(run.pid, SIGTERM);
  EXPECT_EQ(run.finish(), 0) << run.seen;
  const std::string out = without_midi_startup(run.seen);
  // Counts from 1, each once and in order, as many as came before the quit.
  std::string want;
  for (int i = 1; want.size() < out.size(); i++) want += "count: " + std::to_string(i) + "\n";
  EXPECT_EQ(out, want);
}

}  // namespace

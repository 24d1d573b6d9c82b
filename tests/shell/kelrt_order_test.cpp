// KelRT's start-up and shut-down in their order, as "--verbose" shows their steps and status
// lines: every way to quit takes the same path, the patchers' freebang and closebang fire as
// their windows close, and the quit tasks run while the externals they may call are still
// loaded.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "kelrt_run.h"
#include "temp_folder.h"

namespace {

using Lines = std::vector<std::string>;

// The lines of the start-up and the shut-down, with what the test document and its external
// say: the kernel's own verbose chatter is left out.
Lines order_lines(const std::string &output) {
  static const char *const kKept[] = {"startup: ", "shutdown: ", "Initializing ", "Reading Preferences",
                                      "fb: ", "cb: ", "qt: ", "ready: ", "kelprobe: "};
  Lines out;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line))
    for (const char *k : kKept)
      if (line.rfind(k, 0) == 0) {
        out.push_back(line);
        break;
      }
  return out;
}

const Lines kStartup = {
    "startup: resources",  "startup: process",      "startup: toolbox",    "startup: standalone",
    "Initializing Kernel", "startup: kernel",       "startup: kel",        "startup: classes",
    "startup: memory monitor", "startup: dialog filter", "Reading Preferences", "Initializing Interface",
    "startup: files",      "startup: font map",     "startup: box colours", "startup: startup folder",
    "startup: midi",       "Initializing MIDI",     "startup: options",    "startup: image filters",
    "startup: event timer",
    "startup: document",   "startup: cord drawers", "startup: run loop",
};

// What follows the document's loadbang, whichever way the quit came.
const Lines kShutdown = {
    "fb: bang",                     // the windows close first, with their freebang and closebang
    "cb: bang",
    "shutdown: inactive",
    "shutdown: scheduler",
    "shutdown: temporary resources",
    "shutdown: temporary files",
    "shutdown: quit tasks",
    "qt: quit task",                // the external's quit task, while it is still loaded
    "shutdown: externals",
    "kelprobe: unloaded",
    "shutdown: collective folder",
    "shutdown: scrap",
    "shutdown: frame",
};

struct Documents {
  TempFolder tmp;
  Documents() {
    for (const char *name : {"quitorder.pat", "quitorder_self.pat"})
      std::filesystem::copy_file(std::string(KEL_FIXTURES) + "/shell/" + name, tmp / name);
    std::filesystem::copy_file(std::string(KEL_BINARY_DIR) + "/tests/externals/kelprobe.kle", tmp / "kelprobe.kle");
  }
};

Lines expected() {
  Lines all = kStartup;
  all.push_back("ready: bang");
  all.insert(all.end(), kShutdown.begin(), kShutdown.end());
  return all;
}

TEST(KelRTOrder, QuitFromThePatchRunsTheWholeOrder) {
  Documents docs;
  KelRTRun run = run_program({"--verbose", docs.tmp / "quitorder_self.pat"});
  EXPECT_EQ(run.status, 0) << run.raw;
  EXPECT_EQ(order_lines(run.raw), expected()) << run.raw;
}

TEST(KelRTOrder, TerminateSignalTakesTheSameQuitPath) {
  Documents docs;
  KelRTChild run(docs.tmp / "quitorder.pat");
  ASSERT_GT(run.pid, 0);
  ASSERT_TRUE(run.read_until("ready: bang\n")) << run.seen;
  kill(run.pid, SIGTERM);
  EXPECT_EQ(run.finish(), 0) << run.seen;
  // Without "--verbose" only what the document says shows, in the same order.
  EXPECT_EQ(order_lines(run.seen), (Lines{"ready: bang", "fb: bang", "cb: bang", "qt: quit task", "kelprobe: unloaded"}))
      << run.seen;
}

// Without "--verbose" a run shows none of the start-up's lines.
TEST(KelRTOrder, StartUpIsQuietUnlessVerbose) {
  Documents docs;
  KelRTRun run = run_program({docs.tmp / "quitorder_self.pat"});
  EXPECT_EQ(run.status, 0) << run.raw;
  EXPECT_EQ(run.output, "ready: bang\nfb: bang\ncb: bang\nqt: quit task\nkelprobe: unloaded\n");
}

}  // namespace

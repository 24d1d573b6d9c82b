// KelRT's ways out and its standard output while it runs: the quit signals end even a patch
// stuck in an endless loop; quit closes every patcher first; a save past the file-size limit
// is an error the program survives; the console's lines reach a pipe as they are posted.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kelrt_run.h"
#include "temp_folder.h"

namespace {

// The fixture documents and the test external, side by side in a folder of the test's own.
struct Documents {
  TempFolder tmp;
  Documents() {
    for (const char *name : {"noquit.pat", "spin.pat", "quitcloses.pat"})
      std::filesystem::copy_file(std::string(KEL_FIXTURES) + "/shell/" + name, tmp / name);
    std::filesystem::copy_file(std::string(KEL_BINARY_DIR) + "/tests/externals/kelprobe.kle", tmp / "kelprobe.kle");
  }
};

// A posted line reaches the pipe with its end while the program goes on running, not when
// the next line comes.
TEST(KelRTOutput, ALineReachesAPipeWholeAsItIsPosted) {
  Documents docs;
  KelRTChild run(docs.tmp / "noquit.pat");
  ASSERT_GT(run.pid, 0);
  EXPECT_TRUE(run.read_until("out: running\n")) << run.seen;
  kill(run.pid, SIGTERM);
  EXPECT_EQ(run.finish(), 0);
  EXPECT_EQ(without_midi_startup(run.seen), "out: running\n");
}

struct Stop {
  const char *name;
  int first, second;  // the signals sent (0: none)
};

// A patch that never returns to the run loop: the orderly quit cannot run, so the program ends
// by itself after the first signal, or at once at a second one, as a quit it was asked for.
class KelRTStuck : public ::testing::TestWithParam<Stop> {};

TEST_P(KelRTStuck, AQuitSignalStillEndsIt) {
  const Stop &c = GetParam();
  Documents docs;
  KelRTChild run(docs.tmp / "spin.pat");
  ASSERT_GT(run.pid, 0);
  ASSERT_TRUE(run.read_until("out: spinning")) << run.seen;
  kill(run.pid, c.first);
  if (c.second) kill(run.pid, c.second);
  EXPECT_EQ(run.finish(), 0) << run.seen;
}

const Stop kStops[] = {
    {"Terminate", SIGTERM, 0},
    {"Interrupt", SIGINT, 0},
    {"TwoInterrupts", SIGINT, SIGINT},
    {"InterruptThenTerminate", SIGINT, SIGTERM},
};
INSTANTIATE_TEST_SUITE_P(Signals, KelRTStuck, ::testing::ValuesIn(kStops),
                         [](const ::testing::TestParamInfo<Stop> &info) { return std::string(info.param.name); });

// "quit" closes the patchers before the run loop ends: their freebang and closebang fire.
TEST(KelRTQuit, QuitClosesEveryPatcher) {
  Documents docs;
  KelRTRun run = run_kelrt(docs.tmp / "quitcloses.pat");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "fb: bang\ncb: bang\n");
}

// A save that grows a file past the process's file-size limit fails with its error: the
// program goes on and quits normally, the old file stays whole and no partial file is left.
TEST(KelRTSave, PastTheFileSizeLimitTheOldFileStays) {
  TempFolder tmp;
  const std::string prefs = "config/Orrelwick/Kel 4 Preferences Files";
  tmp.mkdir(prefs);
  const std::string old = "kel boxcolor 1 10 20 30 0;\n";
  tmp.write(prefs + "/kelboxcolors.txt", old);
  tmp.write("save.pat",
            "kel v2;\n#N vpatcher 20 20 360 240;\n#P message 20 80 100 196617 \\; kel boxcolor 2 40 50 60 1 \\; "
            "kel quit;\n#P newex 20 30 80 196617 loadbang;\n#P connect 0 0 1 0;\n#P pop;\n");
  KelRTChild run(tmp / "save.pat", {"XDG_CONFIG_HOME=" + (tmp / "config")}, 64);
  ASSERT_GT(run.pid, 0);
  EXPECT_EQ(run.finish(), 0) << run.seen;
  EXPECT_NE(run.seen.find("error"), std::string::npos) << run.seen;
  EXPECT_EQ(tmp.read(prefs + "/kelboxcolors.txt"), old);
  size_t files = 0;
  for (const auto &e : std::filesystem::directory_iterator(tmp / prefs)) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);
}

}  // namespace

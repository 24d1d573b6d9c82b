// The start-up folder: its externals loaded, its patchers opened, anything else named; the
// status lines reach the console while verbose is on.
#include <gtest/gtest.h>

#include <string>

#include "../files/app_fixture.h"
#include "console_capture.h"
#include "kernel/kernel_internal.h"
#include "shell/shell_internal.h"

namespace {

class StartupFolder : public AppFolderTest {
 protected:
  void TearDown() override {
    // kel_verbose is global and would stay on for later tests, including the one that expects
    // silence.
    kel_verbose = 0;
    AppFolderTest::TearDown();
  }
};

TEST_F(StartupFolder, EachFileByItsTypeWithAStatusLine) {
  tmp.mkdir("app/init");
  tmp.write("app/init/a.pat", "#N vpatcher 10 10 200 200;\n#P pop;\n");
  // The text cannot load as a library, so this file takes the failure path: a status line and an
  // error with code -1, both naming it without its extension.
  tmp.write("app/init/b.kle", "not a library");
  tmp.write("app/init/c.png", "not a patch");
  start();
  kel_verbose = 1;
  ConsoleCapture cap;
  startup_loadfolder("init");
  const std::string text = cap.text();
  const size_t patcher = text.find("Patcher: a.pat");
  const size_t external = text.find("Error loading external b");
  const size_t unknown = text.find("Unknown startup file: c.png");
  // Presence is checked before order because npos is the largest size_t, so a missing later line
  // would still pass the comparisons.
  ASSERT_NE(patcher, std::string::npos) << text;
  ASSERT_NE(external, std::string::npos) << text;
  ASSERT_NE(unknown, std::string::npos) << text;
  EXPECT_LT(patcher, external);
  EXPECT_LT(external, unknown);
  EXPECT_TRUE(cap.has(error_line("Error -1 loading external b"))) << text;
}

// One capture spans both calls: the first finds no folder, the second a file that would be named
// if verbose were on.
TEST_F(StartupFolder, NoFolderAndQuietWithoutVerbose) {
  start();
  ConsoleCapture cap;
  startup_loadfolder("init");
  tmp.mkdir("app/init");
  tmp.write("app/init/c.png", "not a patch");
  startup_loadfolder("init");
  EXPECT_TRUE(cap.lines().empty()) << cap.text();
}

}  // namespace

// The program, its runtime library, its support folder and an external copied to a new folder
// run there as they do in the build: each finds the libraries it links relative to its own
// folder, with no library path set.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kelrt_run.h"
#include "temp_folder.h"

namespace {

TEST(KelRTMovedBuild, RunsTheExternalsExampleWithTheLibrariesBesideIt) {
  namespace fs = std::filesystem;
  const std::string built = KEL_BINARY_DIR;
  TempFolder moved;
  fs::copy_file(built + "/KelRT", moved / "KelRT");
  fs::copy_file(built + "/libkel.so", moved / "libkel.so");
  fs::copy(built + "/support", moved.mkdir("support"), fs::copy_options::recursive);
  fs::copy_file(built + "/examples/say.kle", moved.mkdir("examples") + "/say.kle");
  // The dynamic linker names each library as it starts it: the copies, not the build's.
  KelRTRun run = run_program({std::string(KEL_FIXTURES) + "/../../examples/say_hello.pat"}, {"LD_LIBRARY_PATH=", "LD_DEBUG=libs"},
                             moved / "KelRT");
  EXPECT_EQ(run.status, 0) << run.raw;
  EXPECT_NE(run.raw.find("hello from an external\n"), std::string::npos) << run.raw;
  EXPECT_NE(run.raw.find("calling init: " + moved.path() + "/libkel.so\n"), std::string::npos) << run.raw;
  EXPECT_NE(run.raw.find("calling init: " + moved.path() + "/examples/say.kle\n"), std::string::npos) << run.raw;
  EXPECT_EQ(run.raw.find("calling init: " + built), std::string::npos) << run.raw;
}

}  // namespace

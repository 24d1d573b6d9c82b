// The display's module: a run without a display maps none of SDL2, and a program whose module
// is missing runs without a display and says why.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "temp_folder.h"

namespace {

// A document that quits as soon as it is loaded.
const char *kQuitAtOnce =
    "kel v2;\n#N vpatcher 20 20 360 240;\n#P message 200 80 100 196617 \\; kel quit;\n"
    "#P newex 20 30 80 196617 loadbang;\n#P connect 0 0 1 0;\n#P pop;\n";

struct ProgramRun {
  int status;
  std::string output;  // standard output and standard error
};

// Runs a command line through the shell, its settings (NAME=value ...) in front.
ProgramRun run(const std::string &settings, const std::string &program, const std::string &arguments) {
  const std::string command = "env XDG_CONFIG_HOME=/nonexistent-kel-test-config " + settings + " '" + program +
                              "' " + arguments + " 2>&1";
  ProgramRun r{-1, ""};
  FILE *p = popen(command.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  const int raw = pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

TEST(DisplayModule, AHeadlessRunMapsNoDisplayLibrary) {
  TempFolder tmp;
  const std::string doc = tmp.write("quit.pat", kQuitAtOnce);
  // The dynamic linker names every library it maps.
  const ProgramRun r = run("LD_DEBUG=files", std::string(KEL_BINARY_DIR) + "/KelRT", "--headless '" + doc + "'");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("libstdc++"), std::string::npos) << "the linker's report is missing";
  EXPECT_EQ(r.output.find("libSDL2"), std::string::npos);
  EXPECT_EQ(r.output.find("display_sdl"), std::string::npos);
}

// The font and image libraries are opened when text is first drawn or an image first written:
// a headless run of a document that draws nothing maps none of them.
TEST(DisplayModule, AHeadlessRunMapsNoFontOrImageLibrary) {
  TempFolder tmp;
  const std::string doc = tmp.write("quit.pat", kQuitAtOnce);
  const ProgramRun r = run("LD_DEBUG=files", std::string(KEL_BINARY_DIR) + "/KelRT", "--headless '" + doc + "'");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("libstdc++"), std::string::npos) << "the linker's report is missing";
  for (const char *lib : {"libfreetype", "libfontconfig", "libpng", "libexpat", "libbrotli"})
    EXPECT_EQ(r.output.find(lib), std::string::npos) << lib;
}

TEST(DisplayModule, WithoutItsModuleTheProgramRunsHeadlessAndSaysWhy) {
  TempFolder tmp;
  // The program beside its library and resources, but without the display's module.
  const std::string program = tmp / "KelRT";
  std::filesystem::copy_file(std::string(KEL_BINARY_DIR) + "/KelRT", program);
  std::filesystem::copy_file(std::string(KEL_BINARY_DIR) + "/libkel.so", tmp / "libkel.so");
  tmp.mkdir("support");
  std::filesystem::copy_file(std::string(KEL_BINARY_DIR) + "/support/kel.rsrc", tmp / "support/kel.rsrc");
  const std::string doc = tmp.write("quit.pat", kQuitAtOnce);
  // A display named, so the program tries to open it; no server is needed to fail earlier.
  const ProgramRun r = run("DISPLAY=:7999 WAYLAND_DISPLAY= XDG_RUNTIME_DIR='" + tmp.path() + "'", program, "'" + doc + "'");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("display: cannot load " + tmp.path() + "/support/display_sdl.so: "), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("running without a display"), std::string::npos) << r.output;
}

// A display named where no server listens: the module loads, SDL cannot open it (and would
// fall back to a window nobody sees), and the program runs headless saying why.
TEST(DisplayModule, ADisplayThatCannotBeOpenedIsSaidAndTheProgramRunsHeadless) {
  TempFolder tmp;
  const std::string doc = tmp.write("quit.pat", kQuitAtOnce);
  const ProgramRun r = run("DISPLAY=:7999 WAYLAND_DISPLAY= XDG_RUNTIME_DIR='" + tmp.path() + "'",
                           std::string(KEL_BINARY_DIR) + "/KelRT", "'" + doc + "'");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("display: cannot open the display"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("running without a display"), std::string::npos) << r.output;
}

}  // namespace

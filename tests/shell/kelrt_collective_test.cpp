// KelRT with collectives, the start-up folder and the option files: a collective named on the
// command line opens its documents, which use an external and an abstraction of its own; a
// program with a collective of its own name beside it runs as a standalone; the start-up
// folder's externals and patchers come first; the option files' messages reach their receivers.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "../files/collective_writer.h"
#include "kelrt_run.h"
#include "temp_folder.h"

namespace {

std::string probe_bytes() {
  TempFolder t;
  std::filesystem::copy_file(std::string(KEL_BINARY_DIR) + "/tests/externals/kelprobe.kle", t / "p");
  return t.read("p");
}

// The collective's opening document: the external and the abstraction come from inside it.
const char kMain[] =
    "kel v2;\n"
    "#N vpatcher 20 20 360 240;\n"
    "#P newex 20 30 80 196617 kelprobe lb;\n"
    "#P message 20 80 120 196617 from collective;\n"
    "#P newex 20 160 80 196617 kelprobe out;\n"
    "#P newex 200 30 80 196617 inner;\n"
    "#P message 200 160 100 196617 \\; kel externs \\; kel quit;\n"
    "#P connect 4 0 3 0;\n"
    "#P connect 3 0 2 0;\n"
    "#P connect 4 0 0 0;\n"
    "#P pop;\n";
const char kInner[] =
    "kel v2;\n"
    "#N vpatcher 20 20 360 240;\n"
    "#P newex 20 30 80 196617 kelprobe lb;\n"
    "#P newex 20 160 80 196617 kelprobe inner;\n"
    "#P connect 1 0 0 0;\n"
    "#P pop;\n";

std::string collective() {
  return coll::file({{"kelprobe.kle", "iLaF", probe_bytes(), 0},
                     {"inner.pat", "TEXT", kInner, 0},
                     {"main.pat", "TEXT", kMain, 1}});
}

TEST(KelRTCollective, ItsDocumentsRunWithItsExternalAndAbstraction) {
  TempFolder tmp;
  tmp.write("app.klf", collective());
  tmp.mkdir("temp");
  KelRTRun run = run_program({tmp / "app.klf"}, {"TMPDIR=" + (tmp / "temp")});
  EXPECT_EQ(run.status, 0) << run.output;
  // The loadbang's rightmost destination first: the externs list, then the message. The MIDI
  // driver beside the program is loaded too (and, with no sequencer, makes no ports).
  EXPECT_EQ(run.output, "inner: bang\nInstalled external objects:\n kelprobe (installed from a collective)\n " +
                            std::string(KEL_BINARY_DIR) + "/mididrivers/midi_mme\nout: from collective\n");
  // The external was loaded from a copy that is gone with its folder after the run.
  EXPECT_TRUE(std::filesystem::is_empty(tmp / "temp"));
}

TEST(KelRTCollective, ABrokenCollectiveIsAnErrorAndOpensNothing) {
  TempFolder tmp;
  std::string bytes = collective();
  tmp.write("cut.klf", bytes.substr(0, bytes.size() - 20));
  KelRTRun run = run_program({tmp / "cut.klf"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "\xE2\x80\xA2 error: cut.klf: error -1 making directory\n");
}

// A program of its own in a folder: a copy of KelRT named "Runner" with the runtime's support
// folder, its start-up folder "init" and its user's preferences folder.
struct Application {
  TempFolder tmp;
  std::string program;
  Application() {
    tmp.mkdir("app/init");
    program = tmp / "app/Runner";
    std::filesystem::copy_file(std::string(KEL_BINARY_DIR) + "/KelRT", program);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    tmp.link(std::string(KEL_BINARY_DIR) + "/libkel.so", "app/libkel.so");
    tmp.link(std::string(KEL_BINARY_DIR) + "/support", "app/support");
    tmp.link(std::string(KEL_BINARY_DIR) + "/mididrivers", "app/mididrivers");
    // The start-up folder: the external, and a patch that shows what the option files send.
    std::filesystem::copy_file(std::string(KEL_BINARY_DIR) + "/tests/externals/kelprobe.kle",
                               tmp / "app/init/kelprobe.kle");
    tmp.write("app/init/options.pat",
              "kel v2;\n#N vpatcher 20 20 360 240;\n#P newex 20 30 80 196617 receive optline;\n"
              "#P newex 20 160 80 196617 kelprobe opt;\n#P connect 1 0 0 0;\n#P pop;\n");
    tmp.write("app/init/notes.png", "not a patch");
    const std::string prefs = "config/Orrelwick/Kel 4 Preferences Files";
    tmp.mkdir(prefs);
    // Preference documents begin with a message to kel; any receiver may follow.
    tmp.write(prefs + "/keloptions.txt", "kel setslop 25;\noptline keloptions;\n");
    tmp.write(prefs + "/runoptions.txt", "kel seteventinterval 2;\noptline runoptions;\n");
  }
  KelRTRun run(const std::vector<std::string> &args) {
    return run_program(args, {"XDG_CONFIG_HOME=" + (tmp / "config"), "TMPDIR=" + tmp.mkdir("temp")}, program);
  }
};

// A document whose loadbang sends the message box's text: messages to receivers.
std::string sending(const std::string &messages) {
  return "kel v2;\n#N vpatcher 20 20 360 240;\n#P message 20 80 100 196617 " + messages +
         ";\n#P newex 20 30 80 196617 loadbang;\n#P connect 0 0 1 0;\n#P pop;\n";
}

TEST(KelRTStartup, TheStartupFolderAndBothOptionFilesComeBeforeTheDocument) {
  Application app;
  app.tmp.write("doc.pat", sending("\\; optline document \\; kel quit"));
  KelRTRun run = app.run({app.tmp / "doc.pat"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "opt: keloptions\nopt: runoptions\nopt: document\n");
}

TEST(KelRTStartup, AStandaloneRunsItsCollectiveAndSkipsTheRunOptions) {
  Application app;
  app.tmp.write("app/Runner.klf", collective());
  KelRTRun run = app.run({});
  EXPECT_EQ(run.status, 0) << run.output;
  // The external came first from the start-up folder. A standalone searches no subfolder of
  // its own folder, so it finds no MIDI driver there.
  EXPECT_EQ(run.raw, "\xE2\x80\xA2 error: No midi driver folder or default driver\nopt: keloptions\ninner: bang\nInstalled external objects:\n " + app.tmp.path() +
                            "/app/init/kelprobe\nout: from collective\n");
}

// The start-up's status lines ("--verbose"): a standalone shows none of the runtime's own
// "Initializing Kernel", "Reading Preferences" and "Initializing Interface", but the start-up
// folder's lines and MIDI's; the plain runtime shows them all.
std::vector<std::string> status_lines(const std::string &raw) {
  static const char *const kStatus[] = {"Initializing ", "Reading Preferences", "External: ", "Patcher: ",
                                        "Unknown startup file: ", "Error loading external "};
  std::vector<std::string> out;
  std::istringstream in(raw);
  std::string line;
  while (std::getline(in, line))
    for (const char *k : kStatus)
      if (line.rfind(k, 0) == 0) out.push_back(line);
  return out;
}

TEST(KelRTStartup, AStandaloneShowsOnlyTheStatusLinesOfItsOwnStart) {
  Application app;
  const std::vector<std::string> folder = {"External: kelprobe", "Unknown startup file: notes.png",
                                           "Patcher: options.pat", "Initializing MIDI"};
  std::vector<std::string> plain = {"Initializing Kernel", "Reading Preferences", "Initializing Interface"};
  plain.insert(plain.end(), folder.begin(), folder.end());
  app.tmp.write("quit.pat", sending("\\; kel quit"));
  KelRTRun run = app.run({"--verbose", app.tmp / "quit.pat"});
  EXPECT_EQ(run.status, 0) << run.raw;
  EXPECT_EQ(status_lines(run.raw), plain) << run.raw;
  app.tmp.write("app/Runner.klf", collective());
  run = app.run({"--verbose"});
  EXPECT_EQ(run.status, 0) << run.raw;
  EXPECT_EQ(status_lines(run.raw), folder) << run.raw;
}

// The start-up folder's patchers run before MIDI starts: here MIDI, with no driver to find,
// reports that after them.
TEST(KelRTStartup, TheStartupFolderComesBeforeMidi) {
  Application app;
  std::filesystem::remove(app.tmp / "app/mididrivers");
  app.tmp.write("app/init/greet.pat", "kel v2;\n#N vpatcher 20 20 360 240;\n#P newex 20 30 80 196617 kelprobe lb;\n"
                                      "#P newex 20 160 80 196617 kelprobe init;\n#P connect 1 0 0 0;\n#P pop;\n");
  app.tmp.write("quit.pat", sending("\\; kel quit"));
  KelRTRun run = app.run({app.tmp / "quit.pat"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.raw,
            "init: bang\n\xE2\x80\xA2 error: No midi driver folder or default driver\nopt: keloptions\nopt: runoptions\n");
}

TEST(KelRTStartup, WithoutOptionFilesTheDefaultTextsRunSilently) {
  Application app;
  std::filesystem::remove_all(app.tmp / "config/Orrelwick");
  app.tmp.write("quit.pat", sending("\\; kel quit"));
  KelRTRun run = app.run({app.tmp / "quit.pat"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "");
  // The preferences folder is made, ready for option files.
  EXPECT_TRUE(app.tmp.exists("config/Orrelwick/Kel 4 Preferences Files"));
}

}  // namespace

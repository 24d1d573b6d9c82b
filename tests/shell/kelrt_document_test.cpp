// KelRT and the document named on its command line: a document it cannot open gives the
// console error and a failure status; patches run headless until they quit, with their console
// on standard output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include "kelrt_run.h"
#include "temp_folder.h"

namespace {

struct BadDocument {
  const char *name;
  const char *document;  // relative to the test's folder
  const char *error;     // the console text after the document's name
};

const BadDocument kBadDocuments[] = {
    {"MissingFile", "missing.pat", "error opening file"},
    {"Folder", "folder", "error opening file"},
    {"UnreadableFile", "unreadable.pat", "error opening file"},
    {"FileInMissingFolder", "nowhere/doc.pat", "error parsing path"},
    {"NotAPatcher", "text.pat", "not a patcher document"},
    {"EmptyFile", "empty.pat", "not a patcher document"},
    {"CutShort", "short.pat", "not a patcher document"},
};

class KelRTBadDocument : public ::testing::TestWithParam<BadDocument> {};

TEST_P(KelRTBadDocument, PostsTheErrorAndFails) {
  const BadDocument &c = GetParam();
  TempFolder tmp;
  tmp.mkdir("folder");
  tmp.write("unreadable.pat", "some text\n");
  tmp.write("text.pat", "some text\n");
  tmp.write("empty.pat", "");
  tmp.write("short.pat", "kel v2;\n#N vpatcher 10 10 200 200;\n#P message 20 20 40 196617 \\; kel quit;\n");
  ASSERT_EQ(chmod((tmp / "unreadable.pat").c_str(), 0), 0);
  if (std::string(c.name) == "UnreadableFile" && geteuid() == 0)
    GTEST_SKIP() << "the superuser reads any file";
  std::string document = tmp / c.document;
  KelRTRun run = run_kelrt(document);
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("error: " + document + ": " + c.error), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Documents, KelRTBadDocument, ::testing::ValuesIn(kBadDocuments),
                         [](const ::testing::TestParamInfo<BadDocument> &info) { return std::string(info.param.name); });

// The fixture documents and the test external, side by side in a folder of the test's own.
struct PatchFolder {
  TempFolder tmp;
  PatchFolder() {
    for (const char *name : {"hello.pat", "kelgreet.pat", "abstraction.pat", "selfload.pat", "pathname.pat",
                             "noquit.pat", "metrocount.pat", "openfile.pat", "overdrive.pat", "subpatcher.pat"})
      copy(std::string(KEL_FIXTURES) + "/shell/" + name, tmp / name);
    copy(std::string(KEL_BINARY_DIR) + "/tests/externals/kelprobe.kle", tmp / "kelprobe.kle");
    tmp.mkdir("sub");
    copy(std::string(KEL_BINARY_DIR) + "/tests/externals/kelprobe.kle", tmp / "sub/kelprobe.kle");
  }
  static void copy(const std::string &from, const std::string &to) {
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
  }
};

struct Patch {
  const char *name;
  const char *document;
  const char *output;  // standard output, whole
};

// "kelprobe lb" bangs on loadbang; "kelprobe <tag>" posts what it receives after its tag.
const Patch kPatches[] = {
    // loadbang into message boxes, $-arguments filled from a value, "; kel quit" ends the run.
    {"MessageBoxes", "hello.pat", "out: value 7 0\nout: hello world\n"},
    // An abstraction saved beside the document, found by its name.
    {"Abstraction", "abstraction.pat", "abs: from abstraction\n"},
    // A document that holds a box of its own name does not load itself.
    {"SelfLoad", "selfload.pat",
     "\xE2\x80\xA2 error: patcher attempting to load itself: @/selfload.pat\n"
     "\xE2\x80\xA2 error: perhaps you have mistakenly named a patcher file the same name as an object it contains. "
     "this is not permitted.\n"
     "\xE2\x80\xA2 error: selfload: No such object\n"},
    // A document that opens another while it is being read still refuses to load itself.
    {"OpenfileWhileLoading", "openfile.pat",
     "\xE2\x80\xA2 error: patcher attempting to load itself: @/openfile.pat\n"
     "\xE2\x80\xA2 error: perhaps you have mistakenly named a patcher file the same name as an object it contains. "
     "this is not permitted.\n"
     "\xE2\x80\xA2 error: openfile: No such object\n"
     "abs: from abstraction\n"},
    // Overdrive switched on from the patch: the scheduler goes on (on the timer's thread), then quits.
    {"Overdrive", "overdrive.pat", "out: bang\n"},
    // Names with separators or parent references never reach the file search.
    {"PathNames", "pathname.pat",
     "\xE2\x80\xA2 error: sub/kelprobe: No such object\n\xE2\x80\xA2 error: ../kelprobe: No such object\n"},
    // A metro on the real timer counts through i and + 1 into print; at 5 it stops itself
    // and quits.
    {"MetroCount", "metrocount.pat", "count: 1\ncount: 2\ncount: 3\ncount: 4\ncount: 5\n"},
    // A subpatcher's inlet boxes are its box's inlets in the order of their positions: 5 goes
    // to the right operand of + 10 inside, then 3 to the left one, and the sum leaves through
    // the outlet box.
    {"Subpatcher", "subpatcher.pat", "sum: 8\n"},
};

class KelRTPatch : public ::testing::TestWithParam<Patch> {};

TEST_P(KelRTPatch, RunsAndQuits) {
  const Patch &c = GetParam();
  PatchFolder folder;
  KelRTRun run = run_kelrt(folder.tmp / c.document);
  std::string expected = c.output;
  for (size_t at; (at = expected.find('@')) != std::string::npos;) expected.replace(at, 1, folder.tmp.path());
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, expected);
}

INSTANTIATE_TEST_SUITE_P(Documents, KelRTPatch, ::testing::ValuesIn(kPatches),
                         [](const ::testing::TestParamInfo<Patch> &info) { return std::string(info.param.name); });

// A patch that never quits runs until the terminate signal, which quits in order: status 0.
TEST(KelRT, TerminateSignalQuitsInOrder) {
  PatchFolder folder;
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    setenv("XDG_CONFIG_HOME", "/nonexistent-kel-test-config", 1);
    std::string program = std::string(KEL_BINARY_DIR) + "/KelRT";
    std::string document = folder.tmp / "noquit.pat";
    execl(program.c_str(), program.c_str(), "--headless", document.c_str(), (char *)nullptr);
    _exit(127);
  }
  close(out[1]);
  // The patch has run once its line is out (its line end follows with the next line or at
  // quit): the run loop is running.
  std::string seen;
  char c;
  while (seen.find("running") == std::string::npos && read(out[0], &c, 1) == 1) seen += c;
  kill(pid, SIGTERM);
  while (read(out[0], &c, 1) == 1) seen += c;
  EXPECT_EQ(without_midi_startup(seen), "out: running\n");
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  close(out[0]);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace

namespace {

// The greeting patch a new user runs first: loadbang, print and "; kel quit".
TEST(KelRTExample, HelloPrintsItsGreetingAndQuits) {
  KelRTRun run = run_kelrt(std::string(KEL_FIXTURES) + "/../../examples/hello.pat");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "print: Hello from Kel! \n");
}

}  // namespace

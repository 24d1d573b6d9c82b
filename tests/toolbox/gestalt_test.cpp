// Gestalt's answers and the Process Manager's record of the running program.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "toolbox/files.h"
#include "toolbox/gestalt.h"
#include "toolbox/process.h"

namespace {

TEST(Gestalt, AnswersTheSystemVersionAndAnErrorForAnythingElse) {
  struct Case {
    OSType selector;
    OSErr err;
    int32_t answer;
  } cases[] = {
      {gestaltSystemVersion, noErr, kGestaltSystemVersion},
      {TB_FOURCC('q', 't', 'i', 'm'), gestaltUndefSelectorErr, 0},
      {TB_FOURCC('n', 'o', 'n', 'e'), gestaltUndefSelectorErr, 0},
  };
  for (const Case &c : cases) {
    // The starting value 12345 is neither a version nor 0, so the two unknown selectors pass only
    // if Gestalt writes 0 through the pointer on its error path as well.
    int32_t answer = 12345;
    EXPECT_EQ(Gestalt(c.selector, &answer), c.err);
    EXPECT_EQ(answer, c.answer);
  }
  // No window manager has to be started by hand.
  EXPECT_GE(kGestaltSystemVersion, 0x0860);
  // A known selector is used so that only the null pointer can be the reason for paramErr.
  EXPECT_EQ(Gestalt(gestaltSystemVersion, nullptr), paramErr);
}

TEST(Process, TheCurrentProcessIsTheRunningProgram) {
  ProcessSerialNumber psn;
  ASSERT_EQ(GetCurrentProcess(&psn), noErr);
  FSSpec spec;
  Str255 name;
  ProcessInfoRec info{};
  // The length has to be set before the call: the test below gets paramErr when it is 0. The name
  // and the file spec are written into the caller's own buffers through these pointers.
  info.processInfoLength = sizeof info;
  info.processName = name;
  info.processAppSpec = &spec;
  ASSERT_EQ(GetProcessInformation(&psn, &info), noErr);
  EXPECT_EQ(info.processType, TB_FOURCC('A', 'P', 'P', 'L'));
  char exe[4096];
  // readlink writes no terminating zero, so the string is built from the count it returns.
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  const std::string path(exe, size_t(n));
  const std::string base = path.substr(path.rfind('/') + 1);
  // Pascal strings hold their length in byte 0 and their text from byte 1.
  EXPECT_EQ(std::string(reinterpret_cast<char *>(name + 1), name[0]), base);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(spec.name + 1), spec.name[0]), base);
  // Turning the spec back into a path checks its folder too, which the name alone would not.
  char back[4096];
  ASSERT_EQ(ASI_HFSpec(&spec, back, sizeof back), noErr);
  EXPECT_EQ(std::string(back), path);
}

TEST(Process, OnlyTheCurrentProcessIsKnown) {
  ProcessSerialNumber other{0, 77};
  ProcessInfoRec info{};
  info.processInfoLength = sizeof info;
  EXPECT_EQ(GetProcessInformation(&other, &info), procNotFound);
  ProcessSerialNumber self;
  GetCurrentProcess(&self);
  info.processInfoLength = 0;  // a record whose length is not set
  EXPECT_EQ(GetProcessInformation(&self, &info), paramErr);
}

}  // namespace

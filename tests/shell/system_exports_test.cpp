// What externals read of the program and the system: Gestalt answers through sysinfo_query,
// the system code, the program's file and command line.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "kel/kel_app.h"
#include "shell/shell_internal.h"
#include "toolbox/gestalt.h"

namespace {

TEST(SysInfo, QueryStoresZeroThenTheAnswer) {
  struct Case {
    uint32_t selector;
    short err;
    int32_t answer;
  } cases[] = {
      {TB_FOURCC('s', 'y', 's', 'v'), 0, kGestaltSystemVersion},
      {TB_FOURCC('q', 't', 'i', 'm'), -1, 0},  // no media layer to bind
      {TB_FOURCC('z', 'z', 'z', 'z'), gestaltUndefSelectorErr, 0},
  };
  for (const Case &c : cases) {
    int32_t answer = 99;
    EXPECT_EQ(sysinfo_query(c.selector, &answer), c.err);
    EXPECT_EQ(answer, c.answer);
  }
}

TEST(SysInfo, TheSystemIsOneExternalsRunOn) {
  short code = -1, second = -1;
  sysinfo_get_osversion(&code, &second);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(sysinfo_iswinxp(), 1);
  EXPECT_EQ(sysinfo_iswin2k(), 0);
  EXPECT_EQ(sysinfo_is_supported_os(), 1);
}

TEST(MainGet, TheProgramsFileAndCommandLine) {
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(main_get_appfilename()), std::string(exe, size_t(n)));
  char a0[] = "KelRT", a1[] = "--headless", a2[] = "/tmp/a b.pat";
  char *argv[] = {a0, a1, a2, nullptr};
  main_setcommandline(3, argv);
  EXPECT_EQ(std::string(main_get_commandline()), "--headless /tmp/a b.pat");
  main_setcommandline(1, argv);
  EXPECT_EQ(std::string(main_get_commandline()), "");
  EXPECT_EQ(main_get_instance(), nullptr);
  EXPECT_EQ(main_get_frame(), nullptr);
  EXPECT_EQ(main_get_client(), nullptr);
}

}  // namespace

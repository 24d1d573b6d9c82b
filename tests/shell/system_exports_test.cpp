// What externals read of the program and the system: Gestalt answers through sysinfo_query,
// the system code, the program's file and command line.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "kel/kel.h"
#include "kel/kel_app.h"
#include "media/media_internal.h"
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
      {TB_FOURCC('z', 'z', 'z', 'z'), gestaltUndefSelectorErr, 0},
  };
  for (const Case &c : cases) {
    int32_t answer = 99;
    EXPECT_EQ(sysinfo_query(c.selector, &answer), c.err);
    EXPECT_EQ(answer, c.answer);
  }
}

// 'qtim' is QuickTime's own Gestalt, bound from the helper library when asked.
TEST(SysInfo, QuickTimeAnswersThroughTheHelperLibrary) {
  struct Case {
    std::string library;
    short err;
    int32_t answer;
  } cases[] = {
      {std::string(KEL_BINARY_DIR) + "/support/KelQuicktime.so", 0, 0x07000000},
      {std::string(KEL_BINARY_DIR) + "/support/absent.so", -1, 0},  // cannot be bound: 0 stays
  };
  for (const Case &c : cases) {
    media::xqt_setlibrary(c.library.c_str());
    int32_t answer = 99;
    EXPECT_EQ(sysinfo_query(TB_FOURCC('q', 't', 'i', 'm'), &answer), c.err) << c.library;
    EXPECT_EQ(answer, c.answer) << c.library;
  }
  media::xqt_setlibrary(nullptr);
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

// Externals read the application name through the symbol's binding: the one buffer made once.
TEST(MainGet, AppnameSymbolHoldsTheApplicationName) {
  t_symbol *s = gensym("__#appname#__");
  s->s_thing = nullptr;
  startup_bindappname();
  ASSERT_NE(s->s_thing, nullptr);
  EXPECT_EQ(reinterpret_cast<const char *>(s->s_thing), main_appname());
  EXPECT_STREQ(reinterpret_cast<const char *>(s->s_thing), "Kel");
  s->s_thing = nullptr;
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

// KelRT on a virtual screen with the console shown at start-up by the option file: the frame's
// menu bar and the console window with the document's greeting are drawn, and Ctrl+Q quits
// with status 0. The screen is kept as a PNG in the test's folder (or at KEL_SCREEN_PNG).
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "kelrt_on_screen.h"
#include "screen_png.h"

namespace {

class KelRTConsole : public KelRTOnScreen {
 protected:
  void SetUp() override {
    if (!x_.running()) GTEST_SKIP() << "no Xvfb here";
    // The option file read at start-up turns the console on.
    const std::string prefs = folder() + "/Orrelwick/Kel 4 Preferences Files";
    ASSERT_EQ(system(("mkdir -p '" + prefs + "'").c_str()), 0);
    FILE *f = fopen((prefs + "/keloptions.txt").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("kel setoption kelwindowvisible 1;\n", f);
    fclose(f);
    start({KEL_FIXTURES "/display/hello_stays.pat"});
  }
};

TEST_F(KelRTConsole, TheConsoleShowsTheGreetingBesideTheMenuBar) {
  // The menu bar: white across, File's title from 48.
  auto bar = [&] { return at(900, 5) == 0xFFFFFF && dark_in(48, 4, 70, 16) > 10; };
  // The console where its rectangle puts it (content from 40,40 to 400,400): its title bar
  // white with the title's text in the middle, the grey desktop beside it.
  auto console = [&] { return at(100, 30) == 0xFFFFFF && dark_in(200, 24, 240, 36) > 10 && at(600, 30) == 0x808080; };
  // Its second line (after the missing driver's error) is the greeting, "print: Hello from
  // Kel!": text from the left margin that ends before x 140.
  auto greeting = [&] { return dark_in(44, 70, 140, 82) > 60 && dark_in(140, 70, 380, 82) == 0; };
  const bool shown = wait_for([&] { return bar() && console() && greeting(); });
  const char *keep = getenv("KEL_SCREEN_PNG");
  EXPECT_TRUE(write_png(keep ? keep : folder() + "/screen.png", px_, kWidth, kHeight));
  EXPECT_TRUE(bar()) << "no menu bar drawn";
  EXPECT_TRUE(console()) << "no console window drawn at its place";
  EXPECT_TRUE(greeting()) << "no greeting in the console";
  ASSERT_TRUE(shown);
  ASSERT_TRUE(connect()) << "KelRT's window cannot take input";
  input_->focus();
  ctrl_tap(XK_q);
  EXPECT_EQ(exit_status(), 0);
}

}  // namespace

// The SDL2 backend under a virtual X server: a window shown, the screen read back and checked
// at a few pixels. Skipped when no X server can be started here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "display/display.h"
#include "platform/toolbox/ui_internal.h"
#include "toolbox/events.h"
#include "toolbox/resources.h"
#include "toolbox/windows.h"
#include "x11_screen.h"
#include "xvfb.h"

// The leak checker's switches, present only in sanitizer builds.
extern "C" void __lsan_disable(void) __attribute__((weak));
extern "C" void __lsan_enable(void) __attribute__((weak));

namespace {

TEST(DisplaySdl, AWindowShowsOnTheScreen) {
  Xvfb x;
  if (!x.running()) GTEST_SKIP() << "no Xvfb here";
  tbx::ui_reset();
  tb_set_support_folder(KEL_BINARY_DIR "/support");
  setenv("DISPLAY", x.name().c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  ASSERT_EQ(display_open(1), kDisplayHeadless);  // --headless wins over a display
  // SDL's session-bus connection for input methods lives as long as the process.
  if (__lsan_disable) __lsan_disable();
  display_settitle("Kel");  // the title the screen helpers find the window by
  const int opened = display_open(0);
  if (__lsan_enable) __lsan_enable();
  ASSERT_EQ(opened, kDisplaySDL);
  EXPECT_STREQ(display_name(), "sdl2");
  // The window stays hidden until the desktop is first presented, so that it is shown once,
  // already at its place, rather than moved and resized on the screen.
  std::vector<uint32_t> px;
  std::string why;
  EXPECT_FALSE(capture_sdl_window(x.name(), 1024, 768, &px, &why)) << "shown before its first present";

  Rect r{100, 200, 300, 500};
  WindowPtr w = NewCWindow(nullptr, &r, reinterpret_cast<const uint8_t *>("\x05smoke"), true, documentProc,
                           reinterpret_cast<WindowPtr>(-1), true, 0);
  ASSERT_NE(w, nullptr);
  MacSetPort(w);
  RGBColor red{0xFFFF, 0, 0};
  RGBForeColor(&red);
  PaintRect(&w->portRect);
  MacSetPort(nullptr);
  // An event loop as the shell runs it: updates answered, then an idle turn shows the desktop.
  EventRecord ev;
  while (WaitNextEvent(everyEvent, &ev, 1, nullptr)) {
    if (ev.what == updateEvt) {
      BeginUpdate(reinterpret_cast<WindowPtr>(ev.message));
      EndUpdate(reinterpret_cast<WindowPtr>(ev.message));
    }
  }

  ASSERT_TRUE(capture_sdl_window(x.name(), 1024, 768, &px, &why)) << why;
  auto rgb = [&](int h, int v) { return px[size_t(v) * 1024 + size_t(h)]; };
  EXPECT_EQ(rgb(350, 200), 0xFF0000u);  // the window's content
  EXPECT_EQ(rgb(50, 600), 0x808080u);   // the desktop
  EXPECT_EQ(rgb(600, 10), 0xFFFFFFu);   // the menu bar
  // The title is the system's text, shown in UTF-8: its bullet 0xA5 is U+2022.
  EXPECT_EQ(sdl_window_title(x.name()), "Kel");
  display_settitle("Kel \xA5");
  EXPECT_EQ(sdl_window_title(x.name()), "Kel \xE2\x80\xA2");
  DisposeWindow(w);
  display_close();
  tbx::ui_reset();
}

}  // namespace

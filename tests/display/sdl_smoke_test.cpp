// The SDL2 backend under a virtual X server: a window shown, the screen read back and checked
// at a few pixels. Skipped when no X server can be started here.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "display/display.h"
#include "platform/toolbox/ui_internal.h"
#include "platsys/clock.h"
#include "toolbox/events.h"
#include "toolbox/windows.h"
#include "x11_capture.h"

extern char **environ;
// The leak checker's switches, present only in sanitizer builds.
extern "C" void __lsan_disable(void) __attribute__((weak));
extern "C" void __lsan_enable(void) __attribute__((weak));

namespace {

// A virtual X server on a free display number, stopped at the end.
class Xvfb {
 public:
  Xvfb() {
    // A few display numbers are tried; a server that cannot start in time skips the test.
    const int first = 90 + getpid() % 300;
    for (int n = first; n < first + 3 * 7 && !pid_; n += 7) {
      const std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
      if (access(sock.c_str(), F_OK) == 0 || access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) == 0)
        continue;
      const std::string disp = ":" + std::to_string(n);
      const char *argv[] = {"Xvfb", disp.c_str(), "-screen", "0", "1100x800x24", "-nolisten", "tcp", nullptr};
      pid_t pid;
      if (posix_spawnp(&pid, "Xvfb", nullptr, nullptr, const_cast<char **>(argv), environ) != 0) return;
      // The server is ready once its socket exists; it is given ten seconds.
      const uint64_t deadline = sysclock_ns() + 10000000000ull;
      while (sysclock_ns() < deadline && access(sock.c_str(), F_OK) != 0) {
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        usleep(20000);
      }
      if (access(sock.c_str(), F_OK) != 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        continue;
      }
      pid_ = pid;
      name_ = disp;
    }
  }
  ~Xvfb() {
    if (!pid_) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  bool running() const { return pid_ != 0; }
  const std::string &name() const { return name_; }

 private:
  pid_t pid_ = 0;
  std::string name_;
};

TEST(DisplaySdl, AWindowShowsOnTheScreen) {
  Xvfb x;
  if (!x.running()) GTEST_SKIP() << "no Xvfb here";
  tbx::ui_reset();
  setenv("DISPLAY", x.name().c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  ASSERT_EQ(display_open(1), kDisplayHeadless);  // --headless wins over a display
  // SDL's session-bus connection for input methods lives as long as the process.
  if (__lsan_disable) __lsan_disable();
  const int opened = display_open(0);
  if (__lsan_enable) __lsan_enable();
  ASSERT_EQ(opened, kDisplaySDL);
  EXPECT_STREQ(display_name(), "sdl2");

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

  std::vector<uint32_t> px;
  std::string why;
  ASSERT_TRUE(capture_sdl_window(1024, 768, &px, &why)) << why;
  auto rgb = [&](int h, int v) { return px[size_t(v) * 1024 + size_t(h)]; };
  EXPECT_EQ(rgb(350, 200), 0xFF0000u);  // the window's content
  EXPECT_EQ(rgb(50, 600), 0x808080u);   // the desktop
  EXPECT_EQ(rgb(600, 10), 0xFFFFFFu);   // the menu bar
  DisposeWindow(w);
  display_close();
  tbx::ui_reset();
}

}  // namespace

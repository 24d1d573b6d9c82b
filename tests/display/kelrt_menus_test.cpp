// KelRT on a virtual screen, worked with real X input: its menu bar shows the titles, a press
// on File opens the File menu with its items drawn, and Ctrl+Q quits with status 0.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platsys/clock.h"
#include "platsys/registry.h"
#include "temp_folder.h"
#include "x11_screen.h"
#include "xvfb.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr int kBar = 20, kRow = 16;

// Pixels darker than mid-grey in a rectangle of a capture.
int dark_in(const std::vector<uint32_t> &px, int left, int top, int right, int bottom) {
  int n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) n += (px[size_t(y * kWidth + x)] & 0xFF) < 0x80;
  return n;
}

class KelRTMenus : public testing::Test {
 protected:
  void SetUp() override {
    if (!x_.running()) GTEST_SKIP() << "no Xvfb here";
    // The frame over the whole screen, its preferences and runtime folder in a folder of its own.
    const char *saved = getenv("XDG_CONFIG_HOME");
    const std::string keep = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
    const struct {
      const char *name;
      uint32_t value;
    } place[] = {{"main_frametop", 0}, {"main_frameleft", 0}, {"main_framebottom", uint32_t(kHeight)},
                 {"main_frameright", uint32_t(kWidth)}, {"main_framestate", 0}};
    for (const auto &p : place) ASSERT_EQ(sysreg_set_dword("Kel", p.name, p.value), 0);
    if (saved)
      setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    const std::string display = "DISPLAY=" + x_.name(), cfg = "XDG_CONFIG_HOME=" + config_.path(),
                      run = "XDG_RUNTIME_DIR=" + config_.path(), out = config_.path() + "/out.txt";
    const char *argv[] = {"/bin/sh", "-c", "exec \"$0\" > \"$1\" 2>&1", KEL_BINARY_DIR "/KelRT", out.c_str(), nullptr};
    std::vector<const char *> env;
    for (char **e = environ; *e; ++e)
      if (std::string(*e).rfind("WAYLAND_DISPLAY=", 0) && std::string(*e).rfind("DISPLAY=", 0) &&
          std::string(*e).rfind("XDG_CONFIG_HOME=", 0) && std::string(*e).rfind("XDG_RUNTIME_DIR=", 0))
        env.push_back(*e);
    for (const std::string *s : {&display, &cfg, &run}) env.push_back(s->c_str());
    env.push_back(nullptr);
    ASSERT_EQ(posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, const_cast<char **>(argv), const_cast<char **>(env.data())), 0);
  }
  void TearDown() override {
    input_.reset();
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Waits (at most a minute, for a loaded machine) until the capture satisfies ready.
  template <class F>
  bool wait_for(F ready) {
    const uint64_t deadline = sysclock_ns() + 60000000000ull;
    while (sysclock_ns() < deadline) {
      std::string why;
      if (capture_sdl_window(x_.name(), kWidth, kHeight, &px_, &why) && ready()) return true;
      usleep(50000);
    }
    return false;
  }
  bool connect() {
    const uint64_t deadline = sysclock_ns() + 60000000000ull;
    while (sysclock_ns() < deadline) {
      input_ = std::make_unique<X11Input>(x_.name());
      std::string why;
      if (input_->ready(&why)) return true;
      input_.reset();
      usleep(50000);
    }
    return false;
  }
  // The exit status, once the program ended within a minute; -1 when it did not.
  int exit_status() {
    const uint64_t deadline = sysclock_ns() + 60000000000ull;
    while (sysclock_ns() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      usleep(50000);
    }
    return -1;
  }

  Xvfb x_{std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24"};
  TempFolder config_;
  pid_t pid_ = 0;
  std::unique_ptr<X11Input> input_;
  std::vector<uint32_t> px_;
};

TEST_F(KelRTMenus, TheFileMenuOpensOnAPressAndCtrlQQuits) {
  // The bar: the application glyph's title at 10-40, File's text from 48.
  ASSERT_TRUE(wait_for([&] { return dark_in(px_, 48, 4, 70, 16) > 10 && px_[size_t(5 * kWidth + 900)] == 0xFFFFFF; }))
      << "no menu bar drawn";
  // The window that shows the bar is the one the input goes to.
  ASSERT_TRUE(connect()) << "KelRT's window cannot take input";
  input_->focus();
  input_->move(56, 10);
  input_->button(1, true);
  // While the button is held the File menu is open under its title: ten rows from 40, each
  // item's text drawn, the separators' rows (4, 7, 9) without text.
  auto row_text = [&](int item) { return dark_in(px_, 40 + 16, kBar + 1 + (item - 1) * kRow + 2, 40 + 60, kBar + item * kRow - 1); };
  // The separators of rows 4 and 7: a grey line across white, whatever lies under the menu.
  auto at = [&](int x, int y) { return px_[size_t(y * kWidth + x)]; };
  auto separator = [&](int item) {
    const int mid = kBar + 1 + (item - 1) * kRow + kRow / 2;
    return at(100, mid) == 0x808080 && at(100, mid - 3) == 0xFFFFFF;
  };
  auto menu_open = [&] { return separator(4) && separator(7); };
  const bool open = wait_for(menu_open);
  std::vector<int> texts;
  for (int item = 1; item <= 10; ++item) texts.push_back(row_text(item));
  input_->move(600, 600);  // released outside: nothing chosen
  input_->button(1, false);
  ASSERT_TRUE(open) << "the File menu did not open";
  for (int item : {1, 2, 3, 5, 6, 10}) EXPECT_GT(texts[size_t(item - 1)], 10) << item;
  for (int item : {4, 7, 9}) EXPECT_EQ(texts[size_t(item - 1)], 0) << item;
  // The menu is gone again.
  EXPECT_TRUE(wait_for([&] { return !menu_open(); }));

  input_->key(XK_Control_L, true);
  input_->tap(XK_q);
  input_->key(XK_Control_L, false);
  EXPECT_EQ(exit_status(), 0);
}

}  // namespace

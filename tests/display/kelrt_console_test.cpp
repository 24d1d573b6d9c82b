// KelRT on a virtual screen with the console shown at start-up by the option file: the frame's
// menu bar and the console window with the document's greeting are drawn, and Ctrl+Q quits
// with status 0. The screen is kept as a PNG in the test's folder (or at KEL_SCREEN_PNG).
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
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

int dark_in(const std::vector<uint32_t> &px, int left, int top, int right, int bottom) {
  int n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) n += (px[size_t(y * kWidth + x)] & 0xFF) < 0x80;
  return n;
}

// An RGB PNG of the capture, its image data in stored (uncompressed) deflate blocks.
uint32_t png_crc(const std::string &bytes) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}
void put32(std::string *s, uint32_t v) {
  for (int shift : {24, 16, 8, 0}) s->push_back(char(v >> shift));
}
bool write_png(const std::string &path, const std::vector<uint32_t> &px, int width, int height) {
  std::string raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    for (int x = 0; x < width; ++x) {
      const uint32_t p = px[size_t(y * width + x)];
      raw.push_back(char(p >> 16));
      raw.push_back(char(p >> 8));
      raw.push_back(char(p));
    }
  }
  std::string z = "\x78\x01";
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  for (size_t at = 0; at < raw.size(); at += 65535) {
    const size_t n = std::min<size_t>(65535, raw.size() - at);
    z.push_back(at + n == raw.size() ? 1 : 0);
    z.push_back(char(n & 0xFF));
    z.push_back(char(n >> 8));
    z.push_back(char(~n & 0xFF));
    z.push_back(char((~n >> 8) & 0xFF));
    z.append(raw, at, n);
  }
  put32(&z, (b << 16) | a);
  std::string out = "\x89PNG\r\n\x1a\n";
  auto chunk = [&](const char *type, const std::string &data) {
    put32(&out, uint32_t(data.size()));
    const std::string body = type + data;
    out += body;
    put32(&out, png_crc(body));
  };
  std::string header;
  put32(&header, uint32_t(width));
  put32(&header, uint32_t(height));
  header += std::string("\x08\x02\x00\x00\x00", 5);
  chunk("IHDR", header);
  chunk("IDAT", z);
  chunk("IEND", "");
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = fwrite(out.data(), 1, out.size(), f) == out.size();
  return fclose(f) == 0 && ok;
}

class KelRTConsole : public testing::Test {
 protected:
  void SetUp() override {
    if (!x_.running()) GTEST_SKIP() << "no Xvfb here";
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
    // The option file read at start-up turns the console on.
    const std::string prefs = config_.path() + "/Orrelwick/Kel 4 Preferences Files";
    ASSERT_EQ(system(("mkdir -p '" + prefs + "'").c_str()), 0);
    FILE *f = fopen((prefs + "/keloptions.txt").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("kel setoption kelwindowvisible 1;\n", f);
    fclose(f);
    const std::string display = "DISPLAY=" + x_.name(), cfg = "XDG_CONFIG_HOME=" + config_.path(),
                      run = "XDG_RUNTIME_DIR=" + config_.path(), out = config_.path() + "/out.txt",
                      doc = KEL_FIXTURES "/display/hello_stays.pat";
    const char *argv[] = {"/bin/sh", "-c", "exec \"$0\" \"$2\" > \"$1\" 2>&1", KEL_BINARY_DIR "/KelRT", out.c_str(),
                          doc.c_str(), nullptr};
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

TEST_F(KelRTConsole, TheConsoleShowsTheGreetingBesideTheMenuBar) {
  auto at = [&](int x, int y) { return px_[size_t(y * kWidth + x)]; };
  // The menu bar: white across, File's title from 48.
  auto bar = [&] { return at(900, 5) == 0xFFFFFF && dark_in(px_, 48, 4, 70, 16) > 10; };
  // The console where its rectangle puts it (content from 40,40 to 400,400): its title bar
  // white with the title's text in the middle, the grey desktop beside it.
  auto console = [&] { return at(100, 30) == 0xFFFFFF && dark_in(px_, 200, 24, 240, 36) > 10 && at(600, 30) == 0x808080; };
  // Its second line (after the missing driver's error) is the greeting, "print: Hello from
  // Kel!": text from the left margin that ends before x 140.
  auto greeting = [&] { return dark_in(px_, 44, 70, 140, 82) > 60 && dark_in(px_, 140, 70, 380, 82) == 0; };
  const bool shown = wait_for([&] { return bar() && console() && greeting(); });
  const char *keep = getenv("KEL_SCREEN_PNG");
  EXPECT_TRUE(write_png(keep ? keep : config_.path() + "/screen.png", px_, kWidth, kHeight));
  EXPECT_TRUE(bar()) << "no menu bar drawn";
  EXPECT_TRUE(console()) << "no console window drawn at its place";
  EXPECT_TRUE(greeting()) << "no greeting in the console";
  ASSERT_TRUE(shown);
  ASSERT_TRUE(connect()) << "KelRT's window cannot take input";
  input_->focus();
  input_->key(XK_Control_L, true);
  input_->tap(XK_q);
  input_->key(XK_Control_L, false);
  EXPECT_EQ(exit_status(), 0);
}

}  // namespace

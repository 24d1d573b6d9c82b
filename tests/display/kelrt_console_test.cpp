// KelRT on a virtual screen with the console shown at start-up by the option file: the frame's
// menu bar and the console window with the document's greeting are drawn, and Ctrl+Q quits
// with status 0. The screen is kept as a PNG in the test's folder (or at KEL_SCREEN_PNG).
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kelrt_on_screen.h"

namespace {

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

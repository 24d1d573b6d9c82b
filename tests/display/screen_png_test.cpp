// The screen tests' PNG writer: a capture that never came writes nothing (a test that timed out
// waiting for the screen still keeps its picture when it has one), a whole one a PNG file.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "screen_png.h"
#include "temp_folder.h"

namespace {

TEST(ScreenPng, WritesOnlyAWholeCapture) {
  TempFolder folder;
  const struct {
    std::vector<uint32_t> px;
    int width, height;
    bool written;
  } cases[] = {
      {{}, 1024, 768, false},                    // no capture
      {{0xFFFFFF, 0x000000}, 2, 2, false},       // fewer pixels than the size
      {{0xFF0000, 0x00FF00, 0x0000FF}, 3, 1, true},
  };
  for (const auto &c : cases) {
    const std::string path = folder.path() + "/shot.png";
    std::remove(path.c_str());
    EXPECT_EQ(write_png(path, c.px, c.width, c.height), c.written) << c.px.size() << " pixels";
    std::ifstream in(path, std::ios::binary);
    std::string head(8, '\0');
    in.read(head.data(), 8);
    EXPECT_EQ(bool(in) && head == "\x89PNG\r\n\x1a\n", c.written) << c.px.size() << " pixels";
  }
}

}  // namespace

// KelRT on a virtual screen opening the first example document: its patcher window shows the
// boxes and cords, read back from the X server.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kelrt_on_screen.h"

namespace {

// Near-black pixels in a rectangle of the captured screen.
int black_in(const std::vector<uint32_t> &px, int width, int left, int top, int right, int bottom) {
  int n = 0;
  for (int v = top; v < bottom; v++)
    for (int h = left; h < right; h++) {
      const uint32_t c = px[size_t(v) * size_t(width) + size_t(h)];
      if (((c >> 16) & 0xFF) < 0x40 && ((c >> 8) & 0xFF) < 0x40 && (c & 0xFF) < 0x40) n++;
    }
  return n;
}

class KelRTPatcherWindow : public KelRTOnScreen {};

TEST_F(KelRTPatcherWindow, TheExampleShowsItsBoxes) {
  if (!x_.running()) GTEST_SKIP() << "no Xvfb here";
  start({KEL_FIXTURES "/../../examples/counter.pat"});
  // The document's window: its content below its title bar, left of its scroll bar. An empty
  // window shows nothing dark there; the counter's boxes, texts and cords do.
  EXPECT_TRUE(wait_for([&] { return black_in(px_, kWidth, 45, 90, 400, 300) >= 400; })) << output();
}

}  // namespace

// KelRT on a virtual screen with the first example document, worked with real X input: a click
// on its button lights the button while the mouse is held and its bang reaches print; a drag of
// its number box sends the values passed to print. What the program prints is read from its
// standard output, where every console line also goes. The screen is kept as a PNG in the
// test's folder (or at KEL_SCREEN_PNG).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kelrt_on_screen.h"
#include "platsys/clock.h"
#include "screen_png.h"

namespace {

// The document puts its window's content at 40, 40 of the frame's client area, which starts
// below the 20-pixel menu bar: a box at h, v of the document lies at kLeft + h, kTop + v.
constexpr int kLeft = 40, kTop = 60;
struct Box {
  int left, top, right, bottom;
  int h() const { return kLeft + (left + right) / 2; }
  int v() const { return kTop + (top + bottom) / 2; }
};
// The boxes the tests work, as the document places them.
constexpr Box kButton{200, 200, 215, 215};
constexpr Box kNumber{20, 200, 70, 217};
constexpr Box kStop{62, 70, 98, 87};
constexpr Box kPrintCount{20, 230, 100, 247};

constexpr uint64_t kMinute = 60000000000ull;

class KelRTExampleScreen : public KelRTOnScreen {
 protected:
  void SetUp() override {
    if (!x_.running()) GTEST_SKIP() << "no Xvfb here";
    start({KEL_FIXTURES "/../../examples/counter.pat"});
    // The window is drawn once its "print count" box shows its text and its number box is
    // drawn.
    ASSERT_TRUE(wait_for([&] { return inside(kPrintCount) > 40 && inside(kNumber) > 10; })) << output();
    ASSERT_TRUE(connect()) << "KelRT's window cannot take input";
    input_->focus();
  }
  void TearDown() override {
    const char *keep = getenv("KEL_SCREEN_PNG");
    write_png(keep ? keep : folder() + "/screen.png", px_, kWidth, kHeight);
    KelRTOnScreen::TearDown();
  }

  // Dark pixels inside a box of the document (its frame left out).
  int inside(const Box &b) const {
    return dark_in(kLeft + b.left + 1, kTop + b.top + 1, kLeft + b.right - 1, kTop + b.bottom - 1);
  }
  std::vector<uint32_t> pixels_of(const Box &b) const {
    std::vector<uint32_t> out;
    for (int y = kTop + b.top; y < kTop + b.bottom; ++y)
      for (int x = kLeft + b.left; x < kLeft + b.right; ++x) out.push_back(at(x, y));
    return out;
  }
  // Waits (at most a minute) until the output holds text after the offset from.
  bool output_has(const std::string &text, size_t from = 0) {
    const uint64_t deadline = sysclock_ns() + kMinute;
    while (sysclock_ns() < deadline) {
      const std::string out = output();
      if (out.size() > from && out.find(text, from) != std::string::npos) return true;
      usleep(50000);
    }
    return false;
  }
  void click_at(const Box &b) {
    input_->move(b.h(), b.v());
    input_->click(1);
  }
};

// The numbers of the "count: n" lines of text, in order.
std::vector<int> counts_in(const std::string &text) {
  std::vector<int> out;
  for (size_t at = text.find("count: "); at != std::string::npos; at = text.find("count: ", at + 1))
    out.push_back(atoi(text.c_str() + at + 7));
  return out;
}

TEST_F(KelRTExampleScreen, AClickLightsTheButtonWhileHeldAndItsBangIsPrinted) {
  const std::vector<uint32_t> unlit = pixels_of(kButton);
  EXPECT_EQ(output().find("button: bang"), std::string::npos);
  input_->move(kButton.h(), kButton.v());
  input_->button(1, true);
  // Held down: the disc is drawn lit, and print has the bang.
  EXPECT_TRUE(wait_for([&] { return pixels_of(kButton) != unlit; })) << "the button is not lit while held";
  EXPECT_TRUE(output_has("button: bang\n")) << output();
  input_->button(1, false);
  // Released: it goes dark again, as it was.
  EXPECT_TRUE(wait_for([&] { return pixels_of(kButton) == unlit; })) << "the button stays lit";
  EXPECT_EQ(output().find("button: bang"), output().rfind("button: bang")) << "one click, one bang";
}

TEST_F(KelRTExampleScreen, DraggingTheNumberBoxUpSendsEachValueToPrint) {
  // Stop the metro, then click the button: its bang is printed after the stop took effect, so
  // the count before it is the last one the number box received.
  click_at(kStop);
  click_at(kButton);
  ASSERT_TRUE(output_has("button: bang\n")) << output();
  const std::string before = output();
  const size_t mark = before.find("button: bang\n") + 13;
  const std::vector<int> counted = counts_in(before.substr(0, mark));
  ASSERT_FALSE(counted.empty()) << before;
  const int last = counted.back();
  ASSERT_TRUE(wait_for([] { return true; }));  // the screen as it is now
  const std::vector<uint32_t> shown = pixels_of(kNumber);

  // Press on the number box and move up 10 pixels, a pixel at a time as a hand moves, each
  // step once the last one's value was printed; then release.
  input_->move(kNumber.h(), kNumber.v());
  input_->button(1, true);
  for (int step = 1; step <= 10; ++step) {
    input_->move(kNumber.h(), kNumber.v() - step);
    ASSERT_TRUE(output_has("count: " + std::to_string(last + step) + "\n", mark)) << output().substr(mark);
  }
  input_->button(1, false);

  // The values sent were each count from the one the box showed up to 10 more, in order, and
  // no count of the stopped metro came between them.
  std::vector<int> want;
  for (int step = 1; step <= 10; ++step) want.push_back(last + step);
  EXPECT_EQ(counts_in(output().substr(mark)), want) << output().substr(mark);
  // Released, the box shows its new value in its own colours again (a drag paints its inside
  // dark).
  const int inside_h = kLeft + kNumber.right - 4, inside_v = kTop + kNumber.top + 3;
  EXPECT_TRUE(wait_for([&] { return pixels_of(kNumber) != shown && (at(inside_h, inside_v) & 0xFF) >= 0x80; }))
      << "the number box does not show its new value";
}

}  // namespace

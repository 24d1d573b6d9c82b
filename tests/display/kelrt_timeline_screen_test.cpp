// KelRT on a virtual screen with a patch whose timeline opens its window at load: the header's
// transport buttons are drawn, and a real press on the play button starts the timeline, which
// shows "Play" in its status line and moves its current time.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kelrt_on_screen.h"
#include "screen_png.h"

namespace {

class KelRTTimeline : public KelRTOnScreen {
 protected:
  void SetUp() override {
    if (!x_.running()) GTEST_SKIP() << "no Xvfb here";
    start({KEL_FIXTURES "/display/timeline_play.pat"});
  }
  // The transport strip: seven black button tops, 15 pixels long, 3 apart, on one row. Sets
  // the timeline window's content origin.
  bool find_header() {
    for (int y = 0; y < kHeight; y++)
      for (int x = 0; x + 7 * 18 < kWidth; x++) {
        bool strip = true;
        for (int b = 0; b < 7 && strip; b++) {
          for (int i = 0; i < 15 && strip; i++) strip = at(x + 18 * b + i, y) == 0;
          for (int i = 15; i < 18 && strip; i++) strip = at(x + 18 * b + i, y) != 0;
        }
        if (strip && at(x - 1, y) != 0) {
          left_ = x - 5;
          top_ = y - 4;
          return true;
        }
      }
    return false;
  }
  // Dark pixels of the status line (the window is 500 x 350).
  int status_ink() const { return dark_in(left_ + 82, top_ + 350 - 13, left_ + 250, top_ + 350); }
  // The current time field's pixels.
  std::vector<uint32_t> time_field() const {
    std::vector<uint32_t> px;
    for (int y = top_ + 5; y < top_ + 16; y++)
      for (int x = left_ + 151; x < left_ + 213; x++) px.push_back(at(x, y));
    return px;
  }
  int left_ = 0, top_ = 0;
};

TEST_F(KelRTTimeline, APressOnPlayStartsTheTimeline) {
  const bool found = wait_for([&] { return find_header(); });
  const char *keep = getenv("KEL_SCREEN_PNG");
  EXPECT_TRUE(write_png(keep ? keep : folder() + "/timeline.png", px_, kWidth, kHeight));
  ASSERT_TRUE(found) << "no timeline window with its buttons\n" << output();
  EXPECT_EQ(status_ink(), 0) << "the status line is empty before";
  const std::vector<uint32_t> before = time_field();
  ASSERT_TRUE(connect()) << "KelRT's window cannot take input";
  input_->focus();
  input_->move(left_ + 84, top_ + 11);
  input_->click(1);
  EXPECT_TRUE(wait_for([&] { return status_ink() > 10 && time_field() != before; }))
      << "no \"Play\" in the status line, or the time stood still\n" << output();
  write_png(folder() + "/timeline_playing.png", px_, kWidth, kHeight);
  ctrl_tap(XK_q);
  EXPECT_EQ(exit_status(), 0);
}

}  // namespace

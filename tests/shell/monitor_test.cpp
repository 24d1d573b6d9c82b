// The screen geometry windows are placed by, with two monitors stood in headless: the monitor at
// or nearest a point, the one a rectangle or the frame lies on, and what answers when nothing
// is known of the monitors.
#include <gtest/gtest.h>

#include "display/display.h"
#include "platform/toolbox/ui_internal.h"
#include "shell/monitor.h"
#include "toolbox/windows.h"

namespace {

bool same(const Rect &a, const Rect &b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

std::string text(const Rect &r) {
  return std::to_string(r.top) + "," + std::to_string(r.left) + "," + std::to_string(r.bottom) + "," +
         std::to_string(r.right);
}

// The primary monitor holds the desktop's left part; a second one lies to its right, taller.
const DisplayRect kPrimary{0, 0, 800, 600}, kSecond{800, -100, 2080, 924};
const Rect kPrimaryRect{0, 0, 600, 800}, kSecondRect{-100, 800, 924, 2080};

class Monitors : public testing::Test {
 protected:
  void SetUp() override {
    tbx::ui_reset();
    tb_desktop_setsize(1024, 768);
    const DisplayRect two[] = {kPrimary, kSecond};
    display_setmonitors(two, 2);
  }
  void TearDown() override { display_setmonitors(nullptr, -1); }
};

TEST_F(Monitors, ThePointsMonitorOrTheNearestOne) {
  struct Case {
    int16_t h, v;
    Rect want;
  } cases[] = {
      {10, 10, kPrimaryRect},   {799, 599, kPrimaryRect}, {800, 0, kSecondRect},  {2000, 900, kSecondRect},
      {-50, 300, kPrimaryRect}, {3000, 0, kSecondRect},   {700, 650, kPrimaryRect}, {790, 950, kSecondRect},
  };
  for (const Case &c : cases) {
    Rect r{};
    monitor_rectatpoint(&r, Point{c.v, c.h});
    EXPECT_TRUE(same(r, c.want)) << c.h << "," << c.v << ": " << text(r);
  }
}

TEST_F(Monitors, TheMonitorARectangleLiesOnMost) {
  struct Case {
    Rect in, want;
  } cases[] = {
      {{100, 100, 200, 300}, kPrimaryRect},
      {{100, 700, 200, 1000}, kSecondRect},  // mostly on the second
      {{100, 600, 200, 900}, kPrimaryRect},  // mostly on the primary
      {{2000, 3000, 2100, 3100}, kPrimaryRect},  // on none: the primary
  };
  for (const Case &c : cases) {
    Rect r = c.in;
    monitor_rectforrect(&r);
    EXPECT_TRUE(same(r, c.want)) << text(c.in) << ": " << text(r);
  }
  // The frame (the desktop, 1024 wide) lies mostly on the primary; moved monitors change that.
  Rect frame{};
  monitor_framerect(&frame);
  EXPECT_TRUE(same(frame, kPrimaryRect)) << text(frame);
  const DisplayRect shifted[] = {{-900, 0, 100, 768}, {100, 0, 1500, 768}};
  display_setmonitors(shifted, 2);
  monitor_framerect(&frame);
  EXPECT_TRUE(same(frame, (Rect{0, 100, 768, 1500}))) << text(frame);
}

TEST_F(Monitors, WithNothingKnownThePrimaryScreenOrNoChange) {
  display_setmonitors(nullptr, 0);
  Rect r{1, 2, 3, 4};
  monitor_rectatpoint(&r, Point{5000, 5000});
  EXPECT_TRUE(same(r, (Rect{0, 0, 767, 1023}))) << text(r);
  Rect kept{10, 20, 30, 40};
  monitor_rectforrect(&kept);
  EXPECT_TRUE(same(kept, (Rect{10, 20, 30, 40})));
  monitor_framerect(&kept);
  EXPECT_TRUE(same(kept, (Rect{10, 20, 30, 40})));
  int n = 0;
  monitor_enumerate(monitor_countproc, &n);
  EXPECT_EQ(n, 0);
}

TEST_F(Monitors, CountingAndTheDefaultOfAHeadlessRun) {
  int n = 0;
  monitor_enumerate(monitor_countproc, &n);
  EXPECT_EQ(n, 2);
  // Without monitors stood in, a headless run has one: the desktop.
  display_setmonitors(nullptr, -1);
  n = 0;
  monitor_enumerate(monitor_countproc, &n);
  EXPECT_EQ(n, 1);
  Rect r{};
  monitor_rectatpoint(&r, Point{5000, 5000});
  EXPECT_TRUE(same(r, (Rect{0, 0, 768, 1024}))) << text(r);
}

TEST_F(Monitors, TheClientAreaIsTheDesktopBelowTheMenuBar) {
  Rect r{};
  main_clientrect(&r);
  Rect gray;
  GetRegionBounds(GetGrayRgn(), &gray);
  EXPECT_TRUE(same(r, (Rect{0, 0, int16_t(gray.bottom - gray.top), 1024}))) << text(r);
  EXPECT_LT(r.bottom, 768);
}

}  // namespace

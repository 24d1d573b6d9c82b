// The display's title and monitors without a display: both are kept for a display opened
// later and read back as given.
#include <gtest/gtest.h>

#include <string>

#include "display/display.h"

namespace {

TEST(DisplayTitle, HeadlessTheTitleIsKeptAsGiven) {
  display_open(1);
  display_settitle("Kel \xA5 run");  // the system's text: 0xA5 is its bullet
  EXPECT_STREQ(display_title(), "Kel \xA5 run");
  display_settitle(nullptr);
  EXPECT_STREQ(display_title(), "");
}

TEST(DisplayMonitors, StoodInMonitorsAreAnsweredInOrderUpToTheRoomGiven) {
  display_open(1);
  const DisplayRect two[] = {{0, 0, 640, 480}, {640, 0, 1280, 1024}};
  display_setmonitors(two, 2);
  DisplayRect out[1];
  ASSERT_EQ(display_monitors(out, 1), 2);  // the count, though only one fits
  EXPECT_EQ(out[0].right, 640);
  DisplayRect all[4];
  ASSERT_EQ(display_monitors(all, 4), 2);
  EXPECT_EQ(all[1].left, 640);
  EXPECT_EQ(all[1].bottom, 1024);
  display_setmonitors(nullptr, 0);
  EXPECT_EQ(display_monitors(all, 4), 0);
  display_setmonitors(nullptr, -1);
  EXPECT_EQ(display_monitors(all, 4), 1);
}

}  // namespace

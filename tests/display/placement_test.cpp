// Fitting a saved placement to the screens there are: a stale or hostile placement never makes
// a window larger than a screen or puts it where no screen is.
#include <gtest/gtest.h>

#include "platform/display/display_internal.h"

namespace {

struct FitCase {
  const char *what;
  PlaceRect in, want;
};

TEST(Placement, SavedPlacesAreFittedToTheScreens) {
  // Two screens side by side: 1920x1080, then 1280x1024 to its right.
  const PlaceRect screens[] = {{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}};
  const FitCase cases[] = {
      {"fits as it is", {100, 50, 900, 650}, {100, 50, 900, 650}},
      {"on the second screen", {2000, 100, 2600, 700}, {2000, 100, 2600, 700}},
      {"huge: the screen's size", {0, 0, 16000, 16000}, {0, 0, 1920, 1080}},
      {"huge and far off", {-30000, -30000, 30000, 30000}, {0, 0, 1920, 1080}},
      {"on no screen: moved to the first", {5000, 5000, 5600, 5400}, {1320, 680, 1920, 1080}},
      {"hanging over the edge: moved in", {1500, 900, 2100, 1300}, {1320, 680, 1920, 1080}},
      {"mostly on the second: kept there", {1900, 100, 2500, 700}, {1920, 100, 2520, 700}},
      {"taller than the second", {2000, -100, 2400, 1500}, {2000, 0, 2400, 1024}},
  };
  for (const FitCase &c : cases) {
    PlaceRect r = c.in;
    ASSERT_TRUE(display_fitplacement(screens, 2, &r)) << c.what;
    EXPECT_EQ(r.left, c.want.left) << c.what;
    EXPECT_EQ(r.top, c.want.top) << c.what;
    EXPECT_EQ(r.right, c.want.right) << c.what;
    EXPECT_EQ(r.bottom, c.want.bottom) << c.what;
  }
  PlaceRect r{0, 0, 100, 100};
  EXPECT_FALSE(display_fitplacement(screens, 0, &r));  // no screen: nothing to fit to
}

}  // namespace

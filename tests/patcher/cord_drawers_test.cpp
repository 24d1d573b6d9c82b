// The cords' own drawers drawn into a small world and checked at their pixels, and the test
// whether a cord crosses a rectangle.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "../toolbox/canvas.h"
#include "patcher/patcher_internal.h"

namespace {

// A straight cord from (x0, y0) to (x1, y1), drawn on its own (no boxes).
struct Cord {
  t_patchline l{};
  // l holds pointers into these arrays, so a Cord must stay where it was built; a copy's l would
  // still point at the first one's points.
  int16_t x[PATCHLINE_POINTS]{}, y[PATCHLINE_POINTS]{};
  Cord(const std::vector<std::pair<int, int>> &points, uint8_t color = 0) {
    int i = 0;
    for (auto [h, v] : points) {
      x[i] = int16_t(h);
      y[i] = int16_t(v);
      i++;
    }
    // l_last is the index of the last point, not the count: two points give 1. The list needs at
    // least one point and at most PATCHLINE_POINTS.
    l.l_last = int8_t(i - 1);
    l.l_x = x;
    l.l_y = y;
    l.l_color = color;
  }
};

TEST(CordDrawers, SignalCordIsTwoPixelsDottedOnYellowAndRestoresThePen) {
  Canvas c(40, 20);
  Cord cord({{2, 10}, {37, 10}});
  const RGBColor fore{0, 0, 0};
  RGBForeColor(&fore);
  patchline_drawsignal(nullptr, &cord.l);
  int black = 0, yellow = 0, other = 0;
  // Columns 2 to 36 of rows 10 and 11 make 70 pixels; the end column 37 is left out.
  for (int h = 2; h < 37; h++)
    for (int v = 10; v < 12; v++) {
      const uint32_t p = c.rgb(h, v);
      black += p == 0x000000u;
      yellow += p == 0xFFE400u;
      other += p != 0x000000u && p != 0xFFE400u;
    }
  EXPECT_GT(black, 10) << c.art();
  EXPECT_GT(yellow, 10) << c.art();
  EXPECT_EQ(other, 0);
  // White rows directly above and below pin the thickness at exactly two.
  EXPECT_TRUE(c.white(20, 9));
  EXPECT_TRUE(c.white(20, 12));
  EXPECT_TRUE(cord.l.l_state & PATCHLINE_DRAWN);
  PenState pen;
  GetPenState(&pen);
  EXPECT_EQ(pen.pnSize.h, 1);
  RGBColor back;
  GetBackColor(&back);
  EXPECT_EQ(back.red, 0xFFFF);
  // Blue is the telling channel: a yellow left behind as background would still have full red.
  EXPECT_EQ(back.blue, 0xFFFF);
}

TEST(CordDrawers, HiddenCordsAreNeverDrawn) {
  Canvas c(40, 20);
  Cord cord({{2, 10}, {37, 10}});
  cord.l.l_hidden = 1;
  patchline_drawsignal(nullptr, &cord.l);
  patchline_drawmatrix(nullptr, &cord.l);
  // All 800 pixels are still white after both drawers.
  EXPECT_EQ(c.count(0xFFFFFFu), 40 * 20);
}

TEST(CordDrawers, MatrixCordIsGreenOverBlack) {
  Canvas c(40, 20);
  Cord cord({{2, 10}, {37, 10}});
  patchline_drawmatrix(nullptr, &cord.l);
  EXPECT_EQ(c.rgb(20, 10), 0x00FF00u) << c.art();
  EXPECT_EQ(c.rgb(20, 11), 0x000000u);
  EXPECT_TRUE(c.white(20, 12));
}

TEST(CordDrawers, DrawlineIsTheSignalDrawer) {
  Canvas c(40, 20);
  Cord cord({{2, 10}, {37, 10}});
  patcher_drawline(nullptr, &cord.l);
  // Yellow tells the signal drawer from the matrix one, which draws green and black.
  EXPECT_GT(c.count(0xFFE400u), 10);
}

struct CrossCase {
  std::vector<std::pair<int, int>> points;
  bool crosses;
  const char *what;
};

TEST(CordCrossesRect, Cases) {
  // Rect lists vertical before horizontal, while the cords' points are (x, y): this one spans x 10
  // to 30 and y 10 to 20. So the cord at y 30 passes below it, and the bent cord ending at x 5
  // stops short of its left edge.
  const Rect r{10, 10, 20, 30};  // top, left, bottom, right
  const CrossCase cases[] = {
      {{{0, 0}, {5, 5}}, false, "wholly outside"},
      {{{12, 12}, {14, 14}}, true, "wholly inside"},
      {{{0, 15}, {40, 15}}, true, "through both sides"},
      {{{20, 0}, {20, 40}}, true, "through top and bottom"},
      {{{0, 0}, {40, 40}}, true, "diagonal through"},
      {{{0, 30}, {40, 30}}, false, "below"},
      {{{0, 0}, {0, 15}, {5, 15}}, false, "bent, stays left"},
      {{{0, 0}, {0, 15}, {15, 15}}, true, "bent, last segment enters"},
      {{{31, 0}, {40, 40}}, false, "right of it"},
  };
  for (const CrossCase &k : cases) {
    Cord cord(k.points);
    EXPECT_EQ(patchline_crossesrect(&cord.l, r), k.crosses) << k.what;
  }
}

}  // namespace

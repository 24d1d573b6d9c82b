// One-pixel solid lines written straight to the pixels land on the same pixels as lines drawn
// through the span path (taken when the clip is not a rectangle), clipped alike.
#include <gtest/gtest.h>

#include <vector>

#include "canvas.h"

namespace {

struct LineCase {
  int x0, y0, x1, y1;
};

// Draws the lines with a clip: the rectangle, or the same rectangle less one far pixel (not a
// rectangle any more, so the span path draws), and answers the pixels.
std::vector<uint32_t> draw(const std::vector<LineCase> &lines, const Rect &clip, bool spans, bool white) {
  Canvas c(60, 50);
  RgnHandle r = NewRgn(), hole = NewRgn();
  RectRgn(r, &clip);
  if (spans) {
    SetRectRgn(hole, 59, 49, 60, 50);
    DiffRgn(r, hole, r);
    if (clip.right < 60 || clip.bottom < 50) {
      // A hole outside the clip changes nothing: punch one inside it instead, far from the lines.
      SetRectRgn(hole, clip.left, clip.top, int16_t(clip.left + 1), int16_t(clip.top + 1));
      DiffRgn(r, hole, r);
    }
  }
  SetClip(r);
  if (white) {
    const Rect all{0, 0, 50, 60};
    PaintRect(&all);
    Pattern w;
    GetQDGlobalsWhite(&w);
    PenPat(&w);
  }
  for (const LineCase &l : lines) {
    MoveTo(int16_t(l.x0), int16_t(l.y0));
    LineTo(int16_t(l.x1), int16_t(l.y1));
  }
  PenNormal();
  std::vector<uint32_t> px;
  for (int v = 0; v < 50; v++)
    for (int h = 0; h < 60; h++) px.push_back(c.rgb(h, v));
  DisposeRgn(r);
  DisposeRgn(hole);
  return px;
}

TEST(LineDirect, SamePixelsAsTheSpanPath) {
  const std::vector<LineCase> lines = {{2, 2, 57, 2},   {3, 3, 3, 47},  {5, 5, 55, 40},  {55, 5, 5, 40},
                                       {10, 45, 12, 4}, {-20, 10, 80, 30}, {30, -10, 31, 70}, {40, 40, 40, 40}};
  const Rect whole{0, 0, 50, 60}, part{8, 12, 30, 44};
  for (bool white : {false, true})
    for (const Rect &clip : {whole, part}) {
      const std::vector<uint32_t> direct = draw(lines, clip, false, white), spans = draw(lines, clip, true, white);
      // The pixel punched out of the span path's clip is left out of the comparison.
      for (size_t i = 0; i < direct.size(); i++) {
        const int h = int(i % 60), v = int(i / 60);
        if ((h == 59 && v == 49) || (h == clip.left && v == clip.top)) continue;
        EXPECT_EQ(direct[i], spans[i]) << h << "," << v << " white " << white << " clip " << clip.left;
      }
    }
}

}  // namespace

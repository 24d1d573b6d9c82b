// QuickDraw shapes, pen and clipping, checked at the pixels that matter on small worlds.
#include <gtest/gtest.h>

#include <vector>

#include "canvas.h"
#include "param_name.h"

namespace {

// Draws basic shapes on small in-memory worlds and compares chosen pixels, or a count of a colour,
// with values worked out by hand. A test that draws on a Canvas creates it first, since the calls
// that follow act on the current port, then sets pen, colour, mode or clip before drawing. Chosen
// pixels pin down edges, while counts catch stray ink elsewhere. Rectangles exclude their right
// and bottom edges, and pixel helpers take h before v although Point stores v first. Parameterized
// suites run the same steps over tables of pen sizes, transfer modes and lines.
const Pattern kBlack = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
// A bit is 1 where h + v is even: 0xAA sets the even columns of even rows, 0x55 the odd columns of
// odd rows.
const Pattern kGray = {{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};

TEST(QuickDrawRect, PaintCoversTopLeftButNotBottomRight) {
  Canvas c(12, 12);
  Rect r = R(2, 3, 7, 9);
  PaintRect(&r);
  EXPECT_TRUE(c.black(2, 3));
  EXPECT_TRUE(c.black(6, 8));
  EXPECT_TRUE(c.white(7, 8)) << c.art();
  EXPECT_TRUE(c.white(6, 9));
  EXPECT_TRUE(c.white(1, 3));
  EXPECT_TRUE(c.white(2, 2));
  // Width 7 - 2 and height 9 - 3 give 30 pixels. The total also catches ink that the single probes
  // above would miss.
  EXPECT_EQ(c.count(0x000000), 5 * 6);
}

struct FrameCase {
  int pen;
  int black_pixels;
};

class FrameRectTest : public testing::TestWithParam<FrameCase> {};

TEST_P(FrameRectTest, FrameLiesInsideWithPenWidth) {
  Canvas c(12, 12);
  Rect r = R(1, 1, 11, 9);  // 10 x 8
  PenSize(int16_t(GetParam().pen), int16_t(GetParam().pen));
  MacFrameRect(&r);
  EXPECT_EQ(c.count(0x000000), GetParam().black_pixels) << c.art();
  EXPECT_TRUE(c.black(1, 1));
  EXPECT_TRUE(c.black(10, 8));
  // (0, 0) and (11, 9) touch the frame's corners diagonally from outside, so a pen that grew
  // outwards, or that treated the far edges as included, would show here.
  EXPECT_TRUE(c.white(0, 0));
  EXPECT_TRUE(c.white(11, 9));
}

// Each expected value is the 80 pixels of the 10 x 8 rectangle less the hole left by the pen. Pen
// 1 leaves 8 x 6 = 48 and pen 2 leaves 6 x 4 = 24. Pen 4 uses up the height of 8, so no hole
// remains, and pen 6 must still fill exactly 80 without spilling over the rectangle.
INSTANTIATE_TEST_SUITE_P(Pens, FrameRectTest,
                         testing::Values(FrameCase{1, 80 - 48}, FrameCase{2, 80 - 24}, FrameCase{4, 80},
                                         FrameCase{6, 80}),
                         [](const testing::TestParamInfo<FrameCase> &i) { return "Pen" + std::to_string(i.param.pen); });

TEST(QuickDrawRect, EraseUsesBackgroundColourAndInvertTwiceRestores) {
  Canvas c(8, 8);
  RGBColor red{0xFFFF, 0, 0};
  RGBBackColor(&red);
  Rect all = R(0, 0, 8, 8), part = R(2, 2, 6, 6);
  // Setting the background colour does not repaint existing pixels; the erase is what turns the
  // world red for the inversion to work on.
  EraseRect(&all);
  EXPECT_EQ(c.rgb(0, 0), 0xFF0000u);
  // Inverting complements each channel, so FF0000 becomes 00FFFF. A second inversion returns the
  // same pixels to red, which is why all 64 must match at the end.
  MacInvertRect(&part);
  EXPECT_EQ(c.rgb(3, 3), 0x00FFFFu);
  EXPECT_EQ(c.rgb(1, 1), 0xFF0000u);
  MacInvertRect(&part);
  EXPECT_EQ(c.count(0xFF0000), 64);
}

TEST(QuickDrawRect, EmptyAndInvertedRectanglesDrawNothing) {
  Canvas c(8, 8);
  // In order: zero width, right and bottom both before left and top, and zero height. The white
  // count of 64 below also catches ink of a colour other than black.
  std::vector<Rect> rects = {R(3, 3, 3, 6), R(5, 5, 2, 2), R(0, 4, 8, 4)};
  for (const Rect &r : rects) {
    PaintRect(&r);
    MacFrameRect(&r);
    PaintOval(&r);
  }
  EXPECT_EQ(c.count(0xFFFFFF), 64);
}

struct ModeCase {
  int16_t mode;
  // Expected result over a white pixel and over a black pixel, where the pattern bit is 1
  // and where it is 0 (0 = black, 1 = white, 2 = the foreground red).
  int on_white_bit1, on_black_bit1, on_white_bit0, on_black_bit0;
};

// Turns the table's codes into RGB values; a code other than 0 or 1 means red.
uint32_t expected(int code) { return code == 0 ? 0x000000u : code == 1 ? 0xFFFFFFu : 0xFF0000u; }

class PenModeTest : public testing::TestWithParam<ModeCase> {};

TEST_P(PenModeTest, PatternBitsAndDestinationGiveTheModesResult) {
  const ModeCase &m = GetParam();
  Canvas c(8, 4);
  // The lower half is blackened while the pen still has its initial colour, pattern and mode.
  // Doing this after the settings below would mix the mode under test into its own starting
  // pixels.
  Rect black_half = R(0, 2, 8, 4);
  PaintRect(&black_half);
  RGBColor red{0xFFFF, 0, 0};
  RGBForeColor(&red);
  PenPat(&kGray);  // bit 1 at (0,0), (1,1); bit 0 at (1,0), (0,1)
  PenMode(m.mode);
  Rect all = R(0, 0, 8, 4);
  PaintRect(&all);
  // Rows 0 (white below) and 2 (black below) share the gray pattern's row phase.
  EXPECT_EQ(c.rgb(0, 0), expected(m.on_white_bit1)) << "mode " << m.mode;
  EXPECT_EQ(c.rgb(0, 2), expected(m.on_black_bit1)) << "mode " << m.mode;
  EXPECT_EQ(c.rgb(1, 0), expected(m.on_white_bit0)) << "mode " << m.mode;
  EXPECT_EQ(c.rgb(1, 2), expected(m.on_black_bit0)) << "mode " << m.mode;
}

std::string pen_mode_name(const testing::TestParamInfo<ModeCase> &i) {
  static const char *const names[] = {"patCopy",    "patOr",    "patXor",    "patBic",
                                      "notPatCopy", "notPatOr", "notPatXor", "notPatBic"};
  // The names are indexed by distance from patCopy, so their order must follow the numeric order
  // of the mode constants. A mode outside those eight gets its number as its name.
  int k = i.param.mode - patCopy;
  return k >= 0 && k < 8 ? std::string(names[k]) : "Mode" + std::to_string(i.param.mode);
}

// The four codes are bit 1 over white, bit 1 over black, bit 0 over white, bit 0 over black.
// patXor gives 0, 1, 1, 0: a set bit inverts the pixel and a clear bit leaves it, so red never
// appears. patBic gives 1, 1, 1, 0: a set bit clears to the white background. Each notPat mode is
// its partner with the first and last pairs swapped, as patOr 2, 2, 1, 0 becomes 1, 0, 2, 2.
INSTANTIATE_TEST_SUITE_P(Modes, PenModeTest,
                         testing::Values(ModeCase{patCopy, 2, 2, 1, 1}, ModeCase{patOr, 2, 2, 1, 0},
                                         ModeCase{patXor, 0, 1, 1, 0}, ModeCase{patBic, 1, 1, 1, 0},
                                         ModeCase{notPatCopy, 1, 1, 2, 2}, ModeCase{notPatOr, 1, 0, 2, 2},
                                         ModeCase{notPatXor, 1, 0, 0, 1}, ModeCase{notPatBic, 1, 0, 1, 1}),
                         pen_mode_name);

TEST(QuickDrawColor, AddMinKeepsTheDarkerChannel) {
  Canvas c(4, 1);
  RGBColor dest{0x2000, 0xF000, 0x8000};
  RGBForeColor(&dest);
  Rect all = R(0, 0, 4, 1);
  PaintRect(&all);
  RGBColor grey{0x8000, 0x8000, 0x8000};
  RGBForeColor(&grey);
  // The mode is set after the first paint, which therefore lays down the destination colour as it
  // is. The minimum is then taken per channel: 20 against 80 gives 20, F0 against 80 gives 80, and
  // 80 against 80 stays.
  PenMode(addMin);
  PaintRect(&all);
  EXPECT_EQ(c.rgb(2, 0), 0x208080u);
}

TEST(QuickDrawColor, HiliteSwapsBackgroundAndHiliteColours) {
  Canvas c(3, 1);
  RGBColor yellow{0xFFFF, 0xFFFF, 0}, blue{0, 0, 0xFFFF};
  HiliteColor(&yellow);
  SetCPixel(1, 0, &blue);
  SetCPixel(2, 0, &yellow);
  // The three pixels are white, blue and yellow at this point. White is the background and turns
  // yellow, yellow turns white, and blue matches neither colour and must stay as it was.
  PenMode(hilite);
  Rect all = R(0, 0, 3, 1);
  PaintRect(&all);
  EXPECT_EQ(c.rgb(0, 0), 0xFFFF00u);
  EXPECT_EQ(c.rgb(1, 0), 0x0000FFu);
  EXPECT_EQ(c.rgb(2, 0), 0xFFFFFFu);
}

// The pairs in on and off are h, v: pixels that must be black and pixels that must stay white
// after the line.
struct LineCase {
  int h0, v0, h1, v1, pen;
  std::vector<std::pair<int, int>> on, off;
};

class LineTest : public testing::TestWithParam<LineCase> {};

TEST_P(LineTest, PenHangsBelowAndRightOfThePath) {
  const LineCase &l = GetParam();
  Canvas c(12, 12);
  PenSize(int16_t(l.pen), int16_t(l.pen));
  MoveTo(int16_t(l.h0), int16_t(l.v0));
  MacLineTo(int16_t(l.h1), int16_t(l.v1));
  for (auto [h, v] : l.on) EXPECT_TRUE(c.black(h, v)) << h << "," << v << c.art();
  for (auto [h, v] : l.off) EXPECT_TRUE(c.white(h, v)) << h << "," << v << c.art();
  // The pen must rest on the end point given, not on the far edge of its ink, and it must move
  // even when a pen of size 0 draws nothing.
  Point pen;
  GetPen(&pen);
  EXPECT_EQ(pen.h, l.h1);
  EXPECT_EQ(pen.v, l.v1);
}

// The second case traces a pen of 2 from (2, 1) down to (2, 5). It inks columns 2 and 3 and rows 1
// to 6, so (3, 6) is black while (4, 3) and (2, 7) are white. A line whose ends coincide still
// inks one pixel.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineTest,
    testing::Values(LineCase{1, 1, 6, 1, 1, {{1, 1}, {6, 1}}, {{0, 1}, {7, 1}, {3, 2}, {3, 0}}},
                    LineCase{2, 1, 2, 5, 2, {{2, 1}, {3, 6}, {3, 1}}, {{4, 3}, {2, 7}, {1, 3}}},
                    LineCase{0, 0, 5, 5, 1, {{0, 0}, {3, 3}, {5, 5}}, {{1, 0}, {0, 1}, {6, 6}}},
                    LineCase{5, 5, 5, 5, 1, {{5, 5}}, {{6, 5}, {5, 6}}},
                    LineCase{1, 1, 6, 1, 0, {}, {{1, 1}, {3, 1}}}),
    [](const testing::TestParamInfo<LineCase> &i) {
      const LineCase &l = i.param;
      return "From" + std::to_string(l.h0) + "_" + std::to_string(l.v0) + "To" + std::to_string(l.h1) + "_" +
             std::to_string(l.v1) + "Pen" + std::to_string(l.pen);
    });

TEST(QuickDrawLine, HiddenPenMovesWithoutDrawing) {
  Canvas c(8, 8);
  HidePen();
  MoveTo(0, 0);
  MacLineTo(7, 7);
  ShowPen();
  EXPECT_EQ(c.count(0x000000), 0);
  // Line is relative to the pen, so this reaches (0, 7) only if the hidden line above really left
  // the pen at (7, 7).
  Line(-7, 0);
  EXPECT_TRUE(c.black(0, 7));
  EXPECT_TRUE(c.black(7, 7));
}

TEST(QuickDrawClip, RectangleClipGuardsEverythingOutside) {
  Canvas c(10, 10);
  Rect clip = R(2, 2, 6, 6), all = R(0, 0, 10, 10);
  ClipRect(&clip);
  PaintRect(&all);
  MoveTo(0, 8);
  MacLineTo(9, 8);
  PaintOval(&all);
  // The first paint already fills the 4 x 4 clip. The line on row 8 lies wholly outside and the
  // oval can reach no further, so the count stays 16.
  EXPECT_EQ(c.count(0x000000), 16) << c.art();
  EXPECT_TRUE(c.black(2, 2));
  EXPECT_TRUE(c.white(6, 5));
}

TEST(QuickDrawClip, RegionClipLeavesTheGapUntouched) {
  Canvas c(10, 4);
  RgnHandle a = NewRgn(), b = NewRgn(), both = NewRgn();
  MacSetRectRgn(a, 0, 0, 3, 4);
  MacSetRectRgn(b, 6, 0, 10, 4);
  MacUnionRgn(a, b, both);
  SetClip(both);
  Rect all = R(0, 0, 10, 4);
  PaintRect(&all);
  // Columns 0 to 2 and 6 to 9 over four rows give 12 + 16 = 28. Clipping to the bounding box of
  // the region would give 40.
  EXPECT_EQ(c.count(0x000000), 28) << c.art();
  EXPECT_TRUE(c.white(3, 1));
  EXPECT_TRUE(c.white(5, 1));
  EXPECT_TRUE(c.black(6, 1));
  RgnHandle got = NewRgn();
  GetClip(got);
  EXPECT_TRUE(EqualRgn(got, both));
  DisposeRgn(a);
  DisposeRgn(b);
  DisposeRgn(both);
  DisposeRgn(got);
}

TEST(QuickDrawOval, SymmetricWithCornersLeftOut) {
  Canvas c(11, 11);
  Rect r = R(0, 0, 11, 11);
  PaintOval(&r);
  EXPECT_TRUE(c.black(5, 5));
  EXPECT_TRUE(c.black(5, 0));
  EXPECT_TRUE(c.black(0, 5));
  EXPECT_TRUE(c.black(10, 5));
  EXPECT_TRUE(c.white(0, 0));
  EXPECT_TRUE(c.white(10, 10));
  for (int v = 0; v < 11; ++v)
    for (int h = 0; h < 11; ++h) {
      // Width and height are 11, so the mirror of column or row n is 10 - n and 5 is its own
      // mirror.
      ASSERT_EQ(c.black(h, v), c.black(10 - h, v)) << c.art();
      ASSERT_EQ(c.black(h, v), c.black(h, 10 - v)) << c.art();
    }
}

TEST(QuickDrawOval, FrameIsAClosedRingInsideTheOval) {
  Canvas c(12, 12);
  Rect r = R(0, 0, 12, 12);
  FrameOval(&r);
  EXPECT_TRUE(c.white(6, 6));
  EXPECT_TRUE(c.black(6, 0));
  EXPECT_TRUE(c.black(0, 6));
  // Every row between the first and last inked ones has ink on both sides.
  for (int v = 1; v < 11; ++v) {
    int inked = 0;
    for (int h = 0; h < 12; ++h) inked += c.black(h, v);
    EXPECT_GE(inked, 2) << c.art();
  }
}

TEST(QuickDrawRoundRect, CornersRoundedEdgesStraight) {
  Canvas c(16, 12);
  Rect r = R(0, 0, 16, 12);
  // Corner ovals of 8 x 8 curve over 4 pixels at each end of a side, so the probes at h 8 and v 6
  // fall on the straight parts.
  PaintRoundRect(&r, 8, 8);
  EXPECT_TRUE(c.white(0, 0));
  EXPECT_TRUE(c.white(15, 11));
  EXPECT_TRUE(c.black(8, 0));
  EXPECT_TRUE(c.black(0, 6));
  EXPECT_TRUE(c.black(15, 6));
  EXPECT_TRUE(c.black(8, 11));
}

TEST(QuickDrawPoly, TriangleFillsInsideOnly) {
  Canvas c(12, 12);
  // Until ClosePoly, moves and lines are recorded as the outline and leave no ink.
  PolyHandle p = OpenPoly();
  MoveTo(0, 0);
  MacLineTo(10, 0);
  MacLineTo(0, 10);
  MacLineTo(0, 0);
  ClosePoly();
  EXPECT_EQ(c.count(0x000000), 0) << "recording draws nothing";
  Rect bb = (*p)->polyBBox;
  EXPECT_EQ(bb.right, 10);
  EXPECT_EQ(bb.bottom, 10);
  PaintPoly(p);
  EXPECT_TRUE(c.black(1, 1));
  // The slanted side runs where h + v is 10, so (2, 6) with sum 8 is inside and (8, 8) with sum 16
  // is outside.
  EXPECT_TRUE(c.black(2, 6));
  EXPECT_TRUE(c.white(8, 8));
  EXPECT_TRUE(c.white(11, 1));
  KillPoly(p);
}

// A polygon as large as the coordinate plane is painted over the whole port (its fill is
// built for the port's rows only, as ovals and arcs are).
TEST(QuickDrawPoly, PolygonAcrossThePlaneFillsThePort) {
  Canvas c(10, 10);
  PolyHandle p = OpenPoly();
  // These corners are the limits of a 16-bit coordinate. The width between them, 65535, does not
  // fit in 16 bits itself.
  MoveTo(-32768, -32768);
  MacLineTo(32767, -32768);
  MacLineTo(32767, 32767);
  MacLineTo(-32768, 32767);
  MacLineTo(-32768, -32768);
  ClosePoly();
  PaintPoly(p);
  EXPECT_EQ(c.count(0x000000), 100);
  // The port has to be white again before the inversion, or inverting the black pixels would leave
  // none black. The polygon's own bounding box serves as the erased area.
  EraseRect(&(*p)->polyBBox);
  InvertPoly(p);
  EXPECT_EQ(c.count(0x000000), 100);
  KillPoly(p);
}

TEST(QuickDrawArc, WedgeKeepsTheQuadrantAsked) {
  Canvas c(10, 10);
  Rect r = R(0, 0, 10, 10);
  PaintArc(&r, 0, 90);  // from twelve o'clock clockwise to three
  // One probe is taken in each quadrant, and the upper right is the one that may hold ink.
  EXPECT_TRUE(c.black(7, 2));
  EXPECT_TRUE(c.white(2, 2));
  EXPECT_TRUE(c.white(7, 7));
  EXPECT_TRUE(c.white(2, 7));
}

TEST(QuickDrawPixel, SetAndGetOnlyInsideTheClip) {
  Canvas c(4, 4);
  RGBColor green{0, 0xFFFF, 0}, got;
  SetCPixel(1, 2, &green);
  GetCPixel(1, 2, &got);
  EXPECT_EQ(got.green, 0xFFFF);
  EXPECT_EQ(got.red, 0);
  Rect clip = R(0, 0, 1, 1);
  ClipRect(&clip);
  // (3, 3) is inside the world but outside the one-pixel clip, so the write must be dropped.
  SetCPixel(3, 3, &green);
  EXPECT_TRUE(c.white(3, 3));
  GetCPixel(40, 40, &got);  // outside the world: black, no read
  // got still held full green from the earlier read, so a zero shows that the call stored a
  // result.
  EXPECT_EQ(got.green, 0);
}

TEST(QuickDrawPort, OriginMovesLocalCoordinatesNotPixels) {
  Canvas c(8, 8);
  SetOrigin(10, 20);
  Rect r;
  GetPortBounds(c.world(), &r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 20);
  Rect dot = R(10, 20, 11, 21);
  Rect wide = R(-100, -100, 100, 100);
  // The clip is in local coordinates as well, and this one is wide enough to contain the dot at
  // (10, 20).
  ClipRect(&wide);
  PaintRect(&dot);
  SetOrigin(0, 0);
  // With the origin at (10, 20), local (10, 20) is the port's top left pixel, which is (0, 0) once
  // the origin is back.
  EXPECT_TRUE(c.black(0, 0)) << c.art();
  EXPECT_EQ(c.count(0x000000), 1);
}

TEST(QuickDrawPort, FarOriginsKeepThePortsSize) {
  Canvas c(8, 8);
  // Points list v first. A top of 32767 would need a bottom of 32775, beyond a 16-bit coordinate,
  // yet the height must still read as 8. Returning to origin 0, 0 each time checks that the far
  // origin leaves no lasting change to the bounds.
  for (Point far : {Point{0, 32700}, Point{32767, 0}, Point{-32768, -32768}}) {
    SetOrigin(far.h, far.v);
    Rect r;
    GetPortBounds(c.world(), &r);
    EXPECT_EQ(r.right - r.left, 8) << far.h << "," << far.v;
    EXPECT_EQ(r.bottom - r.top, 8) << far.h << "," << far.v;
    SetOrigin(0, 0);
    GetPortBounds(c.world(), &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 8);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.bottom, 8);
  }
  Rect dot = R(7, 7, 8, 8);
  PaintRect(&dot);
  EXPECT_TRUE(c.black(7, 7)) << c.art();
}

TEST(QuickDrawPort, LocalAndGlobalAreInverse) {
  Canvas c(8, 8);
  // The point lists v before h, so local v 3 becomes 103 and local h 4 becomes 204.
  tb_port_setglobalorigin(c.world(), Point{100, 200});
  Point p{3, 4};
  LocalToGlobal(&p);
  EXPECT_EQ(p.v, 103);
  EXPECT_EQ(p.h, 204);
  GlobalToLocal(&p);
  EXPECT_EQ(p.v, 3);
  EXPECT_EQ(p.h, 4);
}

TEST(QuickDrawPort, ValidityFollowsOpenAndClose) {
  GrafPort port;
  GrafPtr saved;
  GetPort(&saved);
  OpenCPort(&port);
  EXPECT_TRUE(IsValidPort(&port));
  GrafPtr cur;
  GetPort(&cur);
  EXPECT_EQ(cur, &port);
  ClosePort(&port);
  EXPECT_FALSE(IsValidPort(&port));
  EXPECT_FALSE(IsValidPort(nullptr));
  // The opened port is a local variable and became current, so the earlier port is put back before
  // it goes out of scope.
  MacSetPort(saved);
}

TEST(QuickDrawPort, DrawingWithoutPixelsOrPortIsHarmless) {
  Canvas c(10, 10);  // the port before: nothing drawn below may reach it
  GrafPtr saved;
  GetPort(&saved);
  MacSetPort(nullptr);
  Rect r = R(0, 0, 10, 10);
  PaintRect(&r);
  MacLineTo(5, 5);
  FrameOval(&r);
  // Starting from a non-null value makes the check meaningful: null can then only come from
  // GetPort storing it.
  GrafPtr now = saved;
  GetPort(&now);
  EXPECT_EQ(now, nullptr) << "drawing without a port makes none current";
  GrafPort port;
  OpenCPort(&port);
  GetPort(&now);
  EXPECT_EQ(now, &port);
  PaintRect(&r);
  ClosePort(&port);
  MacSetPort(saved);
  EXPECT_EQ(c.count(0xFFFFFF), 100) << c.art();
}

TEST(QuickDrawPattern, FillUsesThePatternNotThePen) {
  Canvas c(8, 2);
  Rect r = R(0, 0, 8, 2);
  // The pen keeps its initial solid pattern, so the chequered result has to come from the pattern
  // passed in.
  MacFillRect(&r, &kGray);
  EXPECT_TRUE(c.black(0, 0));
  EXPECT_TRUE(c.white(1, 0));
  EXPECT_TRUE(c.white(0, 1));
  EXPECT_TRUE(c.black(1, 1));
  Pattern p;
  GetQDGlobalsBlack(&p);
  MacFillRect(&r, &p);
  // All 16 pixels turn black, including those the gray fill left white.
  EXPECT_EQ(c.count(0x000000), 16);
}

}  // namespace

// Regions: set operations, their stored form, hit tests, offsets and insets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "canvas.h"
#include "toolbox/memory.h"
#include "param_name.h"

namespace {

// Owns a region for one test.
struct Rgn {
  RgnHandle h = NewRgn();
  Rgn() = default;
  Rgn(int l, int t, int r, int b) { MacSetRectRgn(h, int16_t(l), int16_t(t), int16_t(r), int16_t(b)); }
  ~Rgn() { DisposeRgn(h); }
  operator RgnHandle() const { return h; }
  Rect bounds() const {
    Rect r;
    GetRegionBounds(h, &r);
    return r;
  }
};

bool in(RgnHandle r, int h, int v) { return PtInRgn(Point{int16_t(v), int16_t(h)}, r); }

TEST(Region, RectangleHasNoScanLinesAndExcludesItsFarEdges) {
  Rgn a(2, 3, 6, 8);
  EXPECT_TRUE(IsRegionRectangular(a));
  EXPECT_EQ((*a.h)->rgnSize, 10);
  EXPECT_TRUE(in(a, 2, 3));
  EXPECT_TRUE(in(a, 5, 7));
  EXPECT_FALSE(in(a, 6, 7));
  EXPECT_FALSE(in(a, 5, 8));
  Rgn empty(5, 5, 5, 9);
  EXPECT_TRUE(EmptyRgn(empty));
}

struct OpCase {
  const char *name;
  void (*op)(RgnHandle, RgnHandle, RgnHandle);
  // Membership of the points (1,1) only in a, (5,5) in both, (8,8) only in b, (1,8) in neither.
  bool only_a, both, only_b, neither;
};

class RegionOpTest : public testing::TestWithParam<OpCase> {};

TEST_P(RegionOpTest, MembershipFollowsTheOperation) {
  const OpCase &c = GetParam();
  Rgn a(0, 0, 7, 7), b(3, 3, 10, 10), out;
  c.op(a, b, out);
  EXPECT_EQ(in(out, 1, 1), c.only_a) << c.name;
  EXPECT_EQ(in(out, 5, 5), c.both) << c.name;
  EXPECT_EQ(in(out, 8, 8), c.only_b) << c.name;
  EXPECT_EQ(in(out, 1, 8), c.neither) << c.name;
  // Writing the result over an input gives the same region.
  c.op(a, b, a);
  EXPECT_TRUE(EqualRgn(a, out)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Ops, RegionOpTest,
                         testing::Values(OpCase{"union", MacUnionRgn, true, true, true, false},
                                         OpCase{"sect", SectRgn, false, true, false, false},
                                         OpCase{"diff", DiffRgn, true, false, false, false},
                                         OpCase{"xor", MacXorRgn, true, false, true, false}),
                         [](const testing::TestParamInfo<OpCase> &i) { return param_name(i.param.name); });

TEST(Region, ComplexRegionRoundTripsThroughItsStoredForm) {
  Rgn a(0, 0, 10, 10), hole(3, 3, 6, 6), ring, copy;
  DiffRgn(a, hole, ring);
  EXPECT_FALSE(IsRegionRectangular(ring));
  EXPECT_TRUE(in(ring, 0, 0));
  EXPECT_FALSE(in(ring, 4, 4));
  EXPECT_TRUE(in(ring, 6, 4));
  Rect b = ring.bounds();
  EXPECT_EQ(b.left, 0);
  EXPECT_EQ(b.bottom, 10);
  CopyRgn(ring, copy);
  EXPECT_TRUE(EqualRgn(ring, copy));
  // The stored size is what the handle holds.
  EXPECT_EQ((*ring.h)->rgnSize, GetHandleSize(reinterpret_cast<Handle>(ring.h)));
  // Putting the hole back gives the rectangle again, in its short form.
  MacUnionRgn(ring, hole, copy);
  EXPECT_TRUE(IsRegionRectangular(copy));
  EXPECT_TRUE(EqualRgn(copy, a));
}

TEST(Region, DisjointPiecesKeepTheirGap) {
  Rgn a(0, 0, 4, 2), b(0, 6, 4, 8), u;
  MacUnionRgn(a, b, u);
  EXPECT_TRUE(in(u, 1, 1));
  EXPECT_FALSE(in(u, 1, 3));
  EXPECT_TRUE(in(u, 1, 7));
  Rect r = R(0, 2, 4, 6);
  EXPECT_FALSE(RectInRgn(&r, u));
  r = R(0, 1, 4, 6);
  EXPECT_TRUE(RectInRgn(&r, u));
}

TEST(Region, OffsetAndInsetMoveAndShrink) {
  Rgn a(0, 0, 10, 10);
  MacOffsetRgn(a, 5, -2);
  Rect b = a.bounds();
  EXPECT_EQ(b.left, 5);
  EXPECT_EQ(b.top, -2);
  InsetRgn(a, 2, 3);
  b = a.bounds();
  EXPECT_EQ(b.left, 7);
  EXPECT_EQ(b.right, 13);
  EXPECT_EQ(b.top, 1);
  EXPECT_EQ(b.bottom, 5);
  InsetRgn(a, -1, -1);
  b = a.bounds();
  EXPECT_EQ(b.left, 6);
  EXPECT_EQ(b.bottom, 6);
  InsetRgn(a, 10, 10);
  EXPECT_TRUE(EmptyRgn(a));
}

TEST(Region, OffsetToTheEdgeOfThePlaneKeepsWhatStillFits) {
  // An L shape moved far enough down that its lower edges lie beyond the last scan line.
  struct Move {
    int dh, dv;
    int h, v;  // a pixel of the shape that is still inside the plane
  };
  for (Move m : {Move{0, 32763, 1, 32764}, Move{0, 32762, 4, 32765}, Move{100, 32765, 109, 32765}}) {
    Rgn a(0, 0, 10, 5), b(0, 5, 5, 10), l;
    MacUnionRgn(a, b, l);
    MacOffsetRgn(l, int16_t(m.dh), int16_t(m.dv));
    EXPECT_FALSE(EmptyRgn(l)) << m.dh << "," << m.dv;
    EXPECT_TRUE(in(l, m.h, m.v)) << m.dh << "," << m.dv;
  }
}

TEST(Region, InsetMatchesABoxTestOnEveryPixel) {
  // A few overlapping and separate rectangles, shrunk and grown by several amounts.
  Rgn shape;
  const int rects[][4] = {{2, 2, 20, 9}, {8, 6, 14, 24}, {16, 14, 28, 20}, {3, 21, 6, 27}, {22, 2, 27, 5}};
  for (const auto &r : rects) {
    Rgn piece(r[0], r[1], r[2], r[3]);
    MacUnionRgn(shape, piece, shape);
  }
  // The shape as a grid of pixels, with a margin wider than any amount.
  const int lo = -8, hi = 38;
  std::vector<std::vector<bool>> grid(hi - lo, std::vector<bool>(hi - lo));
  for (int y = lo; y < hi; ++y)
    for (int x = lo; x < hi; ++x) grid[size_t(y - lo)][size_t(x - lo)] = in(shape, x, y);
  auto inside = [&](int h, int v) { return grid[size_t(v - lo)][size_t(h - lo)]; };
  const int amounts[][2] = {{1, 1}, {2, 0}, {0, 3}, {1, 2}, {-1, -1}, {-2, 1}, {3, -2}};
  for (const auto &a : amounts) {
    Rgn result;
    CopyRgn(shape, result);
    InsetRgn(result, int16_t(a[0]), int16_t(a[1]));
    bool shrink = a[0] >= 0 && a[1] >= 0, grow = a[0] <= 0 && a[1] <= 0;
    if (!shrink && !grow) continue;  // mixed signs: shrink one way, grow the other
    for (int v = -4; v < 34; ++v)
      for (int h = -4; h < 34; ++h) {
        // Shrinking keeps a pixel whose whole box lies inside; growing takes one whose box meets it.
        bool all = true, any = false;
        for (int dy = -std::abs(a[1]); dy <= std::abs(a[1]); ++dy)
          for (int dx = -std::abs(a[0]); dx <= std::abs(a[0]); ++dx) {
            bool pixel = inside(h + dx, v + dy);
            all = all && pixel;
            any = any || pixel;
          }
        ASSERT_EQ(in(result, h, v), shrink ? all : any) << "inset " << a[0] << "," << a[1] << " at " << h << "," << v;
      }
  }
}

TEST(Region, DrawnRegionFrameAndPaint) {
  Canvas c(10, 10);
  Rgn a(0, 0, 10, 10), hole(4, 4, 6, 6), ring;
  DiffRgn(a, hole, ring);
  PaintRgn(ring);
  EXPECT_EQ(c.count(0x000000), 96) << c.art();
  EraseRgn(a);
  FrameRgn(ring);
  // The frame runs along the outside and around the hole.
  EXPECT_TRUE(c.black(0, 0));
  EXPECT_TRUE(c.black(3, 4));
  EXPECT_TRUE(c.white(2, 2));
  EXPECT_TRUE(c.white(4, 4));
}

TEST(Region, OpenRgnCollectsFramedShapes) {
  Canvas c(10, 10);
  Rgn got;
  OpenRgn();
  Rect r1 = R(0, 0, 4, 4), r2 = R(6, 6, 9, 9);
  MacFrameRect(&r1);
  MacFrameRect(&r2);
  CloseRgn(got);
  EXPECT_TRUE(in(got, 1, 1));
  EXPECT_TRUE(in(got, 7, 7));
  EXPECT_FALSE(in(got, 5, 5));
  EXPECT_EQ(c.count(0x000000), 0) << "recording draws nothing";
}

// While a region is recorded the pen is hidden and lines are its outline: what they enclose
// (even-odd, with framed shapes flipping their inside) is the region. The pen shows again after.
TEST(Region, OpenRgnRecordsLinesAsItsOutline) {
  Canvas c(12, 12);
  Rgn got;
  OpenRgn();
  MoveTo(2, 2);
  LineTo(8, 2);
  LineTo(8, 8);
  LineTo(2, 8);
  LineTo(2, 2);
  Rect hole = R(4, 4, 6, 6);
  MacFrameRect(&hole);
  CloseRgn(got);
  EXPECT_EQ(c.count(0x000000), 0) << "recording draws nothing";
  Rect bounds;
  GetRegionBounds(got, &bounds);
  EXPECT_EQ(bounds.left, 2);
  EXPECT_EQ(bounds.top, 2);
  EXPECT_EQ(bounds.right, 8);
  EXPECT_EQ(bounds.bottom, 8);
  EXPECT_TRUE(in(got, 2, 2));
  EXPECT_TRUE(in(got, 7, 7));
  EXPECT_FALSE(in(got, 8, 8));
  EXPECT_FALSE(in(got, 4, 5)) << "the framed rectangle flips its inside";
  MoveTo(0, 11);
  LineTo(11, 11);
  EXPECT_TRUE(c.black(5, 11)) << "the pen shows again";

  // A triangle of lines.
  OpenRgn();
  MoveTo(0, 0);
  LineTo(10, 0);
  LineTo(0, 10);
  LineTo(0, 0);
  CloseRgn(got);
  EXPECT_TRUE(in(got, 1, 1));
  EXPECT_TRUE(in(got, 2, 6));
  EXPECT_FALSE(in(got, 8, 8));
}

TEST(Region, NullAndForeignHandlesAreRefusedQuietly) {
  Rgn a(0, 0, 4, 4);
  EXPECT_TRUE(EmptyRgn(nullptr));
  SectRgn(a, nullptr, a);
  EXPECT_TRUE(EmptyRgn(a));
  // A handle too short to be a region reads as empty.
  Handle junk = NewHandle(3);
  EXPECT_TRUE(EmptyRgn(reinterpret_cast<RgnHandle>(junk)));
  DisposeHandle(junk);
}

}  // namespace

#include "platform/toolbox/qd_internal.h"

namespace {

// The one-pass union of many rectangles equals their union one by one, pixel for pixel.
TEST(Region, UnionOfManyRectanglesMatchesIncrementalUnions) {
  std::srand(7);
  std::vector<Rect> rects;
  for (int i = 0; i < 60; ++i) {
    int l = std::rand() % 90, t = std::rand() % 90;
    rects.push_back(R(l, t, l + 1 + std::rand() % 20, t + 1 + std::rand() % 20));
  }
  rects.push_back(R(5, 5, 5, 9));  // empty: ignored
  tbx::Spans one = tbx::union_rects(rects);
  tbx::Spans step;
  for (const Rect &r : rects) step = tbx::combine(step, tbx::Spans::rect(r), tbx::SetOp::Union);
  EXPECT_TRUE(one == step);
  EXPECT_TRUE(tbx::union_rects({}).empty());
}

}  // namespace

namespace {

// The stored bytes of a region: two regions are the same shape stored the same way when these
// are equal.
std::vector<uint8_t> stored(RgnHandle h) {
  const auto *p = reinterpret_cast<const uint8_t *>(*h);
  return std::vector<uint8_t>(p, p + GetHandleSize(reinterpret_cast<Handle>(h)));
}

struct GrowCase {
  const char *name;
  std::vector<Rect> rects;  // united one at a time, in this order
};

std::vector<Rect> boxes(int n, int per_row, int step_h, int step_v, int w, int h) {
  std::vector<Rect> out;
  for (int k = 0; k < n; ++k) {
    const int left = 10 + (k % per_row) * step_h, top = 10 + (k / per_row) * step_v;
    out.push_back(Rect{int16_t(top), int16_t(left), int16_t(top + h), int16_t(left + w)});
  }
  return out;
}

std::vector<GrowCase> grow_cases() {
  std::vector<GrowCase> cases;
  cases.push_back({"OverlappingRowsOfBoxes", boxes(60, 8, 15, 20, 40, 17)});
  cases.push_back({"SeparateBoxesTouchingRows", boxes(40, 5, 30, 10, 20, 10)});
  std::vector<Rect> reverse = boxes(40, 6, 15, 20, 40, 25);
  std::reverse(reverse.begin(), reverse.end());
  cases.push_back({"BottomRowFirst", reverse});
  std::vector<Rect> scattered;
  std::srand(7);
  for (int i = 0; i < 80; ++i) {
    const int l = std::rand() % 60, t = std::rand() % 60;
    scattered.push_back(Rect{int16_t(t), int16_t(l), int16_t(t + 1 + std::rand() % 12), int16_t(l + 1 + std::rand() % 12)});
  }
  cases.push_back({"Scattered", scattered});
  // An L filled in to a square, then a strip that joins it from below: rectangles again.
  cases.push_back({"FillsUpToARectangle", {Rect{0, 0, 5, 10}, Rect{5, 0, 10, 5}, Rect{5, 5, 10, 10}, Rect{10, 0, 14, 10}}});
  cases.push_back({"InsideWhatIsThere", {Rect{0, 0, 20, 20}, Rect{20, 5, 30, 10}, Rect{2, 2, 8, 8}, Rect{22, 6, 28, 9}}});
  cases.push_back({"NearTheEdgesOfThePlane", {Rect{32700, 0, 32760, 50}, Rect{32740, 40, 32766, 90}, Rect{-32767, -32767, -32700, -32700}, Rect{32750, -32767, 32766, 32766}}});
  return cases;
}

class RegionGrowTest : public testing::TestWithParam<GrowCase> {};

// Each rectangle united into a growing region, whichever handle holds the result, gives what
// the set algebra gives, stored the same way.
TEST_P(RegionGrowTest, EachUnionMatchesTheSetAlgebra) {
  const GrowCase &c = GetParam();
  Rgn grown, grown_into_other, grown_rect_first, expected;
  tbx::Spans truth;
  for (const Rect &r : c.rects) {
    Rgn piece(r.left, r.top, r.right, r.bottom);
    MacUnionRgn(grown, piece, grown);
    // The result in a third handle, and with the rectangle as the first operand.
    Rgn out;
    MacUnionRgn(grown_into_other, piece, out);
    CopyRgn(out, grown_into_other);
    MacUnionRgn(piece, grown_rect_first, grown_rect_first);
    truth = tbx::combine(truth, tbx::Spans::rect(r), tbx::SetOp::Union);
    tbx::region_set(expected, truth);
    ASSERT_EQ(stored(grown), stored(expected)) << c.name;
    ASSERT_EQ(stored(grown_into_other), stored(expected)) << c.name;
    ASSERT_EQ(stored(grown_rect_first), stored(expected)) << c.name;
  }
}

// The result written over the rectangle's own handle.
TEST(Region, UnionIntoTheRectanglesHandle) {
  Rgn l(0, 0, 10, 5), foot(0, 5, 5, 10), piece(20, 20, 30, 30);
  MacUnionRgn(l, foot, l);
  MacUnionRgn(l, piece, piece);
  EXPECT_TRUE(in(piece, 2, 2));
  EXPECT_TRUE(in(piece, 2, 7));
  EXPECT_FALSE(in(piece, 7, 7));
  EXPECT_TRUE(in(piece, 25, 25));
  EXPECT_EQ(piece.bounds().bottom, 30);
}

INSTANTIATE_TEST_SUITE_P(Cases, RegionGrowTest, testing::ValuesIn(grow_cases()),
                         [](const testing::TestParamInfo<GrowCase> &i) { return std::string(i.param.name); });

}  // namespace

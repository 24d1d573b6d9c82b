// The rescaler: filters, contributor lists, the worked sizes, mirroring at the edges of small
// sources, refusals that leave the destination untouched, and rounding.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "kel/kel_bitwrap.h"
#include "media/bitwrap_internal.h"
#include "thread_test.h"

namespace {

struct Image {
  int w, h;
  std::vector<uint8_t> px;
  Image(int w_, int h_, uint8_t fill = 0) : w(w_), h(h_), px(size_t(w_) * h_ * 4, fill) {}
  uint8_t *at(int x, int y) { return px.data() + (size_t(y) * w + x) * 4; }
  bitwrap_bitmap map() { return {px.data(), w, h, w * 4, 4, 8, {0, 0}}; }
};

TEST(BitwrapFilters, ValuesAndDefault) {
  EXPECT_EQ(bitwrap_box_filter(0.5), 1.0);
  EXPECT_EQ(bitwrap_box_filter(-0.5), 0.0);
  EXPECT_EQ(bitwrap_lanczos3_filter(0), 1.0);
  EXPECT_DOUBLE_EQ(bitwrap_bspline_filter(0), 2.0 / 3.0);
  EXPECT_DOUBLE_EQ(bitwrap_mitchell_filter(0), 8.0 / 9.0);
  EXPECT_NEAR(bitwrap_mitchell_filter(1), 1.0 / 18.0, 1e-12);
  EXPECT_EQ(bitwrap_mitchell_filter(2), 0.0);
  EXPECT_EQ(bitwrap_triangle_filter(-0.25), 0.75);
  EXPECT_EQ(bitwrap_filter_filter(0), 1.0);
  EXPECT_DOUBLE_EQ(bitwrap_bell_filter(1), 0.125);
  EXPECT_EQ(bitwrap_filter_default(), &bitwrap_mitchell_filter);
}

TEST(Bitwrap, TwoByTwoToThreeByThreeWithTheTriangle) {
  Image src(2, 2), dst(3, 3);
  const uint8_t v[4] = {10, 20, 30, 42};
  for (int i = 0; i < 4; ++i) std::memset(src.at(i % 2, i / 2), v[i], 4);
  auto s = src.map(), d = dst.map();
  ASSERT_EQ(bitwrap_interp(&s, &d, bitwrap_triangle_filter, 0), 0);
  EXPECT_EQ(*dst.at(0, 0), 10);
  EXPECT_EQ(*dst.at(2, 0), 20);
  EXPECT_EQ(*dst.at(0, 2), 30);
  EXPECT_EQ(*dst.at(2, 2), 42);
  EXPECT_EQ(*dst.at(1, 1), 26);  // the mean 25.5, half up
}

TEST(Bitwrap, SameSizeMitchellMixesNeighboursAndKeepsFlatImagesFlat) {
  Image flat(5, 4, 100), out(5, 4);
  auto s = flat.map(), d = out.map();
  ASSERT_EQ(bitwrap_interp(&s, &d, bitwrap_mitchell_filter, 0), 0);
  for (uint8_t b : out.px) ASSERT_EQ(b, 100);
  // One bright pixel in a row of one: 8/9 stays, 1/18 goes to each side.
  Image dot(5, 1), res(5, 1);
  std::memset(dot.at(2, 0), 180, 4);
  s = dot.map();
  d = res.map();
  ASSERT_EQ(bitwrap_interp(&s, &d, bitwrap_mitchell_filter, 0), 0);
  EXPECT_EQ(*res.at(2, 0), 160);  // 180 * 8/9 (the single row reads itself only)
  EXPECT_EQ(*res.at(1, 0), 10);   // 180 / 18
  EXPECT_EQ(*res.at(3, 0), 10);
  EXPECT_EQ(*res.at(0, 0), 0);
}

TEST(Bitwrap, ShrinkingWidensTheContributorLists) {
  std::vector<std::vector<media::Contributor>> lists;
  ASSERT_TRUE(media::bitwrap_contributors(100, 10, bitwrap_mitchell_filter, 2, &lists));
  ASSERT_EQ(lists.size(), 10u);
  size_t most = 0;
  for (const auto &l : lists) most = std::max(most, l.size());
  EXPECT_LE(most, 45u);  // w = 2 / (9/99) = 22
  EXPECT_GE(most, 43u);  // the two ends weigh 0 and are left out
}

TEST(Bitwrap, EdgesMirror) {
  EXPECT_EQ(media::bitwrap_mirror(-1, 10), 1);
  EXPECT_EQ(media::bitwrap_mirror(10, 10), 9);
  EXPECT_EQ(media::bitwrap_mirror(-4, 3), 1);  // -4 -> 4 -> 1
  EXPECT_EQ(media::bitwrap_mirror(6, 3), 1);
  EXPECT_EQ(media::bitwrap_mirror(-3, 2), 0);
}

// Filters wider than a small source reach past both edges at once: every contributor must
// still read inside the source (under AddressSanitizer a read outside it stops the test).
TEST(Bitwrap, SmallSourcesReadOnlyInsideThemselves) {
  const bitwrap_filter_fn filters[] = {bitwrap_box_filter,    bitwrap_triangle_filter, bitwrap_filter_filter,
                                       bitwrap_bell_filter,   bitwrap_bspline_filter,  bitwrap_mitchell_filter,
                                       bitwrap_lanczos3_filter};
  for (bitwrap_filter_fn f : filters)
    for (int sw = 1; sw <= 6; ++sw)
      for (int dw = 1; dw <= 7; ++dw) {
        Image src(sw, sw, 200), dst(dw, dw, 7);
        auto s = src.map(), d = dst.map();
        ASSERT_EQ(bitwrap_interp(&s, &d, f, 0), 0) << sw << " -> " << dw;
        std::vector<std::vector<media::Contributor>> lists;
        ASSERT_TRUE(media::bitwrap_contributors(sw, dw, f, 3, &lists));
        for (const auto &l : lists)
          for (const auto &c : l) ASSERT_TRUE(c.index >= 0 && c.index < sw) << sw << " -> " << dw;
      }
  // The worked cases: 3 -> 2 with Mitchell reaches j = -4 and 6; 2 -> 3 with Lanczos-3, j = -3.
  Image a(3, 1, 50), b(2, 1);
  auto s = a.map(), d = b.map();
  EXPECT_EQ(bitwrap_interp(&s, &d, bitwrap_mitchell_filter, 0), 0);
  Image c(2, 1, 50), e(3, 1);
  s = c.map();
  d = e.map();
  EXPECT_EQ(bitwrap_interp(&s, &d, bitwrap_lanczos3_filter, 0), 0);
}

TEST(Bitwrap, OnePixelSourcesAndDestinations) {
  Image one(1, 1), big(4, 3);
  std::memcpy(one.at(0, 0), "\x11\x22\x33\x44", 4);
  auto s = one.map(), d = big.map();
  ASSERT_EQ(bitwrap_interp(&s, &d, bitwrap_mitchell_filter, 0), 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(std::memcmp(big.at(x, y), "\x11\x22\x33\x44", 4), 0);
  Image flat(9, 9, 90), dot(1, 1);
  s = flat.map();
  d = dot.map();
  ASSERT_EQ(bitwrap_interp(&s, &d, bitwrap_triangle_filter, 0), 0);
  EXPECT_NEAR(*dot.at(0, 0), 90, 1);
}

TEST(Bitwrap, RefusalsLeaveTheDestinationUntouched) {
  Image src(4, 4, 9), dst(2, 2, 77);
  struct Bad {
    const char *why;
    int src_bpp, dst_bpp, src_bits, dst_bits;
    bitwrap_filter_fn f;
  } bad[] = {{"3 bytes a pixel", 3, 3, 8, 8, bitwrap_box_filter},
             {"unequal bytes", 4, 3, 8, 8, bitwrap_box_filter},
             {"unequal bits", 4, 4, 8, 16, bitwrap_box_filter},
             {"no filter", 4, 4, 8, 8, nullptr}};
  for (const Bad &c : bad) {
    auto s = src.map(), d = dst.map();
    s.bytesperpixel = c.src_bpp;
    d.bytesperpixel = c.dst_bpp;
    s.bitspercomponent = c.src_bits;
    d.bitspercomponent = c.dst_bits;
    EXPECT_EQ(bitwrap_interp(&s, &d, c.f, 0), -1) << c.why;
    for (uint8_t b : dst.px) ASSERT_EQ(b, 77) << c.why;
  }
  auto s = src.map(), d = dst.map();
  s.width = 0;
  EXPECT_EQ(bitwrap_interp(&s, &d, bitwrap_box_filter, 0), -1);
  s = src.map();
  EXPECT_EQ(bitwrap_interp(&s, &d, [](double) { return 1.0; }, -1), -1);  // a support of the caller's below 0
}

TEST(Bitwrap, RoundingOfSums) {
  EXPECT_EQ(media::bitwrap_round(-3.2), 0);
  EXPECT_EQ(media::bitwrap_round(255.4), 255);
  EXPECT_EQ(media::bitwrap_round(127.5), 128);
  EXPECT_EQ(media::bitwrap_round(127.49), 127);
}

TEST(Bitwrap, BuiltInFiltersUseTheirOwnSupport) {
  Image src(13, 7);
  for (size_t i = 0; i < src.px.size(); ++i) src.px[i] = uint8_t(i * 37);
  Image a(5, 4), b(5, 4);
  auto s = src.map(), da = a.map(), db = b.map();
  ASSERT_EQ(bitwrap_interp(&s, &da, bitwrap_lanczos3_filter, 0), 0);
  ASSERT_EQ(bitwrap_interp(&s, &db, bitwrap_lanczos3_filter, 0.5), 0);
  EXPECT_EQ(a.px, b.px);
  // The same filter as the caller's own, with its support, gives the same pixels.
  Image c(5, 4);
  auto dc = c.map();
  ASSERT_EQ(bitwrap_interp(&s, &dc, [](double t) { return bitwrap_lanczos3_filter(t); }, 3), 0);
  EXPECT_EQ(a.px, c.px);
}

TEST(Bitwrap, BottomUpRowsAndRowPadding) {
  // The same picture stored top-down and bottom-up rescales to the same pixels.
  Image src(6, 5);
  for (size_t i = 0; i < src.px.size(); ++i) src.px[i] = uint8_t(i * 13);
  Image top(4, 3), flipped(4, 3);
  auto s = src.map(), d = top.map();
  ASSERT_EQ(bitwrap_interp(&s, &d, bitwrap_bspline_filter, 0), 0);
  auto f = flipped.map();
  f.base = flipped.px.data() + size_t(2) * 16;
  f.rowbytes = -16;
  ASSERT_EQ(bitwrap_interp(&s, &f, bitwrap_bspline_filter, 0), 0);
  for (int y = 0; y < 3; ++y) EXPECT_EQ(std::memcmp(top.at(0, y), flipped.at(0, 2 - y), 16), 0);
}

}  // namespace

namespace {

// Box images rescale on worker threads while others do too: the filter tables are built once,
// by whichever call comes first, and each call works only on its own memory.
KEL_THREAD_TEST(BitwrapThreads, ConcurrentRescalesGiveTheSamePixels) {
  Image src(37, 23);
  for (size_t i = 0; i < src.px.size(); ++i) src.px[i] = uint8_t(i * 31 + 7);
  Image want(11, 9);
  auto s = src.map(), w = want.map();
  ASSERT_EQ(bitwrap_interp(&s, &w, bitwrap_lanczos3_filter, 0), 0);
  std::vector<Image> outs(4, Image(11, 9));
  std::vector<std::thread> threads;
  for (auto &o : outs)
    threads.emplace_back([&src, &o] {
      auto s2 = src.map(), d = o.map();
      for (int k = 0; k < 20; ++k) bitwrap_interp(&s2, &d, bitwrap_lanczos3_filter, 0);
    });
  for (auto &t : threads) t.join();
  for (auto &o : outs) EXPECT_EQ(o.px, want.px);
}

}  // namespace

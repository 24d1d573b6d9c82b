// The bitmap helpers: geometry, pixels, fills, channels, copying and blending, flips and
// transposing, on plain bitmaps (no GL behind them).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "media/media_internal_gl.h"

namespace {

// Lets a bitmap be released even when a failed ASSERT leaves the test early. A unique_ptr doesn't
// call its deleter for null, so a refused size is harmless here.
struct DibDeleter {
  void operator()(t_sketch_dib *d) const { sketch_dib_free(d); }
};
using Dib = std::unique_ptr<t_sketch_dib, DibDeleter>;
// The caller owns the result. It is null when sketch_dib_new refuses the size, and the pixel
// helpers below don't check for that.
Dib dib(int w, int h) { return Dib(sketch_dib_new(w, h)); }

// Pixel (x, y) from the top, as a word 0xAARRGGBB.
uint32_t &word(t_sketch_dib *d, int x, int y) {
  // Rows lie bottom first in memory, so y counted from the top becomes row height - 1 - y: in a 4
  // by 3 bitmap (0, 0) sits at byte 2 x 16 = 32. The reference serves for reading and writing.
  // Nothing checks the range, so x and y must lie inside the bitmap.
  return *(uint32_t *)(d->bits + size_t(d->height - 1 - y) * d->rowbytes + 4 * size_t(x));
}
uint8_t red(t_sketch_dib *d, int x, int y) { return (word(d, x, y) >> 16) & 0xFF; }

TEST(SketchDib, GeometryAndNullBitmaps) {
  Dib d = dib(20, 10);
  EXPECT_EQ(sketch_dib_width(d.get()), 20);
  EXPECT_EQ(sketch_dib_height(d.get()), 10);
  // One row is 20 pixels x 4 bytes = 80. The step is negative because the next row down the
  // picture lies lower in memory, which is also why the top row starts at 9 x 80.
  EXPECT_EQ(sketch_dib_rowstep(d.get()), -80);
  EXPECT_EQ(sketch_dib_toprow(d.get()), d->bits + 9 * 80);
  EXPECT_EQ(sketch_dib_width(nullptr), -1);
  EXPECT_EQ(sketch_dib_rowstep(nullptr), -1);
  EXPECT_EQ(sketch_dib_toprow(nullptr), nullptr);
  EXPECT_EQ(sketch_dib_new(0, 5), nullptr);
  // 100000 x 100000 x 4 bytes is 4 x 10^10, more than 32 bits can hold, so a size computed in int
  // would overflow instead of being refused.
  EXPECT_EQ(sketch_dib_new(100000, 100000), nullptr);
  float c[4];
  EXPECT_EQ(sketch_dib_getpixel(nullptr, 0, 0, c), -1);
  EXPECT_EQ(sketch_dib_flip(nullptr, 1, 1), -1);
  // Channels run from 0 to 3; 4 and -1 are the nearest values outside.
  EXPECT_EQ(sketch_dib_adjustchannel(d.get(), 4, 1, 0), -1);
  EXPECT_EQ(sketch_dib_fillchannel(d.get(), -1, 0), -1);
}

TEST(SketchDib, ChannelNames) {
  // The index is the byte's place within a pixel in memory (blue, green, red, alpha), not the
  // red-first order of the float colours.
  EXPECT_EQ(sketch_channel_index(gensym("red")), 2);
  EXPECT_EQ(sketch_channel_index(gensym("green")), 1);
  EXPECT_EQ(sketch_channel_index(gensym("blue")), 0);
  EXPECT_EQ(sketch_channel_index(gensym("alpha")), 3);
  EXPECT_EQ(sketch_channel_index(gensym("cyan")), -1);
}

TEST(SketchDib, GetAndSetPixel) {
  Dib d = dib(4, 3);
  word(d.get(), 0, 0) = 0x80FF4020;
  // (0, 0) is the first pixel of the last row in memory.
  EXPECT_EQ(*(uint32_t *)(d->bits + 2 * 16), 0x80FF4020u);
  float c[4];
  // The floats come out as red, green, blue, alpha, each byte divided by 255.
  ASSERT_EQ(sketch_dib_getpixel(d.get(), 0, 0, c), 0);
  EXPECT_FLOAT_EQ(c[0], 1);
  EXPECT_FLOAT_EQ(c[1], 0x40 / 255.f);
  EXPECT_FLOAT_EQ(c[2], 0x20 / 255.f);
  EXPECT_FLOAT_EQ(c[3], 0x80 / 255.f);
  // Coordinates start at 0, so x = 4 is the first column past a width of 4.
  EXPECT_EQ(sketch_dib_getpixel(d.get(), 4, 0, c), -1);
  EXPECT_EQ(sketch_dib_getpixel(d.get(), 0, -1, c), -1);
  // Out-of-range parts are held to 0..1 before scaling: 1.5 gives 255 and -1 gives 0. 0.5 x 255 =
  // 127.5 is cut to 127, not rounded.
  const float colour[4] = {1.5f, 0.5f, -1, 1};
  ASSERT_EQ(sketch_dib_setpixel(d.get(), 1, 2, colour), 0);
  // Read byte by byte, the pixel is blue, green, red, alpha, so p[0] is the -1 and p[2] the 1.5.
  // This order relies on a little-endian machine.
  const uint8_t *p = (const uint8_t *)&word(d.get(), 1, 2);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 127);
  EXPECT_EQ(p[2], 255);
  EXPECT_EQ(p[3], 255);
}

TEST(SketchDib, FillsAndChannels) {
  Dib d = dib(5, 4);
  // The arguments go red, green, blue, alpha, while the word has alpha on top: 1, 2, 3, 4 reads
  // back as 04 01 02 03.
  sketch_dib_fill(d.get(), 1, 2, 3, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) ASSERT_EQ(word(d.get(), x, y), 0x04010203u);
  // The alpha of 2 is held to 255, and the blue of 0.5 becomes 0x7F, cut as in setpixel.
  const float c[4] = {1, 0, 0.5f, 2};
  sketch_dib_clear(c, d.get());
  EXPECT_EQ(word(d.get(), 2, 2), 0xFFFF007Fu);
  sketch_dib_fillchannel(d.get(), 1, 9);
  EXPECT_EQ(word(d.get(), 4, 3), 0xFFFF097Fu);
  sketch_dib_fill(d.get(), 100, 200, 0, 0);
  // The byte is multiplied by the scale: 100 x 2 = 200. The second pass would give 400 and stops
  // at 255 instead of wrapping to 144.
  sketch_dib_adjustchannel(d.get(), 2, 2, 0);
  EXPECT_EQ(red(d.get(), 0, 0), 200);
  sketch_dib_adjustchannel(d.get(), 2, 2, 0);
  EXPECT_EQ(red(d.get(), 0, 0), 255);
  sketch_dib_fill(d.get(), 100, 10, 0, 0);
  // The offset is a fraction of the full range: 100 - 0.1 x 255 = 74.5, stored as 75. Green starts
  // at 10, so the same offset would take it below zero and it stops at 0.
  sketch_dib_adjustchannel(d.get(), 2, 1, -0.1f);
  EXPECT_EQ(red(d.get(), 0, 0), 75);
  sketch_dib_adjustchannel(d.get(), 1, 1, -0.1f);
  EXPECT_EQ((word(d.get(), 0, 0) >> 8) & 0xFF, 0u);
  // A scale far outside any sense neither wraps nor overflows: it saturates.
  sketch_dib_fill(d.get(), 100, 0, 0, 0);
  // Converting a float this large to an integer is undefined in C++, so the limit has to be
  // applied while the value is still a float.
  sketch_dib_adjustchannel(d.get(), 2, 1e30f, 0);
  EXPECT_EQ(red(d.get(), 0, 0), 255);
  sketch_dib_adjustchannel(d.get(), 2, -1e30f, 0);
  EXPECT_EQ(red(d.get(), 0, 0), 0);
}

TEST(SketchDib, Flips) {
  Dib d = dib(3, 2);
  // The value tells where a pixel came from: 12 is row 1, column 2.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) word(d.get(), x, y) = uint32_t(10 * y + x);
  sketch_dib_flip(d.get(), 1, 0);
  EXPECT_EQ(word(d.get(), 0, 0), 2u);
  EXPECT_EQ(word(d.get(), 1, 0), 1u);
  EXPECT_EQ(word(d.get(), 2, 0), 0u);
  // This works on the bitmap already mirrored left to right, so the top row now reads 12, 11, 10.
  sketch_dib_flip(d.get(), 0, 1);
  EXPECT_EQ(word(d.get(), 0, 0), 12u);
  EXPECT_EQ(word(d.get(), 0, 1), 2u);
}

TEST(SketchDib, Transpose) {
  // The target has the source's width and height exchanged. Unequal sides make a mix-up of the two
  // visible.
  Dib s = dib(10, 3), t = dib(3, 10);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 10; ++x) word(s.get(), x, y) = uint32_t(100 * y + x);
  ASSERT_EQ(sketch_dib_transpose(s.get(), t.get()), 0);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 3; ++x) ASSERT_EQ(word(t.get(), x, y), word(s.get(), y, x));
}

TEST(SketchDib, CopyWithNegativeOffsetClips) {
  Dib s = dib(20, 20), d = dib(20, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) word(s.get(), x, y) = uint32_t(x + 1);
  // Zero sizes stand for the whole bitmap. An offset of -5 cuts off the source's first five
  // columns, so target column 0 shows source column 5, whose value is 6. Fifteen columns remain,
  // and the last five keep the zeros of a new bitmap.
  ASSERT_EQ(sketch_dib_copy(s.get(), d.get(), 0, -5, 0, 0, 0, 0, 0, 0, 0, 1), 0);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 15; ++x) ASSERT_EQ(word(d.get(), x, y), uint32_t(x + 6));
    for (int x = 15; x < 20; ++x) ASSERT_EQ(word(d.get(), x, y), 0u);
  }
}

// Clipping can leave nothing (an offset past the whole copy); no pixel may be touched then.
TEST(SketchDib, CopyClippedToNothingTouchesNothing) {
  Dib s = dib(20, 20), d = dib(20, 20);
  sketch_dib_fill(s.get(), 255, 255, 255, 255);
  // In order: shifted out to the left, shifted out at the top, a 3-wide piece moved 5 to the left,
  // a target starting at the right edge, and a source starting at the right edge. Each still
  // counts as success and returns 0.
  const struct {
    int dx, dy, dw, dh, sx, sy, w, h;
  } cases[] = {{-30, 0, 20, 20, 0, 0, 20, 20}, {0, -25, 0, 0, 0, 0, 0, 0}, {-5, 0, 0, 0, 0, 0, 3, 0},
               {20, 0, 0, 0, 0, 0, 0, 0},      {0, 0, 0, 0, 20, 0, 0, 0}};
  for (const auto &c : cases) {
    EXPECT_EQ(sketch_dib_copy(s.get(), d.get(), 0, c.dx, c.dy, c.dw, c.dh, c.sx, c.sy, c.w, c.h, 1), 0);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) ASSERT_EQ(word(d.get(), x, y), 0u) << c.dx << " " << c.dy;
  }
}

TEST(SketchDib, BlendRules) {
  Dib s = dib(1, 1), d = dib(1, 1);
  word(s.get(), 0, 0) = 0xFF102030;
  word(d.get(), 0, 0) = 0x40A0B0C0;
  // Mode 4 mixes by the source's alpha. A full 0xFF has to replace the colour without rounding
  // loss, so it can't go through the plain >> 8 mix, which would turn 255 into 254.
  sketch_dib_copy(s.get(), d.get(), 4, 0, 0, 0, 0, 0, 0, 0, 0, 1);
  EXPECT_EQ(word(d.get(), 0, 0), 0x40102030u);  // replaced exactly; destination alpha kept
  word(s.get(), 0, 0) = 0x80FF0000;
  word(d.get(), 0, 0) = 0x00000000;
  sketch_dib_copy(s.get(), d.get(), 4, 0, 0, 0, 0, 0, 0, 0, 0, 1);
  EXPECT_EQ(red(d.get(), 0, 0), 127);  // Y = 128: an even mix, (255 x 128) >> 8
  word(s.get(), 0, 0) = 0x11223344;
  // Mode 8 takes the colour from the source but writes the given alpha: 0.5 x 255 is cut to 0x7F,
  // and the source's own 0x11 is dropped.
  sketch_dib_copy(s.get(), d.get(), 8, 0, 0, 0, 0, 0, 0, 0, 0, 0.5f);
  EXPECT_EQ(word(d.get(), 0, 0), 0x7F223344u);
}

TEST(SketchDib, HalvingAndDoubling) {
  Dib big = dib(2, 2), small = dib(1, 1);
  // The mean is 101 / 4 = 25.25, stored as 25.
  const uint8_t reds[4] = {10, 20, 30, 41};
  for (int i = 0; i < 4; ++i) word(big.get(), i % 2, i / 2) = 0xFF000000u | uint32_t(reds[i]) << 16;
  sketch_dib_copy(big.get(), small.get(), 1, 0, 0, 0, 0, 0, 0, 0, 0, 1);
  EXPECT_EQ(red(small.get(), 0, 0), 25);
  Dib out = dib(4, 4);
  Dib src = dib(2, 2);
  for (int i = 0; i < 4; ++i) word(src.get(), i % 2, i / 2) = uint32_t(i + 1);
  // Mode 2 spreads each source pixel over a 2 by 2 square: target (3, 2) comes from source (1, 1),
  // whose value is 4.
  sketch_dib_copy(src.get(), out.get(), 2, 0, 0, 0, 0, 0, 0, 0, 0, 1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) ASSERT_EQ(word(out.get(), x, y), uint32_t((y / 2) * 2 + x / 2 + 1));
}

TEST(SketchDib, CopyChannel) {
  Dib s = dib(3, 3), d = dib(2, 4);
  sketch_dib_fill(s.get(), 0, 0, 200, 0);
  sketch_dib_fill(d.get(), 0, 0, 0, 0);
  // The target channel comes before the source channel: this copies blue (0) into red (2). The
  // common area of 3 by 3 and 2 by 4 is 2 by 3, which leaves the target's row 3 alone.
  sketch_dib_copychannel(s.get(), d.get(), 0, 2, 0, 1);
  EXPECT_EQ(red(d.get(), 1, 2), 200);
  EXPECT_EQ(red(d.get(), 1, 3), 0);  // outside the common area
  // 0x10 inverts the value on its way: 255 - 200 = 55.
  sketch_dib_copychannel(s.get(), d.get(), 0x10, 2, 0, 1);
  EXPECT_EQ(red(d.get(), 0, 0), 55);
  EXPECT_EQ(sketch_dib_copychannel(s.get(), d.get(), 0, 4, 0, 1), -1);
  // An alpha outside 0..1 is held to it.
  sketch_dib_fill(d.get(), 0, 0, 0, 0);
  // Mode 4 mixes by the alpha given. Held to 1, the 7 gives a plain copy of 200.
  sketch_dib_copychannel(s.get(), d.get(), 4, 2, 0, 7);
  EXPECT_EQ(red(d.get(), 0, 0), 200);
}

}  // namespace

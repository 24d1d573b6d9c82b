// CopyBits (scaling, modes, masks, one-bit sources, colourising), ScrollRect and offscreen
// worlds.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "canvas.h"
#include "toolbox/files.h"
#include "platform/toolbox/png_write.h"
#include "param_name.h"

namespace {

// A source world with a black top-left quarter and a red bottom-right pixel.
struct Source {
  Canvas c{4, 4};
  Source() {
    Rect q = R(0, 0, 2, 2);
    PaintRect(&q);
    RGBColor red{0xFFFF, 0, 0};
    SetCPixel(3, 3, &red);
  }
};

TEST(CopyBits, SameSizeCopiesEveryPixel) {
  Source s;
  Canvas d(8, 8);
  Rect sr = R(0, 0, 4, 4), dr = R(2, 2, 6, 6);
  CopyBits(s.c.bits(), d.bits(), &sr, &dr, srcCopy, nullptr);
  EXPECT_EQ(QDError(), noErr);
  EXPECT_TRUE(d.black(2, 2));
  EXPECT_TRUE(d.black(3, 3));
  EXPECT_TRUE(d.white(4, 2));
  EXPECT_EQ(d.rgb(5, 5), 0xFF0000u);
  EXPECT_TRUE(d.white(6, 6));
  EXPECT_EQ(d.count(0x000000), 4);
}

TEST(CopyBits, ScalingUpRepeatsAndDownSamples) {
  Source s;
  Canvas d(8, 8);
  Rect sr = R(0, 0, 4, 4), big = R(0, 0, 8, 8);
  CopyBits(s.c.bits(), d.bits(), &sr, &big, srcCopy, nullptr);
  EXPECT_EQ(d.count(0x000000), 16);
  EXPECT_EQ(d.count(0xFF0000), 4);
  EXPECT_EQ(d.rgb(7, 7), 0xFF0000u);
  EXPECT_EQ(d.rgb(6, 6), 0xFF0000u);
  Canvas small(2, 2);
  Rect two = R(0, 0, 2, 2);
  CopyBits(s.c.bits(), small.bits(), &sr, &two, srcCopy, nullptr);
  EXPECT_TRUE(small.black(0, 0));
  EXPECT_TRUE(small.white(1, 0));
}

TEST(CopyBits, DestinationClipAndMaskLimitTheCopy) {
  Source s;
  Canvas d(4, 4);
  Rect sr = R(0, 0, 4, 4);
  Rect clip = R(0, 0, 1, 4);
  ClipRect(&clip);  // the destination is the current port: its clip applies
  CopyBits(s.c.bits(), d.bits(), &sr, &sr, srcCopy, nullptr);
  EXPECT_EQ(d.count(0x000000), 2) << d.art();
  Rect wide = R(-100, -100, 100, 100);
  ClipRect(&wide);
  RgnHandle mask = NewRgn();
  MacSetRectRgn(mask, 1, 1, 4, 4);
  Rect all = R(0, 0, 4, 4);
  EraseRect(&all);
  CopyBits(s.c.bits(), d.bits(), &sr, &sr, srcCopy, mask);
  EXPECT_EQ(d.count(0x000000), 1);
  EXPECT_TRUE(d.black(1, 1));
  DisposeRgn(mask);
}

TEST(CopyBits, OneBitSourceTakesForegroundAndBackground) {
  // A 9 x 2 one-bit image: a diagonal of set bits.
  uint8_t bits[2][2] = {{0x80, 0x00}, {0x40, 0x00}};
  BitMap bm{reinterpret_cast<Ptr>(bits), 2, R(0, 0, 9, 2)};
  Canvas d(9, 2);
  RGBColor blue{0, 0, 0xFFFF}, yellow{0xFFFF, 0xFFFF, 0};
  RGBForeColor(&blue);
  RGBBackColor(&yellow);
  Rect r = R(0, 0, 9, 2);
  CopyBits(&bm, d.bits(), &r, &r, srcCopy, nullptr);
  EXPECT_EQ(d.rgb(0, 0), 0x0000FFu);
  EXPECT_EQ(d.rgb(1, 1), 0x0000FFu);
  EXPECT_EQ(d.rgb(1, 0), 0xFFFF00u);
  // srcOr leaves the destination where the bits are clear.
  RGBColor black{0, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF};
  RGBBackColor(&white);
  EraseRect(&r);
  RGBForeColor(&black);
  CopyBits(&bm, d.bits(), &r, &r, srcOr, nullptr);
  EXPECT_TRUE(d.black(0, 0));
  EXPECT_TRUE(d.white(1, 0));
  EXPECT_EQ(d.count(0x000000), 2);
}

struct ColorModeCase {
  int16_t mode;
  uint32_t over_white, over_black;  // result of copying a black source pixel and a white one
};

class CopyModeTest : public testing::TestWithParam<ColorModeCase> {};

TEST_P(CopyModeTest, BooleanModesOnColourSources) {
  // Source: column 0 black, column 1 white. Destination row 0 white, row 1 black.
  Canvas s(2, 2);
  Rect col = R(0, 0, 1, 2);
  PaintRect(&col);
  Canvas d(2, 2);
  Rect row1 = R(0, 1, 2, 2);
  PaintRect(&row1);
  Rect all = R(0, 0, 2, 2);
  CopyBits(s.bits(), d.bits(), &all, &all, GetParam().mode, nullptr);
  uint32_t got = (d.rgb(0, 0) == 0 ? 0 : 1) << 3 | (d.rgb(1, 0) == 0 ? 0 : 1) << 2 | (d.rgb(0, 1) == 0 ? 0 : 1) << 1 |
                 (d.rgb(1, 1) == 0 ? 0 : 1);
  // Bits: black source over white, white source over white, black over black, white over black.
  EXPECT_EQ(got, GetParam().over_white << 2 | GetParam().over_black) << "mode " << GetParam().mode << d.art();
}

// over_white packs (black src, white src) over a white destination, 1 = white result;
// over_black the same over a black destination.
INSTANTIATE_TEST_SUITE_P(Modes, CopyModeTest,
                         testing::Values(ColorModeCase{srcCopy, 0b01, 0b01}, ColorModeCase{srcOr, 0b01, 0b00},
                                         ColorModeCase{srcXor, 0b01, 0b10}, ColorModeCase{srcBic, 0b11, 0b10},
                                         ColorModeCase{notSrcCopy, 0b10, 0b10}, ColorModeCase{transparent, 0b01, 0b00}),
                         [](const testing::TestParamInfo<ColorModeCase> &i) -> std::string {
                           switch (i.param.mode) {
                             case srcCopy: return "srcCopy";
                             case srcOr: return "srcOr";
                             case srcXor: return "srcXor";
                             case srcBic: return "srcBic";
                             case notSrcCopy: return "notSrcCopy";
                             case transparent: return "transparent";
                           }
                           return "Mode" + std::to_string(i.param.mode);
                         });

TEST(CopyBits, ColourisesWithNonBlackForeground) {
  Source s;
  Canvas d(4, 4);
  RGBColor green{0, 0xFFFF, 0};
  RGBForeColor(&green);
  Rect sr = R(0, 0, 4, 4);
  CopyBits(s.c.bits(), d.bits(), &sr, &sr, srcCopy, nullptr);
  EXPECT_EQ(d.rgb(0, 0), 0x00FF00u);
  EXPECT_TRUE(d.white(3, 0));
}

TEST(CopyBits, OverlappingCopyInsideOneWorld) {
  Canvas c(6, 1);
  RGBColor colors[3] = {{0xFFFF, 0, 0}, {0, 0xFFFF, 0}, {0, 0, 0xFFFF}};
  for (int i = 0; i < 3; ++i) SetCPixel(int16_t(i), 0, &colors[i]);
  Rect sr = R(0, 0, 3, 1), dr = R(1, 0, 4, 1);
  CopyBits(c.bits(), c.bits(), &sr, &dr, srcCopy, nullptr);
  EXPECT_EQ(c.rgb(1, 0), 0xFF0000u);
  EXPECT_EQ(c.rgb(2, 0), 0x00FF00u);
  EXPECT_EQ(c.rgb(3, 0), 0x0000FFu);
}

TEST(CopyBits, BadArgumentsAreRefused) {
  Canvas d(4, 4);
  Rect r = R(0, 0, 4, 4);
  CopyBits(nullptr, d.bits(), &r, &r, srcCopy, nullptr);
  EXPECT_EQ(QDError(), paramErr);
  BitMap odd{nullptr, 2, R(0, 0, 4, 4)};
  CopyBits(&odd, d.bits(), &r, &r, srcCopy, nullptr);
  EXPECT_EQ(QDError(), paramErr);
  // A bitmap whose rows are too short for its bounds is refused, not read past.
  uint8_t bits[4] = {};
  BitMap narrow{reinterpret_cast<Ptr>(bits), 1, R(0, 0, 16, 4)};
  CopyBits(&narrow, d.bits(), &r, &r, srcCopy, nullptr);
  EXPECT_EQ(QDError(), paramErr);
  EXPECT_EQ(d.count(0xFFFFFF), 16);
}

TEST(CopyMask, OnlySetMaskBitsLetTheSourceThrough) {
  Canvas src(4, 1);
  RGBColor red{0xFFFF, 0, 0};
  RGBForeColor(&red);
  Rect all = R(0, 0, 4, 1);
  PaintRect(&all);
  uint8_t maskbits[2] = {0xA0, 0};  // columns 0 and 2
  BitMap mask{reinterpret_cast<Ptr>(maskbits), 2, R(0, 0, 4, 1)};
  Canvas dst(8, 2);
  Rect big = R(0, 0, 8, 2);
  CopyMask(src.bits(), &mask, dst.bits(), &all, &all, &big);
  EXPECT_EQ(dst.rgb(0, 0), 0xFF0000u);
  EXPECT_EQ(dst.rgb(1, 1), 0xFF0000u);
  EXPECT_TRUE(dst.white(2, 0));
  EXPECT_EQ(dst.rgb(4, 0), 0xFF0000u);
  EXPECT_TRUE(dst.white(7, 1));
  EXPECT_EQ(dst.count(0xFF0000), 8);
}

TEST(CopyMask, RectanglesAcrossTheWholePlaneScaleWithoutOverflow) {
  // Source and mask hold a few set bits far out; rectangles span all 16 bits, so the third
  // destination pixel samples column 10922 of both.
  uint8_t srcbits[2] = {0xFF, 0xFF}, maskbits[2] = {0xFF, 0xFF};
  BitMap src{reinterpret_cast<Ptr>(srcbits), 2, R(10920, 0, 10936, 1)};
  BitMap mask{reinterpret_cast<Ptr>(maskbits), 2, R(10920, 0, 10936, 1)};
  Canvas dst(3, 1);
  Rect plane = R(-32768, 0, 32767, 1), to = R(0, 0, 3, 1);
  CopyMask(&src, &mask, dst.bits(), &plane, &plane, &to);
  EXPECT_TRUE(dst.white(0, 0));
  EXPECT_TRUE(dst.white(1, 0));
  EXPECT_TRUE(dst.black(2, 0)) << dst.art();
}

TEST(ScrollRect, MovesPixelsAndReportsTheExposedArea) {
  Canvas c(8, 4);
  Rect col = R(0, 0, 1, 4);
  PaintRect(&col);
  RgnHandle update = NewRgn();
  Rect all = R(0, 0, 8, 4);
  ScrollRect(&all, 3, 0, update);
  EXPECT_TRUE(c.black(3, 2));
  EXPECT_TRUE(c.white(0, 2));
  EXPECT_EQ(c.count(0x000000), 4);
  Rect b;
  GetRegionBounds(update, &b);
  EXPECT_EQ(b.left, 0);
  EXPECT_EQ(b.right, 3);
  EXPECT_EQ(b.top, 0);
  EXPECT_EQ(b.bottom, 4);
  ScrollRect(&all, 0, -10, update);  // scrolled past: everything exposed
  EXPECT_EQ(c.count(0xFFFFFF), 32);
  DisposeRgn(update);
}

TEST(GWorld, BoundsSetLocalCoordinates) {
  Canvas c(4, 4, 100, 50);
  ASSERT_EQ(c.error(), noErr);
  Rect r = R(100, 50, 101, 51);
  PaintRect(&r);
  const PixMap *pm = *GetGWorldPixMap(c.world());
  EXPECT_EQ(GetPixRowBytes(GetGWorldPixMap(c.world())), 16);
  EXPECT_EQ(pm->pixelSize, 32);
  EXPECT_TRUE(c.black(100, 50));
  EXPECT_EQ(c.count(0x000000), 1);
}

TEST(GWorld, RefusesBadSizesAndDepths) {
  GWorldPtr w = nullptr;
  Rect empty = R(0, 0, 0, 10), wide = R(0, 0, 5000, 10), ok = R(0, 0, 4, 4);
  EXPECT_EQ(NewGWorld(&w, 32, &empty, nullptr, nullptr, 0), paramErr);
  EXPECT_EQ(NewGWorld(&w, 3, &ok, nullptr, nullptr, 0), paramErr);
  EXPECT_EQ(w, nullptr);
  // Wider than the 14-bit rowBytes field: accepted, with its whole stride.
  ASSERT_EQ(NewGWorld(&w, 32, &wide, nullptr, nullptr, 0), noErr);
  EXPECT_EQ(GetPixRowBytes(GetGWorldPixMap(w)), 20000);
  DisposeGWorld(w);
  w = nullptr;
  // Depth 0 (the deepest device) and 8 give 32-bit worlds.
  for (int16_t depth : {0, 1, 8}) {
    ASSERT_EQ(NewGWorld(&w, depth, &ok, nullptr, nullptr, 0), noErr);
    EXPECT_EQ((*GetGWorldPixMap(w))->pixelSize, 32);
    DisposeGWorld(w);
  }
}

TEST(GWorld, UpdateResizesAndCanKeepThePicture) {
  Canvas c(4, 4);
  Rect q = R(0, 0, 2, 2);
  PaintRect(&q);
  GWorldPtr w = c.world();
  Rect same = R(10, 10, 14, 14);
  EXPECT_EQ(UpdateGWorld(&w, 32, &same, nullptr, nullptr, 0), 0u);
  Rect bigger = R(0, 0, 8, 6);
  EXPECT_EQ(UpdateGWorld(&w, 32, &bigger, nullptr, nullptr, clipPix), GWorldFlags(reallocPix));
  EXPECT_EQ(w, c.world());
  Rect b;
  GetPortBounds(w, &b);
  EXPECT_EQ(b.right, 8);
  EXPECT_EQ(b.bottom, 6);
  EXPECT_TRUE(c.black(1, 1));
  EXPECT_TRUE(c.white(7, 5));
  Rect bad = R(0, 0, 0, 0);
  EXPECT_EQ(UpdateGWorld(&w, 32, &bad, nullptr, nullptr, 0), GWorldFlags(gwFlagErr));
  EXPECT_TRUE(c.black(1, 1));
}

TEST(GWorld, StretchingTheTallestWorldKeepsItsPicture) {
  // A world as tall as coordinates go, its lower half black, stretched one row shorter.
  Canvas c(1, 2);
  GWorldPtr w = c.world();
  Rect tall = R(0, -32768, 1, 32767);
  ASSERT_EQ(UpdateGWorld(&w, 32, &tall, nullptr, nullptr, 0), GWorldFlags(reallocPix));
  EraseRect(&tall);
  Rect lower = R(0, 0, 1, 32767);
  PaintRect(&lower);
  Rect shorter = R(0, -32768, 1, 32766);
  EXPECT_EQ(UpdateGWorld(&w, 32, &shorter, nullptr, nullptr, stretchPix), GWorldFlags(reallocPix));
  EXPECT_TRUE(c.white(0, -32768));
  EXPECT_TRUE(c.white(0, -1));
  EXPECT_TRUE(c.black(0, 0));
  EXPECT_TRUE(c.black(0, 32765));
}

TEST(GWorld, SetGWorldSwitchesAndRestoresThePort) {
  CGrafPtr before;
  GDHandle dev;
  GetGWorld(&before, &dev);
  {
    Canvas c(2, 2);
    CGrafPtr now;
    GetGWorld(&now, nullptr);
    EXPECT_EQ(now, c.world());
    EXPECT_TRUE(IsValidPort(c.world()));
  }
  CGrafPtr after;
  GetGWorld(&after, nullptr);
  EXPECT_EQ(after, before);
  EXPECT_NE(GetMainDevice(), nullptr);
  EXPECT_EQ((*(*GetMainDevice())->gdPMap)->pixelSize, 32);
}

TEST(PngWrite, WritesAWorldAndRefusesBadTargets) {
  Canvas c(5, 3);
  std::string path = std::string(KEL_BINARY_DIR) + "/png_write_test.png";
  EXPECT_EQ(tb_port_write_png(c.world(), path.c_str()), noErr);
  FILE *f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  unsigned char head[24];
  ASSERT_EQ(std::fread(head, 1, 24, f), 24u);
  std::fclose(f);
  EXPECT_EQ(head[1], 'P');
  EXPECT_EQ(head[19], 5);  // IHDR width
  EXPECT_EQ(head[23], 3);  // IHDR height
  std::remove(path.c_str());
  EXPECT_EQ(tb_port_write_png(c.world(), "/nonexistent-folder/x.png"), ioErr);
  EXPECT_EQ(tb_port_write_png(nullptr, path.c_str()), paramErr);
}

}  // namespace

namespace {

// A world wider than the 14-bit rowBytes field keeps its whole stride: drawing, reading and
// copying far to the right land on the right pixels.
TEST(OffscreenWide, WorldsBeyond4095PixelsDrawAndCopyAtTheirRealStride) {
  Canvas wide(5000, 6);
  ASSERT_EQ(wide.error(), noErr);
  EXPECT_EQ(GetPixRowBytes(GetGWorldPixMap(wide.world())), 20000);
  Rect far = R(4990, 2, 4995, 4);
  PaintRect(&far);
  EXPECT_TRUE(wide.black(4990, 2));
  EXPECT_TRUE(wide.black(4994, 3));
  EXPECT_TRUE(wide.white(4995, 3));
  EXPECT_TRUE(wide.white(4990, 4));
  EXPECT_EQ(wide.count(0x000000), 10);

  Canvas copy(5000, 6);
  CopyBits(wide.bits(), copy.bits(), &far, &far, srcCopy, nullptr);
  EXPECT_EQ(copy.count(0x000000), 10);
  EXPECT_TRUE(copy.black(4994, 3));
}

// A pixel map made by a caller who never set the private stride is read by its 14-bit field.
TEST(OffscreenWide, CallerPixMapWithoutWholeStrideUsesTheField) {
  uint32_t pixels[4 * 3];
  for (uint32_t &p : pixels) p = 0;  // black (alpha 0, RGB 0)
  PixMap pm;
  std::memset(&pm, 0, sizeof pm);
  pm.baseAddr = reinterpret_cast<Ptr>(pixels);
  pm.rowBytes = int16_t(kPixMapFlag | 16);
  pm.qdRowBytes = 123456;  // stale: does not agree with the field
  pm.bounds = R(0, 0, 4, 3);
  pm.pixelSize = 32;
  Canvas dst(4, 3);
  Rect all = R(0, 0, 4, 3);
  CopyBits(reinterpret_cast<BitMap *>(&pm), dst.bits(), &all, &all, srcCopy, nullptr);
  EXPECT_EQ(dst.count(0x000000), 12);
}

}  // namespace

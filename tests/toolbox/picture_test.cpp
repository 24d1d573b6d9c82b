// Pictures: shapes, lines, text, clip, colours, bitmaps and pixel maps played into small
// worlds; scaling; the port's state kept; damaged pictures stopped without harm.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "canvas.h"
#include "toolbox/files.h"
#include "toolbox/memory.h"
#include "toolbox/pictures.h"
#include "toolbox/resources.h"

namespace {

// Writes a picture the way files hold it: big-endian, version 2 opcodes word-aligned.
class Pict {
 public:
  // The size word is written as 0 to hold its place until end() knows the length. With the frame
  // it makes 10 bytes, so the version 2 opcodes start on an even offset. Version 2 then has its
  // version opcode and a header opcode with 24 bytes of data; version 1 has just two bytes.
  Pict(Rect frame, bool v2) : v2_(v2) {
    w16(0);
    rect(frame);
    if (v2) {
      w16(0x0011), w16(0x02FF), w16(0x0C00);
      for (int i = 0; i < 12; ++i) w16(0);
    } else {
      b8(0x11), b8(0x01);
    }
  }
  // Alignment is settled here, before an opcode, and not after the data that made the length odd.
  // A comment of 3 bytes therefore gets its zero byte when the next op() is called, and callers
  // never pad by hand.
  Pict &op(uint16_t code) {
    if (v2_) {
      if (b_.size() & 1) b8(0);
      w16(code);
    } else {
      b8(uint8_t(code));
    }
    return *this;
  }
  Pict &b8(uint8_t v) {
    b_.push_back(v);
    return *this;
  }
  // The high byte goes first whatever the processor's order. Negative coordinates arrive as their
  // two's complement bits, so -32000 is written as 0x8300.
  Pict &w16(uint16_t v) { return b8(uint8_t(v >> 8)).b8(uint8_t(v)); }
  Pict &w32(uint32_t v) { return w16(uint16_t(v >> 16)).w16(uint16_t(v)); }
  Pict &rect(Rect r) { return w16(r.top).w16(r.left).w16(r.bottom).w16(r.right); }
  // The arguments are h then v, but a QuickDraw point is stored with v first.
  Pict &pt(int h, int v) { return w16(uint16_t(v)).w16(uint16_t(h)); }
  Pict &bytes(const std::vector<uint8_t> &v) {
    b_.insert(b_.end(), v.begin(), v.end());
    return *this;
  }
  // The end opcode is appended to the builder's own bytes, so this is called once, last. The size
  // word keeps only the low 16 bits of the length: a picture of 800052 bytes carries 13620. The
  // tests with very long pictures rely on play() passing the real length.
  std::vector<uint8_t> end() {
    op(0x00FF);
    std::vector<uint8_t> out = b_;
    out[0] = uint8_t(out.size() >> 8);
    out[1] = uint8_t(out.size());
    return out;
  }

 private:
  bool v2_;
  std::vector<uint8_t> b_;
};

// A picture handle as GetPicture gives it: header in the processor's order.
PicHandle to_handle(const std::vector<uint8_t> &bytes) {
  Handle h = nullptr;
  PtrToHand(bytes.data(), &h, Size(bytes.size()));
  ASI_ByteSwap(h, TB_FOURCC('P', 'I', 'C', 'T'), 1);
  return reinterpret_cast<PicHandle>(h);
}

// The bytes go in big-endian as built, without a handle or a swapped header, and the error comes
// back, which DrawPicture does not give.
OSErr play(const std::vector<uint8_t> &pic, Rect dst) { return tb_picture_play(pic.data(), Size(pic.size()), &dst); }

TEST(Picture, ShapesAndLinesInVersionTwo) {
  Canvas c(20, 20);
  Pict p(R(0, 0, 20, 20), true);
  p.op(0x0031).rect(R(1, 1, 5, 5));                  // PaintRect
  // The opcode has no data: it takes the rectangle of the PaintRect before it.
  p.op(0x0038);                                      // FrameSameRect
  p.op(0x0051).rect(R(10, 10, 18, 18));              // PaintOval
  p.op(0x0007).pt(1, 1).op(0x0020).pt(0, 19).pt(19, 19);  // PnSize, Line
  // The three bytes leave the length odd, so the InvertRect below is found only if the player
  // skips the padding byte as well.
  p.op(0x00A1).w16(100).w16(3).b8(1).b8(2).b8(3);      // a long comment, odd length
  // These pixels were painted black above, so inverting turns them white; that (2, 2) is white
  // shows the opcodes after the comment were still read in step.
  p.op(0x0033).rect(R(2, 2, 4, 4));                  // InvertRect
  EXPECT_EQ(play(p.end(), R(0, 0, 20, 20)), noErr);
  EXPECT_TRUE(c.black(1, 1));
  EXPECT_TRUE(c.white(2, 2)) << c.art();
  EXPECT_TRUE(c.black(14, 14));
  // The corner of the oval's bounding box lies outside its curve.
  EXPECT_TRUE(c.white(10, 10));
  EXPECT_TRUE(c.black(0, 19));
  EXPECT_TRUE(c.black(19, 19));
  EXPECT_TRUE(c.white(19, 18));
}

TEST(Picture, ScalesFromItsFrameToTheDestination) {
  Canvas c(20, 20);
  // The frame does not start at 0, so the player must subtract its corner before scaling. At 20 /
  // 10 = 2, the rectangle from 100 to 105 becomes 0 to 10, which is 10 x 10 = 100 pixels.
  Pict p(R(100, 100, 110, 110), false);
  p.op(0x31).rect(R(100, 100, 105, 105));
  EXPECT_EQ(play(p.end(), R(0, 0, 20, 20)), noErr);
  EXPECT_EQ(c.count(0x000000), 100) << c.art();
  EXPECT_TRUE(c.black(9, 9));
  EXPECT_TRUE(c.white(10, 10));
}

TEST(Picture, ColoursClipAndTheStateAfterPlaying) {
  Canvas c(10, 10);
  RGBColor blue{0, 0, 0xFFFF};
  RGBForeColor(&blue);
  // The pen and the blue colour differ from what the picture sets, so a player that left its own
  // state behind would be caught below.
  PenSize(3, 3);
  Pict p(R(0, 0, 10, 10), true);
  p.op(0x001A).w16(0xFFFF).w16(0).w16(0);             // RGBFgCol red
  // A region of 10 bytes is its size word and its bounding rectangle alone, with no scan lines
  // after them.
  p.op(0x0001).w16(10).rect(R(0, 0, 5, 10));          // Clip to the left half
  p.op(0x0007).pt(2, 2);
  p.op(0x0031).rect(R(0, 0, 10, 10));
  EXPECT_EQ(play(p.end(), R(0, 0, 10, 10)), noErr);
  EXPECT_EQ(c.rgb(2, 2), 0xFF0000u);
  EXPECT_TRUE(c.white(7, 2)) << c.art();
  RGBColor fg;
  GetForeColor(&fg);
  EXPECT_EQ(fg.blue, 0xFFFF);
  EXPECT_EQ(fg.red, 0);
  Point pen = c.world()->pnSize;
  EXPECT_EQ(pen.h, 3);
  // Painting everything tests the clip and the colour together: 100 blue pixels need both to be
  // the port's own again.
  Rect all = R(0, 0, 10, 10);
  PaintRect(&all);
  EXPECT_EQ(c.count(0x0000FF), 100) << "the port's clip is back";
}

TEST(Picture, TextOpcodesDrawAtTheirLocation) {
  Canvas c(60, 20);
  Pict p(R(0, 0, 60, 20), true);
  p.op(0x000D).w16(12);
  p.op(0x0028).pt(2, 14).b8(3).bytes({'K', 'e', 'l'});
  // This opcode holds only a distance to the right of the last text position: 2 + 30 = 32, which
  // is where the right-hand count starts.
  p.op(0x0029).b8(30).b8(1).bytes({'x'});
  EXPECT_EQ(play(p.end(), R(0, 0, 60, 20)), noErr);
  int left = 0, right = 0;
  for (int v = 0; v < 20; ++v) {
    for (int h = 0; h < 28; ++h) left += c.black(h, v);
    for (int h = 32; h < 60; ++h) right += c.black(h, v);
  }
  EXPECT_GT(left, 5) << c.art();
  EXPECT_GT(right, 2) << c.art();
}

TEST(Picture, OneBitBitsRectInVersionOne) {
  Canvas c(16, 4);
  Pict p(R(0, 0, 16, 2), false);
  // The top bit of the row bytes is clear, which makes this a bitmap and not a pixel map. The
  // three rectangles are the bounds, the source and the destination.
  p.op(0x90).w16(2).rect(R(0, 0, 16, 2)).rect(R(0, 0, 16, 2)).rect(R(0, 0, 16, 2)).w16(srcCopy);
  // The highest bit is the leftmost pixel. Row 0 sets pixels 0 to 3 and 12 to 15; row 1 sets only
  // pixel 15.
  p.bytes({0xF0, 0x0F, 0x00, 0x01});
  EXPECT_EQ(play(p.end(), R(0, 0, 16, 2)), noErr);
  EXPECT_TRUE(c.black(0, 0));
  EXPECT_TRUE(c.black(3, 0));
  EXPECT_TRUE(c.white(4, 0));
  EXPECT_TRUE(c.black(15, 0));
  EXPECT_TRUE(c.black(15, 1));
  EXPECT_TRUE(c.white(14, 1));
}

TEST(Picture, PackedIndexedPixMapWithColourTable) {
  Canvas c(10, 2);
  Pict p(R(0, 0, 10, 2), true);
  // The top bit of the row bytes marks a pixel map; the remaining 10 is the length of an unpacked
  // row, one byte for each pixel.
  p.op(0x0098).w16(0x8000 | 10).rect(R(0, 0, 10, 2));
  p.w16(0).w16(0).w32(0).w32(0x00480000).w32(0x00480000).w16(0).w16(8).w16(1).w16(8).w32(0).w32(0).w32(0);
  // The count is stored less one, so 1 stands for two entries. Each entry is its index followed by
  // red, green and blue of 16 bits.
  p.w32(0).w16(0).w16(1);                             // colour table of two entries
  p.w16(0).w16(0xFFFF).w16(0).w16(0);                 // 0: red
  p.w16(1).w16(0).w16(0).w16(0xFFFF);                 // 1: blue
  p.rect(R(0, 0, 10, 2)).rect(R(0, 0, 10, 2)).w16(srcCopy);
  // Row 0: five 0 then five 1 as two runs; row 1: ten literal bytes alternating.
  p.b8(4).b8(0xFC).b8(0).b8(0xFC).b8(1);
  // Each row starts with its packed length: here 11, for one flag and ten bytes. The flag 9 means
  // 9 + 1 literal bytes, while 0xFC in the row above repeats the next byte 257 - 252 = 5 times.
  p.b8(11).b8(9).bytes({0, 1, 0, 1, 0, 1, 0, 1, 0, 1});
  EXPECT_EQ(play(p.end(), R(0, 0, 10, 2)), noErr);
  EXPECT_EQ(c.rgb(0, 0), 0xFF0000u);
  EXPECT_EQ(c.rgb(4, 0), 0xFF0000u);
  EXPECT_EQ(c.rgb(5, 0), 0x0000FFu);
  EXPECT_EQ(c.rgb(0, 1), 0xFF0000u);
  EXPECT_EQ(c.rgb(1, 1), 0x0000FFu);
}

TEST(Picture, DirectPixMapInComponentPlanes) {
  Canvas c(8, 1);
  Pict p(R(0, 0, 8, 1), true);
  p.op(0x009A).w32(0xFF).w16(0x8000 | 32).rect(R(0, 0, 8, 1));
  // Packing type 4 stores each component as a plane of its own. With 3 components a row unpacks to
  // 3 x 8 = 24 bytes, although its row bytes are 32. Direct pixels have no colour table, so the
  // rectangles follow at once.
  p.w16(0).w16(4).w32(0).w32(0x00480000).w32(0x00480000).w16(16).w16(32).w16(3).w16(8).w32(0).w32(0).w32(0);
  p.rect(R(0, 0, 8, 1)).rect(R(0, 0, 8, 1)).w16(srcCopy);
  // Planes red, green, blue, each a run of 8: one packed row of 6 bytes.
  p.b8(6).b8(0xF9).b8(0x10).b8(0xF9).b8(0x80).b8(0xF9).b8(0xF0);
  EXPECT_EQ(play(p.end(), R(0, 0, 8, 1)), noErr);
  EXPECT_EQ(c.rgb(0, 0), 0x1080F0u);
  EXPECT_EQ(c.rgb(7, 0), 0x1080F0u);
}

TEST(Picture, DrawPictureUsesTheHandlesNativeHeader) {
  Canvas c(12, 12);
  Pict p(R(0, 0, 4, 4), true);
  p.op(0x0031).rect(R(0, 0, 2, 2));
  PicHandle pic = to_handle(p.end());
  EXPECT_EQ((*pic)->picFrame.right, 4);
  // The frame of 4 is drawn at 8, so the square of 2 becomes 4 x 4 = 16 pixels from the
  // destination's corner.
  Rect dst = R(4, 4, 12, 12);
  DrawPicture(pic, &dst);
  EXPECT_TRUE(c.black(4, 4));
  EXPECT_TRUE(c.black(7, 7));
  EXPECT_TRUE(c.white(8, 8));
  EXPECT_EQ(c.count(0x000000), 16);
  KillPicture(pic);
}

TEST(Picture, ProgramPicturesDrawTheirCells) {
  int16_t saved = CurResFile();
  tb_set_support_folder(KEL_BINARY_DIR "/support");
  int16_t ref = InitResources();
  ASSERT_NE(ref, 0);
  Canvas c(10, 11);
  PicHandle pic = GetPicture(8901);
  ASSERT_NE(pic, nullptr);
  Rect frame = (*pic)->picFrame;
  DrawPicture(pic, &frame);
  EXPECT_TRUE(c.black(5, 0)) << c.art();
  EXPECT_TRUE(c.white(0, 0));
  EXPECT_TRUE(c.black(9, 5));
  CloseResFile(ref);
  // The current resource file is shared by the whole process, so the one found at the start is put
  // back for later tests.
  if (saved) UseResFile(saved);
}

// Each of these stops with an error and draws nothing outside the world.
struct Damaged {
  const char *what;
  std::vector<uint8_t> bytes;
};

std::vector<Damaged> damaged_pictures() {
  std::vector<Damaged> v;
  // The size and a frame of 10 by 10 are good; the two last bytes stand where the version opcode
  // belongs.
  v.push_back({"no version", {0, 12, 0, 0, 0, 0, 0, 10, 0, 10, 0x22, 0x22}});
  v.push_back({"empty frame", Pict(R(0, 0, 0, 0), true).end()});
  {
    Pict p(R(0, 0, 10, 10), true);
    // Rows of 16383 bytes, 30000 of them, would come to about 491 MB, while the picture ends right
    // after this rectangle.
    p.op(0x0098).w16(0x8000 | 0x3FFF).rect(R(0, 0, 30000, 30000));
    v.push_back({"huge pixel map", p.end()});
  }
  {
    Pict p(R(0, 0, 10, 10), true);
    // A row of 64 one-bit pixels needs 8 bytes, not 1.
    p.op(0x0090).w16(1).rect(R(0, 0, 64, 2));
    v.push_back({"rows too short", p.end()});
  }
  {
    Pict p(R(0, 0, 10, 10), true);
    // The region's size promises 20 bytes of scan lines after its rectangle, but only 6 are there
    // before the end opcode, with no terminator for the region.
    p.op(0x0001).w16(30).rect(R(0, 0, 5, 5)).w16(1).w16(3).w16(0x7FFF);
    v.push_back({"region running off", p.end()});
  }
  {
    Pict p(R(0, 0, 10, 10), true);
    p.op(0x00A1).w16(0).w16(0xFFFF);
    v.push_back({"comment longer than the picture", p.end()});
  }
  {
    Pict p(R(0, 0, 10, 10), true);
    p.op(0x0070).w16(0xFFF0).rect(R(0, 0, 9, 9));
    v.push_back({"polygon longer than the picture", p.end()});
  }
  {
    // 100 pixels of 16 bits cannot come from rows of 2 bytes, whatever the packing says.
    Pict p(R(0, 0, 10, 10), true);
    p.op(0x009A).w32(0xFF).w16(0x8000 | 2).rect(R(0, 0, 100, 1));
    p.w16(0).w16(2).w32(0).w32(0x00480000).w32(0x00480000).w16(16).w16(16).w16(3).w16(5).w32(0).w32(0).w32(0);
    p.rect(R(0, 0, 100, 1)).rect(R(0, 0, 10, 1)).w16(srcCopy).w16(0x7C00);
    v.push_back({"direct 16-bit rows shorter than their pixels", p.end()});
  }
  {
    Pict p(R(0, 0, 10, 10), true);
    p.op(0x009A).w32(0xFF).w16(0x8000 | 32).rect(R(0, 0, 8, 1));
    // All but the component count is as in the direct pixel map that plays above, so the count
    // 0xFFFF alone must be what stops it.
    p.w16(0).w16(4).w32(0).w32(0x00480000).w32(0x00480000).w16(16).w16(32).w16(0xFFFF).w16(8).w32(0).w32(0).w32(0);
    p.rect(R(0, 0, 8, 1)).rect(R(0, 0, 8, 1)).w16(srcCopy);
    p.b8(6).b8(0xF9).b8(0x10).b8(0xF9).b8(0x80).b8(0xF9).b8(0xF0);
    v.push_back({"pixels of more than four components", p.end()});
  }
  return v;
}

TEST(Picture, DamagedPicturesStopWithAnError) {
  Canvas c(10, 10);
  for (const Damaged &d : damaged_pictures()) {
    EXPECT_NE(play(d.bytes, R(0, 0, 10, 10)), noErr) << d.what;
  }
  // A picture cut short anywhere never reads past its end (the sanitizers watch this).
  Pict p(R(0, 0, 10, 10), true);
  p.op(0x0031).rect(R(1, 1, 5, 5)).op(0x0028).pt(1, 8).b8(2).bytes({'o', 'k'});
  p.op(0x0098).w16(0x8000 | 10).rect(R(0, 0, 10, 2));
  std::vector<uint8_t> full = p.end();
  // The cuts begin at 10, with the size word and the frame whole, and none holds the full end
  // opcode, so each one has to answer an error.
  for (size_t n = 10; n < full.size(); ++n) {
    std::vector<uint8_t> cut(full.begin(), full.begin() + n);
    EXPECT_NE(play(cut, R(0, 0, 10, 10)), noErr) << n;
  }
  EXPECT_EQ(tb_picture_play(nullptr, 100, nullptr), paramErr);
  // There is no result to check: returning at all is the test.
  DrawPicture(nullptr, nullptr);
}

TEST(Picture, FarCoordinatesAndLargeScalesStayCheap) {
  Canvas c(16, 16);
  // A frame of one pixel played into 16 multiplies everything by 16: the pen of 30000 becomes
  // 480000 and the coordinate -32000 becomes -512000, far outside the 16 bits of a QuickDraw
  // coordinate.
  Pict p(R(0, 0, 1, 1), true);
  p.op(0x0007).pt(30000, 30000);                     // a pen far larger than any port
  p.op(0x0020).pt(-32000, -32000).pt(32000, 32000);
  p.op(0x0061).rect(R(-32000, -32000, 32000, 32000)).w16(0).w16(300);
  p.op(0x000D).w16(30000).op(0x0028).pt(0, 1).b8(1).bytes({'W'});
  EXPECT_EQ(play(p.end(), R(0, 0, 16, 16)), noErr);
  EXPECT_GT(c.count(0x000000), 0);
}

TEST(Picture, PicturesThatRepaintThePortWithoutEndStopWithAnError) {
  Canvas c(64, 64);
  // A few hundred coverings of the port play as usual.
  Pict fine(R(0, 0, 64, 64), true);
  fine.op(0x0031).rect(R(0, 0, 64, 64));
  // With the first paint this is 301 coverings of 4096 pixels, about 1.2 million, which must stay
  // under whatever limit stops the long pictures below.
  for (int i = 0; i < 300; ++i) fine.op(0x0039);  // paint the same rectangle again
  EXPECT_EQ(play(fine.end(), R(0, 0, 64, 64)), noErr);
  // Hundreds of thousands of them, of rectangles, lines and text alike, stop early.
  struct {
    const char *what;
    std::vector<uint8_t> pic;
  } cases[3];
  Pict rects(R(0, 0, 64, 64), true);
  rects.op(0x0031).rect(R(0, 0, 64, 64));
  // Each repaint costs two bytes of picture but 4096 pixels of work, about 1.6 thousand million in
  // all. Every opcode is well formed, so badFormat has to come from the amount drawn.
  for (int i = 0; i < 400000; ++i) rects.op(0x0039);
  cases[0] = {"rectangles", rects.end()};
  Pict lines(R(0, 0, 64, 64), true);
  for (int i = 0; i < 400000; ++i) lines.op(0x0020).pt(0, 0).pt(63, 63);
  cases[1] = {"lines", lines.end()};
  Pict text(R(0, 0, 64, 64), true);
  text.op(0x000D).w16(40);
  for (int i = 0; i < 100000; ++i) text.op(0x0028).pt(0, 60).b8(8).bytes({'W', 'W', 'W', 'W', 'W', 'W', 'W', 'W'});
  cases[2] = {"text", text.end()};
  for (auto &k : cases) EXPECT_EQ(play(k.pic, R(0, 0, 64, 64)), badFormat) << k.what;
}

TEST(Picture, OriginOpcodesAddUpWithoutOverflow) {
  Canvas c(8, 8);
  Pict p(R(0, 0, 8, 8), true);
  // Far more origin moves than 32 bits can sum, then as many back.
  for (int i = 0; i < 70000; ++i) p.op(0x000C).w16(32767).w16(32767);
  p.op(0x0031).rect(R(0, 0, 8, 8));  // lies far from the port now
  // The sum on the way out is 70000 x 32767 = 2293690000, above the largest signed 32-bit value of
  // 2147483647. A total held at that limit would not come back to 0, and the last rectangle would
  // miss its four pixels.
  for (int i = 0; i < 70000; ++i) p.op(0x000C).w16(uint16_t(-32767)).w16(uint16_t(-32767));
  p.op(0x0031).rect(R(2, 2, 4, 4));
  EXPECT_EQ(play(p.end(), R(0, 0, 8, 8)), noErr);
  EXPECT_EQ(c.count(0x000000), 4) << c.art();
  EXPECT_TRUE(c.black(2, 2));
}

// A bitmap picture as pasted from another program: header, then a 24-bit DIB.
PicHandle dib_picture(int width, int height, const std::vector<uint8_t> &bgr_rows, uint32_t compression = 0) {
  // Appends the low n bytes of x, lowest first, since a DIB is little-endian where the opcode
  // pictures are big-endian.
  auto le = [](std::vector<uint8_t> &v, uint32_t x, int n) {
    for (int i = 0; i < n; ++i) v.push_back(uint8_t(x >> (8 * i)));
  };
  std::vector<uint8_t> d;
  // The 40-byte header starts with its own size, the width, the height, one plane and 24 bits per
  // pixel.
  le(d, 40, 4), le(d, uint32_t(width), 4), le(d, uint32_t(height), 4), le(d, 1, 2), le(d, 24, 2);
  le(d, compression, 4), le(d, 0, 4), le(d, 2800, 4), le(d, 2800, 4), le(d, 0, 4), le(d, 0, 4);
  d.insert(d.end(), bgr_rows.begin(), bgr_rows.end());
  Handle h = NewHandle(Size(10 + d.size()));
  // A negative height means rows stored top first, so the frame takes its magnitude. The casts cut
  // absurd sizes to 16 bits, 100000 becoming -31072; only the DIB header keeps the real numbers.
  Picture header{uint16_t(10 + d.size()), Rect{0, 0, int16_t(height < 0 ? -height : height), int16_t(width)}};
  std::memcpy(*h, &header, 10);
  std::memcpy(*h + 10, d.data(), d.size());
  // The ten bytes in front look like those of any picture; this bit on the handle is the mark that
  // to_handle() does not set.
  HSetCBit(h);
  return reinterpret_cast<PicHandle>(h);
}

TEST(Picture, BitmapPicturesFromTheClipboardDrawTheirPixels) {
  // Bottom row first: blue green red | white black white; rows padded to 12 bytes.
  std::vector<uint8_t> rows = {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0,
                               0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0};
  PicHandle pic = dib_picture(3, 2, rows);
  EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(pic)), 74);
  Canvas c(6, 4);
  RGBColor red{0xFFFF, 0, 0};
  RGBForeColor(&red);  // not applied to the bitmap's own colours
  // Both sides double, so each bitmap pixel covers 2 x 2. The first stored row is the bottom one
  // and lands on rows 2 and 3, with its bytes in the order blue, green, red.
  Rect dst = R(0, 0, 6, 4);
  DrawPicture(pic, &dst);
  EXPECT_TRUE(c.white(0, 0));
  EXPECT_TRUE(c.black(2, 1));
  EXPECT_EQ(c.rgb(0, 2), 0x0000FFu);
  EXPECT_EQ(c.rgb(3, 3), 0x00FF00u);
  EXPECT_EQ(c.rgb(5, 3), 0xFF0000u);
  DisposeHandle(reinterpret_cast<Handle>(pic));
  // Damaged bitmaps draw nothing: too short, compressed, absurd sizes.
  Rect all = R(0, 0, 6, 4);
  // The canvas still shows the good bitmap. Once erased, 6 x 4 = 24 white pixels prove that none
  // of the damaged ones drew.
  EraseRect(&all);
  // The first lacks one byte of its 24; the last two claim sizes that those 24 bytes cannot fill.
  std::vector<PicHandle> bad = {dib_picture(3, 2, std::vector<uint8_t>(rows.begin(), rows.end() - 1)),
                                dib_picture(3, 2, rows, 1), dib_picture(100000, 2, rows), dib_picture(3, -2000000, rows)};
  for (PicHandle b : bad) {
    DrawPicture(b, &dst);
    DisposeHandle(reinterpret_cast<Handle>(b));
  }
  EXPECT_EQ(c.count(0xFFFFFF), 24);
}

}  // namespace

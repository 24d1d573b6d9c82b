// The patcher layer's drawing helpers: strings cut with the ellipsis, centring, pictures by
// id, one-bit cells, world copies, the hilite, rectangles and patterns.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../toolbox/canvas.h"
#include "kel/kel_draw.h"
#include "patcher/patcher_internal.h"
#include "platform/toolbox/resource_file.h"
#include "toolbox/fonts.h"
#include "toolbox/pictures.h"
#include "toolbox/resources.h"
#include "param_name.h"

namespace {

// The length goes in the first byte, so "mid" becomes 3, 'm', 'i', 'd'. One byte counts to 255 at
// most, so the text must be no longer than that.
std::string pstr(const std::string &s) { return std::string(1, char(s.size())) + s; }
// The pointer borrows the string's own buffer, so the string must outlive the call that uses it;
// callers keep it in a named variable.
const unsigned char *U(const std::string &s) { return reinterpret_cast<const unsigned char *>(s.data()); }

// Drawing text advances the pen, so after a MoveTo to 0 this is the width of what was drawn.
int pen_h() {
  Point p;
  GetPen(&p);
  return p.h;
}

// The program's resources for the tests that need pictures and patterns.
class DrawWithResources : public testing::Test {
 protected:
  // The current resource file is noted before InitResources, so that TearDown can make it current
  // again once this one is closed.
  void SetUp() override {
    saved_ = CurResFile();
    tb_set_support_folder(KEL_BINARY_DIR "/support");
    ref_ = InitResources();
    ASSERT_NE(ref_, 0);
  }
  void TearDown() override {
    CloseResFile(ref_);
    if (saved_) UseResFile(saved_);
  }
  int16_t saved_ = 0, ref_ = 0;
};

TEST(DrawString, LongStringsAreDrawnWhole) {
  Canvas c(8, 8);
  // 600 characters are more than a Pascal string's length byte can count, so a helper that went
  // through one would leave the pen short.
  std::string s(600, 'i');
  MoveTo(0, 5);
  drawstr(s.c_str());
  EXPECT_EQ(pen_h(), 600 * CharWidth('i'));
  drawstr(nullptr);
}

struct CutCase {
  const char *text;
  int width;
};

class EllipsisTest : public testing::TestWithParam<CutCase> {};

TEST_P(EllipsisTest, CutTextEndsInTheEllipsisWithinTheWidth) {
  Canvas c(8, 8);
  TextFont(geneva);
  TextSize(10);
  std::string p = pstr(GetParam().text);
  int full = StringWidth(U(p));
  MoveTo(0, 5);
  drawpstr_ellipsis(U(p), int16_t(GetParam().width));
  int used = pen_h();
  // Text that fits is drawn without an ellipsis, so the pen stops at its full width and there is
  // no cut to check.
  if (full <= GetParam().width) {
    EXPECT_EQ(used, full);
    return;
  }
  // The kept characters are as many as leave room for the ellipsis, which is always drawn.
  int ew = CharWidth(KEL_ELLIPSIS), kept = used - ew, n = 0, sum = 0;
  // The larger of the two is the limit because the ellipsis may itself be wider than the room
  // given, as with "x" in 1 pixel.
  EXPECT_LE(used, std::max(GetParam().width, ew));
  while (sum < kept) sum += CharWidth(GetParam().text[n++]);
  EXPECT_EQ(sum, kept);
  // One more character would have overrun the width, so the cut is not made too early.
  EXPECT_GT(sum + CharWidth(GetParam().text[n]) + ew, GetParam().width);
  MoveTo(0, 5);
  drawstr_ellipsis(GetParam().text, int16_t(GetParam().width));
  EXPECT_EQ(pen_h(), used) << "the C-string form cuts alike";
}

INSTANTIATE_TEST_SUITE_P(Widths, EllipsisTest,
                         testing::Values(CutCase{"short", 200}, CutCase{"a much longer title", 40},
                                         CutCase{"a much longer title", 25}, CutCase{"WWWWWWWW", 30},
                                         CutCase{"x", 1}, CutCase{"", 0}),
                         [](const testing::TestParamInfo<CutCase> &i) {
                           // The width is part of the name because one text appears twice, at 40
                           // and 25, and test names must be unique.
                           return param_name(i.param.text) + "_" + std::to_string(i.param.width);
                         });

TEST(DrawString, SmallEllipsisKeepsFourPixelsAndRestoresTheFont) {
  Canvas c(8, 8);
  TextFont(times);
  TextSize(14);
  TextFace(bold);
  std::string p = pstr("a long piece of text");
  MoveTo(0, 5);
  drawpstr_ellipsissmall(U(p), 50);
  GrafPtr port;
  GetPort(&port);
  EXPECT_EQ(port->txFont, times);
  EXPECT_EQ(port->txSize, 14);
  EXPECT_EQ(port->txFace, bold);
  int used = pen_h();
  TextFont(monaco);
  TextSize(9);
  TextFace(0);
  int ew = CharWidth(KEL_ELLIPSIS);
  // The kept characters may take at most 46 of the 50 pixels; the ellipsis is measured in Monaco 9
  // plain and subtracted first.
  EXPECT_LE(used - ew + 4, 50);
  EXPECT_GT(used, ew);
}

TEST(DrawString, CenteredInTheRectangle) {
  Canvas c(100, 40);
  std::string p = pstr("mid");
  Rect r = R(10, 0, 90, 40);
  drawstr_center(U(p), &r);
  Point pen;
  GetPen(&pen);
  int w = StringWidth(U(p));
  // The pen ends at the right of the text: half of the spare width, then the text's own.
  EXPECT_EQ(pen.h, 10 + (80 - w) / 2 + w);
  // With a 16 pixel line in 40, 12 are left below it, and the baseline is 4 higher still: 40 - 12
  // - 4 = 24.
  EXPECT_EQ(pen.v, 40 - (40 - 16) / 2 - 4);
}

TEST(DrawImage, HiliteInvertsOrDarkensWithAddMin) {
  Canvas c(4, 2);
  Rect left = R(0, 0, 2, 2), all = R(0, 0, 4, 2), black = R(3, 0, 4, 2);
  draw_hiliterect(&left, 0);
  EXPECT_TRUE(c.black(0, 0));
  // Inverting twice gives back the first pixels, so the same call also removes the hilite.
  draw_hiliterect(&left, 0);
  EXPECT_TRUE(c.white(0, 0));
  PaintRect(&black);
  // In this mode white turns grey while the black column stays black, where inverting would have
  // made it white.
  draw_hiliterect(&all, 1);
  EXPECT_EQ(c.rgb(0, 0), 0x808080u);
  EXPECT_TRUE(c.black(3, 1));
  RGBColor fg;
  GetForeColor(&fg);
  EXPECT_EQ(fg.red, 0) << "the pen colour is put back";
}

TEST(DrawImage, OneBitCellGoesInsideTheRectangle) {
  Canvas c(12, 12);
  // Nine rows of two bytes each, so byte 17 is the second byte of row 8 and its top bit is column
  // 8.
  unsigned char cell[18] = {};
  cell[0] = 0x80;   // row 0, column 0
  cell[17] = 0x80;  // row 8, column 8
  Rect r = R(1, 1, 12, 12);
  draw_copyoffscreen(&r, cell, srcCopy);
  // The cell starts one pixel inside the rectangle's corner at 1, so column 0 lands on 2 and
  // column 8 on 10.
  EXPECT_TRUE(c.black(2, 2)) << c.art();
  EXPECT_TRUE(c.black(10, 10));
  EXPECT_TRUE(c.white(1, 1));
  EXPECT_EQ(c.count(0x000000), 2);
}

TEST(DrawImage, RectangleTests) {
  Rect a = R(0, 0, 10, 10), b = R(2, -2, 11, 9), empty = R(5, 5, 5, 9);
  EXPECT_EQ(rect_isempty(&a), 0);
  EXPECT_EQ(rect_isempty(&empty), 1);
  // The edges differ by 2 at most, and the distance must be below the tolerance: 3 accepts them, 2
  // does not.
  EXPECT_EQ(rect_near(3, &a, &b), 1);
  EXPECT_EQ(rect_near(2, &a, &b), 0);
}

TEST_F(DrawWithResources, WorldFromPictureAndCopies) {
  GWorldPtr world;
  GWorldFromPict(&world, 8901);
  ASSERT_NE(world, nullptr);
  Rect b;
  GetPortBounds(world, &b);
  EXPECT_EQ(b.right, 10);
  EXPECT_EQ(b.bottom, 11);
  Canvas c(20, 20);
  // Both rectangles are 5 by 11, so nothing is scaled and the world's pixel (5, 0) lands on (1,
  // 3).
  Rect cellB = R(5, 0, 10, 11), dst = R(1, 3, 6, 14);
  CopyFromGWorld(world, nullptr, &cellB, &dst);
  EXPECT_TRUE(c.black(1, 3)) << c.art();
  EXPECT_TRUE(c.white(0, 3));
  Rect whole = R(10, 0, 20, 11);
  draw_copygworld(world, &whole, nullptr, srcCopy);
  EXPECT_TRUE(c.black(15, 0));
  DisposeGWorld(world);
  GWorldFromPict(&world, 31999);
  EXPECT_EQ(world, nullptr);
}

TEST_F(DrawWithResources, PictureByIdAtThePointLessTheInset) {
  Canvas c(20, 20);
  Rect all = R(0, 0, 20, 20);
  PaintRect(&all);
  // The corner is the point less the inset, 6 - 2 = 4, so the picture's column 5 is at 9.
  draw_pictureid(8901, 6, 6, 2, 1);
  EXPECT_TRUE(c.white(4, 4)) << "erased first" << c.art();
  EXPECT_TRUE(c.black(9, 4));
  EXPECT_TRUE(c.black(3, 3)) << "outside the picture";
  draw_pictureid(31999, 0, 0, 0, 1);
}

TEST_F(DrawWithResources, PicturesTooShortForTheirHeaderAreNone) {
  // A document's resource file holding pictures of fewer bytes than a picture's header.
  std::vector<tbx::ResourceItem> items;
  // This makes four pictures of 0, 3, 6 and 9 bytes, with ids 31990, 31993, 31996 and 31999.
  for (int16_t n = 0; n < 10; n += 3) items.push_back({TB_FOURCC('P', 'I', 'C', 'T'), int16_t(31990 + n), false, "", 0,
                                                       std::vector<uint8_t>(size_t(n), 0x7F)});
  std::vector<uint8_t> image;
  ASSERT_TRUE(tbx::resfile_build(items, &image));
  int16_t doc = tb_openresmemory(image.data(), Size(image.size()));
  ASSERT_GT(doc, 0);
  Canvas c(20, 20);
  for (const tbx::ResourceItem &it : items) {
    EXPECT_EQ(GetPicture(it.id), nullptr) << it.bytes.size();
    draw_pictureid(it.id, 0, 0, 0, 0);
    GWorldPtr world;
    GWorldFromPict(&world, it.id);
    EXPECT_EQ(world, nullptr);
  }
  // All 20 by 20 pixels are still white, so none of the pictures drew anything.
  EXPECT_EQ(c.count(0xFFFFFF), 400);
  CloseResFile(doc);
  UseResFile(ref_);
}

TEST_F(DrawWithResources, PatternsFromTheSystemList) {
  patterns_init();
  const t_drawpatterns *p = draw_patterns();
  // 0xAA sets every other pixel of the row, 0x88 one in four.
  EXPECT_EQ(p->grey.pat[0], 0xAA);
  EXPECT_EQ(p->second.pat[0], 0x88);
  EXPECT_EQ(p->black.pat[7], 0xFF);
}

}  // namespace

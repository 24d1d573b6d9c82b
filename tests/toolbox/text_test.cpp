// Text: widths, font metrics, drawing at the pen within the text's extent, text modes,
// font numbers and names.
#include <gtest/gtest.h>
#include "thread_test.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "canvas.h"
#include "toolbox/fonts.h"
#include "param_name.h"

namespace {

// Measures and draws text on small offscreen canvases and compares widths, font metrics and
// pixels, then checks the font cache, font names and the font map file. P supplies the
// length-prefixed strings that the Toolbox calls take, using one buffer per thread, so a returned
// pointer holds only until the next P call on that thread. Font, size, face and mode are set after
// the Canvas is made, and they apply to the measuring and drawing calls that follow.
const uint8_t *P(const char *s) {
  thread_local std::string buf;
  // The length has to fit in one byte, so s may be at most 255 characters. "Kel 42" becomes the
  // byte 6 and six characters; an empty string becomes the single byte 0.
  buf = std::string(1, char(std::strlen(s))) + s;
  return reinterpret_cast<const uint8_t *>(buf.data());
}

struct FontCase {
  int16_t font, size, face;
};

class TextMetricsTest : public testing::TestWithParam<FontCase> {};

TEST_P(TextMetricsTest, WidthsAddUpAndInkStaysInTheExtent) {
  const FontCase &f = GetParam();
  Canvas c(200, 60);
  TextFont(f.font);
  TextSize(f.size);
  TextFace(f.face);
  FontInfo fi;
  GetFontInfo(&fi);
  EXPECT_GT(fi.ascent, 0);
  EXPECT_GT(fi.descent, 0);
  EXPECT_GE(fi.leading, 0);
  EXPECT_GE(fi.widMax, CharWidth('W'));
  EXPECT_LE(fi.ascent + fi.descent, f.size * 2);
  EXPECT_EQ(StringWidth(P("")), 0);
  EXPECT_EQ(StringWidth(P("Kel 42")), CharWidth('K') + CharWidth('e') + CharWidth('l') + CharWidth(' ') +
                                          CharWidth('4') + CharWidth('2'));
  // TextWidth takes a first byte and a count: starting at 1 for 6 bytes skips the x and leaves
  // "Kel 42".
  EXPECT_EQ(TextWidth("xKel 42", 1, 6), StringWidth(P("Kel 42")));
  const int base = 40, left = 10;
  MoveTo(left, base);
  DrawString(P("Kel 42"));
  Point pen;
  GetPen(&pen);
  EXPECT_EQ(pen.h, left + StringWidth(P("Kel 42")));
  EXPECT_EQ(pen.v, base);
  int ink = 0;
  for (int v = 0; v < 60; ++v)
    for (int h = 0; h < 200; ++h) {
      if (!c.black(h, v)) continue;
      ++ink;
      EXPECT_GE(v, base - fi.ascent) << c.art();
      EXPECT_LT(v, base + fi.descent);
      // Sideways, glyphs may overhang by one pixel at each end: with left at 10, ink is accepted
      // from column 9 up to one past the pen. Vertically there is no such slack.
      EXPECT_GE(h, left - 1);
      EXPECT_LE(h, pen.h + 1);
    }
  // Without this a blank canvas would pass, because the checks in the loop run only for black
  // pixels.
  EXPECT_GT(ink, 10);
}

INSTANTIATE_TEST_SUITE_P(Fonts, TextMetricsTest,
                         testing::Values(FontCase{applFont, 12, normal}, FontCase{geneva, 10, normal},
                                         FontCase{monaco, 9, normal}, FontCase{times, 18, normal},
                                         FontCase{applFont, 12, bold}, FontCase{applFont, 14, italic}),
                         [](const testing::TestParamInfo<FontCase> &i) {
                           // gtest wants parameter names that are unique and made of letters,
                           // digits and underscores. The face has to be part of the name, since
                           // applFont at size 12 appears both normal and bold.
                           return "Font" + std::to_string(i.param.font) + "Size" + std::to_string(i.param.size) +
                                  "Face" + std::to_string(i.param.face);
                         });

TEST(Text, LargerSizesAreWiderAndTaller) {
  Canvas c(4, 4);
  TextFont(applFont);
  TextSize(9);
  FontInfo small, big;
  GetFontInfo(&small);
  int w9 = StringWidth(P("number"));
  TextSize(24);
  GetFontInfo(&big);
  EXPECT_GT(StringWidth(P("number")), w9);
  EXPECT_GT(big.ascent, small.ascent);
  TextSize(0);  // the default size
  EXPECT_GT(StringWidth(P("number")), 0);
}

TEST(Text, MonospacedDigitsAndTheEllipsis) {
  Canvas c(4, 4);
  TextFont(monaco);
  TextSize(9);
  EXPECT_EQ(CharWidth('1'), CharWidth('8'));
  EXPECT_EQ(CharWidth('i'), CharWidth('W'));
  EXPECT_GT(CharWidth(0xC9), 0) << "the ellipsis of the Toolbox character set";
}

TEST(Text, XorModeTwiceRestoresAndCopyModeFillsTheCell) {
  Canvas c(80, 20);
  TextFont(applFont);
  TextSize(12);
  TextMode(srcXor);
  MoveTo(2, 15);
  DrawString(P("Xor"));
  EXPECT_GT(c.count(0x000000), 0);
  // DrawString moved the pen, so it goes back to the same start; otherwise the second drawing
  // would not cover the first and cancel it.
  MoveTo(2, 15);
  DrawString(P("Xor"));
  EXPECT_EQ(c.count(0x000000), 0);
  RGBColor red{0xFFFF, 0, 0};
  RGBBackColor(&red);
  TextMode(srcCopy);
  MoveTo(2, 15);
  // Spaces have no ink, so any red comes from filling the character cells: rows 15 - ascent to 15
  // + descent - 1, with the row after that still white.
  DrawString(P("   "));
  FontInfo fi;
  GetFontInfo(&fi);
  EXPECT_EQ(c.rgb(3, 15 - fi.ascent), 0xFF0000u);
  EXPECT_EQ(c.rgb(3, 15 + fi.descent - 1), 0xFF0000u);
  EXPECT_TRUE(c.white(3, 15 + fi.descent));
}

TEST(Text, UnderlineAndSpaceExtra) {
  Canvas c(60, 20);
  TextSize(12);
  int plain = StringWidth(P("a b c"));
  // The extra is a 16.16 fixed-point number, so this is 3 pixels a space; the two spaces in "a b
  // c" add 6.
  SpaceExtra(3 << 16);
  EXPECT_EQ(StringWidth(P("a b c")), plain + 6);
  SpaceExtra(0);
  TextFace(underline);
  MoveTo(2, 12);
  DrawString(P("__ "));  // the space's cell gets only the underline
  int under = 0;
  // Row 13 is one below the baseline at 12. Its black pixels must span the whole string, including
  // the trailing space.
  for (int h = 0; h < 60; ++h) under += c.black(h, 13);
  EXPECT_GE(under, StringWidth(P("__ ")));
}

TEST(Text, ClippedTextStaysInTheClip) {
  Canvas c(60, 20);
  Rect clip = R(0, 0, 8, 20);
  ClipRect(&clip);
  TextSize(14);
  MoveTo(2, 15);
  DrawString(P("WWWW"));
  for (int v = 0; v < 20; ++v)
    for (int h = 8; h < 60; ++h) ASSERT_TRUE(c.white(h, v));
  EXPECT_GT(c.count(0x000000), 0);
}

KEL_THREAD_TEST(Text, ThreadsDrawIntoTheirOwnWorldsAtOnce) {
  // Each thread has its own current port; text shares one font cache under its lock.
  auto work = [](int seed, int *ink) {
    Canvas c(120, 30);
    TextFont(int16_t(seed % 2 ? geneva : times));
    for (int i = 0; i < 50; ++i) {
      // Sizes run from 9 to 20, and each thread starts at a different one: thread 0 at 9, thread 3
      // at 12. The threads thus ask the shared cache for different sizes at the same time.
      TextSize(int16_t(9 + (seed + i) % 12));
      Rect r = R(0, 0, 120, 30);
      EraseRect(&r);
      MoveTo(2, 20);
      DrawString(P("threads"));
      FrameOval(&r);
    }
    *ink = c.count(0x000000);
  };
  int ink[4] = {};
  std::vector<std::thread> threads;
  // Each thread writes only its own element of ink, and the elements are read after the joins, so
  // the array needs no lock.
  for (int t = 0; t < 4; ++t) threads.emplace_back(work, t, &ink[t]);
  for (auto &t : threads) t.join();
  for (int t = 0; t < 4; ++t) EXPECT_GT(ink[t], 20) << t;
}

TEST(Text, ManySizesStillDrawOnceTheCacheIsFull) {
  // More sizes than the font cache keeps: it starts over and every size still measures.
  Canvas c(200, 120);
  std::vector<int> widths;
  for (int size = 6; size < 120; ++size) {
    TextSize(int16_t(size));
    MoveTo(0, 100);
    DrawString(P("Wg"));
    widths.push_back(StringWidth(P("Wg")));
  }
  // widths[i] belongs to size i + 6. Each size is compared with the one ten below it, such as 16
  // with 6, not with its neighbour.
  for (size_t i = 10; i < widths.size(); ++i) EXPECT_GE(widths[i], widths[i - 10]) << i;
  TextSize(12);
  int twelve = StringWidth(P("Wg"));
  EXPECT_EQ(twelve, widths[12 - 6]);
}

struct NameCase {
  const char *name;
  bool known;
};

class FontNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(FontNameTest, NumbersAndNamesRoundTrip) {
  // Starting at -1 makes the 0 expected for an unknown name something GetFNum has to write.
  int16_t num = -1;
  GetFNum(P(GetParam().name), &num);
  if (!GetParam().known) {
    EXPECT_EQ(num, 0);
    EXPECT_FALSE(tb_font_exists(GetParam().name));
    return;
  }
  EXPECT_TRUE(tb_font_exists(GetParam().name));
  Str255 back;
  GetFontName(num, back);
  EXPECT_STRCASEEQ(std::string(reinterpret_cast<char *>(back + 1), back[0]).c_str(), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Names, FontNameTest,
                         testing::Values(NameCase{"Geneva", true}, NameCase{"Monaco", true}, NameCase{"Arial", true},
                                         NameCase{"times new roman", true}, NameCase{"DejaVu Sans", true},
                                         NameCase{"No Such Font 123", false}),
                         [](const testing::TestParamInfo<NameCase> &i) { return param_name(i.param.name); });

TEST(Text, FontMapFileReplacesEntries) {
  std::string path = std::string(KEL_BINARY_DIR) + "/text_test_fontmap.txt";
  FILE *f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("# test map\n3\tGeneva\tDejaVu Sans Mono\n1500\tKelFixed\tLiberation Mono\nbad line\n", f);
  std::fclose(f);
  // Two entries count: the comment line and the line without the tab-separated fields do not.
  EXPECT_EQ(tb_font_loadmap(path.c_str()), 2);
  int16_t num = 0;
  GetFNum(P("KelFixed"), &num);
  EXPECT_EQ(num, 1500);
  Canvas c(4, 4);
  TextFont(geneva);
  TextSize(10);
  EXPECT_EQ(CharWidth('i'), CharWidth('W')) << "Geneva now draws monospaced";
  // The second map gives Geneva a proportional face, so the monospaced entry is not the last one
  // loaded.
  f = std::fopen(path.c_str(), "w");
  std::fputs("3\tGeneva\tLiberation Sans\n", f);
  std::fclose(f);
  EXPECT_EQ(tb_font_loadmap(path.c_str()), 1);
  std::remove(path.c_str());
  EXPECT_EQ(tb_font_loadmap("/nonexistent/map"), -1);
}

}  // namespace

// The picture box: its picture's "#K" lines read and written back unchanged, the picture drawn
// at its box's corner and clipped to it, and damaged or hostile lines refused with a console
// error instead of being stored outside the picture.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "uibox_fixture.h"

namespace {

class PictureBox : public UiBoxTest {
 protected:
  void SetUp() override {
    UiBoxTest::SetUp();
    vpicture_classinit();
  }
  static std::string fixture(const char *name) {
    std::ifstream in(std::string(KEL_FIXTURES) + "/shell/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The lines of a saved document from its first "#N picture" to its "vpicture" line.
  static std::string picture_lines(const std::string &doc) {
    const size_t from = doc.find("#N picture;");
    const size_t to = doc.find("vpicture", from);
    if (from == std::string::npos || to == std::string::npos) return "";
    return doc.substr(from, doc.find('\n', to) + 1 - from);
  }
  // "#K set" lines of words counting from 1.
  static std::string counted_picture(int words) {
    std::string lines = "#N picture;\n#K replace " + std::to_string(words) + ";\n";
    for (int from = 0; from < words; from += 128) {
      lines += "#K set " + std::to_string(from);
      for (int k = from; k < words && k < from + 128; k++) lines += " " + std::to_string(k + 1);
      lines += ";\n";
    }
    return lines + "#P vpicture 10 10 50 50;\n";
  }
};

TEST_F(PictureBox, StoredPictureRoundTripsByteIdentically) {
  const std::string lines = fixture("picture_box.txt");
  ASSERT_FALSE(lines.empty());
  ConsoleCapture console;
  t_patcher *p = build(lines);
  ASSERT_NE(p, nullptr);
  const std::string first = saved(p);
  EXPECT_EQ(picture_lines(first), lines);
  t_patcher *again = build(picture_lines(first));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(saved(again), first);
  EXPECT_EQ(console.text(), "");
}

// Pictures of 4k + 1..3 bytes keep their last word on a line of its own; whole runs of 128
// words fill a line each; a hidden box keeps its word.
TEST_F(PictureBox, SavedLinesTable) {
  const std::vector<std::string> cases = {
      // a 10-byte picture: two words, then the last two bytes and two zero bytes
      "#N picture;\n#K replace 3;\n#K set 0 720896 20;\n#K set 2 1310720;\n#P vpicture 0 0 30 30;\n",
      counted_picture(256),
      counted_picture(129),
      "#N picture;\n#K replace 0;\n#P hidden vpicture 5 6 70 80;\n",
  };
  for (const std::string &lines : cases) {
    t_patcher *p = build(lines);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(picture_lines(saved(p)), lines);
  }
  const std::string big = counted_picture(256);
  EXPECT_NE(big.find("\n#K set 128 129 "), std::string::npos);
}

TEST_F(PictureBox, DrawnAtTheBoxCornerClippedAndFramedWhileUnlocked) {
  t_patcher *p = open(fixture("picture_box.txt"));
  ASSERT_NE(p, nullptr);
  t_wind *w = p->p_wind;
  ASSERT_NE(w, nullptr);
  dump(w, "picture_box.png");
  // The box is 21..70 x 31..60; the picture's rectangle 2..10 lands at 23..31 x 33..41.
  EXPECT_EQ(pixel(w, 23, 33), 0x000000u);
  EXPECT_EQ(pixel(w, 30, 40), 0x000000u);
  const uint32_t outside = pixel(w, 45, 50);
  EXPECT_NE(outside, 0x000000u);
  EXPECT_EQ(pixel(w, 32, 33), outside);
  EXPECT_EQ(pixel(w, 23, 42), outside);
  // Locked: no frame. Unlocked: a grey dotted frame on the box's edges.
  auto edge_dots = [&] {
    int dots = 0;
    for (int h = 21; h < 70; h++) dots += pixel(w, h, 31) != outside;
    return dots;
  };
  ASSERT_EQ(p->p_locked, 1);
  EXPECT_EQ(edge_dots(), 0);
  p->p_locked = 0;
  GrafPtr saved;
  if (patcher_port(p, &saved)) patcher_update(p, nullptr);
  MacSetPort(saved);
  dump(w, "picture_box_unlocked.png");
  EXPECT_GT(edge_dots(), 10);
  EXPECT_LT(edge_dots(), 49);
  EXPECT_EQ(pixel(w, 23, 33), 0x000000u);
}

// The picture is complete once every word came, whatever the order of its lines: lines in
// reverse draw the same picture and save in the usual order.
TEST_F(PictureBox, LinesOutOfOrderGiveTheWholePicture) {
  const std::string lines = fixture("picture_box.txt");
  const size_t first = lines.find("#K set 0"), last = lines.find("#K set 6");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(last, std::string::npos);
  const std::string reversed = lines.substr(0, first) + lines.substr(last, lines.find('\n', last) + 1 - last) +
                               lines.substr(first, last - first) + lines.substr(lines.find('\n', last) + 1);
  ASSERT_NE(reversed, lines);
  ConsoleCapture console;
  t_patcher *p = open(reversed);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(pixel(p->p_wind, 23, 33), 0x000000u);
  EXPECT_EQ(picture_lines(saved(p)), lines);
  EXPECT_EQ(console.text(), "");
}

struct Hostile {
  const char *lines;
  const char *error;  // the console's error, "" for none
  const char *then = "";  // the box's error about the words missing, "" for none
};

// Lines that would write outside the picture, or leave it incomplete, give an error; the
// document still loads, saves and draws its box.
TEST_F(PictureBox, HostileLinesGiveAnErrorAndNoDamage) {
  const Hostile cases[] = {
      {"#N picture;\n#K replace 3;\n#K set -1 5;\n", "picture: set -1 with 1 words: outside the picture's 3 words", "vpicture: picture incomplete: 0 of 3 words"},
      {"#N picture;\n#K replace 3;\n#K set 2 1 2;\n", "picture: set 2 with 2 words: outside the picture's 3 words", "vpicture: picture incomplete: 0 of 3 words"},
      {"#N picture;\n#K replace 3;\n#K set 2147483647 1;\n",
       "picture: set 2147483647 with 1 words: outside the picture's 3 words", "vpicture: picture incomplete: 0 of 3 words"},
      {"#N picture;\n#K set 0 1 2;\n", "picture: set 0 with 2 words: outside the picture's 0 words"},
      {"#N picture;\n#K replace -3;\n", "picture: bad size -3"},
      {"#N picture;\n#K replace 2000000000;\n", "picture: bad size 2000000000"},
      {"#N picture;\n#K replace 3;\n#K set 0 1 foo 3;\n", "picture: set 0: word 1 is no number", "vpicture: picture incomplete: 1 of 3 words"},
      {"#N picture;\n#K replace 3;\n#K set zero 1;\n", "picture: set: bad index", "vpicture: picture incomplete: 0 of 3 words"},
      {"#N picture;\n#K replace 6;\n#K set 0 1441792 20;\n", "vpicture: picture incomplete: 2 of 6 words"},
      {"", ""},
  };
  for (const Hostile &c : cases) {
    ConsoleCapture console;
    t_patcher *p = open(std::string(c.lines) + "#P vpicture 20 30 71 61;\n");
    ASSERT_NE(p, nullptr) << c.lines;
    std::vector<std::string> expected;
    for (const char *e : {c.error, c.then})
      if (e && *e) expected.push_back(error_line(e));
    EXPECT_EQ(console.lines(), expected) << c.lines;
    EXPECT_NE(saved(p).find("vpicture 20 30 71 61;"), std::string::npos);
  }
}

// A complete picture whose opcodes run past its end stops playing and says so once.
TEST_F(PictureBox, DamagedPictureIsReportedOnce) {
  ConsoleCapture console;
  // A paint of a rectangle cut after its first two coordinates.
  t_patcher *p = open("#N picture;\n#K replace 4;\n#K set 0 1048576 20 1970433 822084098;\n"
                      "#P vpicture 20 30 71 61;\n");
  ASSERT_NE(p, nullptr);
  patcher_wvis(p);
  settle();
  const std::vector<std::string> lines = console.lines();
  ASSERT_EQ(lines.size(), 1u) << console.text();
  EXPECT_NE(lines[0].find("vpicture: damaged picture"), std::string::npos) << lines[0];
}

}  // namespace

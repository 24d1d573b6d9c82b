// The box colour file: a sound file sets the colours at start-up, writing it gives sixteen lines
// of high bytes, and a broken file is reported and leaves the table as it was.
#include <gtest/gtest.h>

#include <string>

#include "../files/app_fixture.h"
#include "../support/console_capture.h"
#include "kel/kel_draw.h"
#include "kel/kel_filedialog.h"
#include "shell/shell_internal.h"

namespace {

// Checks the box colour table against its file: a test writes text to file() in the preferences
// folder, calls boxcolor_init() and compares what box_getcolor() then gives with the copy in
// saved. SetUp takes that copy before start(), and the expected values build on it. The table is
// shared by the tests, so TearDown puts the copy back before the base fixture goes.
class BoxColorFile : public AppFolderTest {
 protected:
  void SetUp() override {
    AppFolderTest::SetUp();
    kel_new();
    for (int16_t i = 0; i < 16; i++) box_getcolor(nullptr, i, saved + i);
    start();
    // A failure here skips the test body, which would build its path from prefs; TearDown still
    // runs, with saved already filled.
    ASSERT_EQ(preferences_path(nullptr, 0, &prefs), 0);
  }
  void TearDown() override {
    for (int16_t i = 0; i < 16; i++) boxcolor_set(i, saved + i);
    AppFolderTest::TearDown();
  }
  std::string file() { return name_of(prefs) + "kelboxcolors.txt"; }
  static RGBColor color(int16_t i) {
    RGBColor c;
    box_getcolor(nullptr, i, &c);
    return c;
  }
  RGBColor saved[16];
  short prefs = 0;
};

bool same(const RGBColor &a, const RGBColor &b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

TEST_F(BoxColorFile, ASoundFileSetsColoursOneToFifteen) {
  // file() is a full path and tmp.write() takes one relative to the folder, so the folder's length
  // plus one for the separator is cut off.
  tmp.write(file().substr(tmp.path().size() + 1),
            "kel boxcolor 0 1 2 3 0;\r\nkel boxcolor 4 16 32 48 0;\r\nkel boxcolor 15 255 0 128 0;\r\n");
  ConsoleCapture console;
  boxcolor_init();
  EXPECT_EQ(console.text(), "");
  // The line for entry 0 is accepted without a report but changes nothing. Components become high
  // bytes: 16 gives 0x1000, 255 gives 0xFF00 and not 0xFFFF.
  EXPECT_TRUE(same(color(0), saved[0])) << "entry 0 is fixed";
  EXPECT_TRUE(same(color(4), RGBColor{0x1000, 0x2000, 0x3000}));
  EXPECT_TRUE(same(color(15), RGBColor{0xFF00, 0x0000, 0x8000}));
  EXPECT_TRUE(same(color(5), saved[5]));
}

TEST_F(BoxColorFile, WritingGivesSixteenLinesOfHighBytes) {
  ASSERT_EQ(boxcolor_save(), 0);
  std::string expected;
  for (int i = 0; i < 16; i++)
    expected += "kel boxcolor " + std::to_string(i) + " " + std::to_string(saved[i].red >> 8) + " " +
                std::to_string(saved[i].green >> 8) + " " + std::to_string(saved[i].blue >> 8) + " 0;";
  std::string text = tmp.read(file().substr(tmp.path().size() + 1));
  // With the line ends dropped, only the messages and their order are compared.
  std::string flat;
  for (char c : text)
    if (c != '\r' && c != '\n') flat += c;
  EXPECT_EQ(flat, expected) << text;
  // Read back, every colour is its high byte.
  boxcolor_init();
  // Entry 0 is left out because a file does not change it. A component 0x1234 is written as 18 and
  // comes back as 0x1200.
  for (int16_t i = 1; i < 16; i++) {
    const RGBColor want{uint16_t(saved[i].red & 0xFF00), uint16_t(saved[i].green & 0xFF00),
                        uint16_t(saved[i].blue & 0xFF00)};
    EXPECT_TRUE(same(color(i), want)) << i;
  }
}

struct Broken {
  const char *name;
  const char *text;
  // Counted from 1, so a fault after one sound line is message 2.
  long message;
};

class BoxColorBroken : public BoxColorFile, public ::testing::WithParamInterface<Broken> {};

TEST_P(BoxColorBroken, IsReportedAndNotUsed) {
  tmp.write(file().substr(tmp.path().size() + 1), GetParam().text);
  ConsoleCapture console;
  boxcolor_init();
  EXPECT_TRUE(console.has(error_line("kelboxcolors.txt: bad box colour in message " +
                                     std::to_string(GetParam().message) + ", file ignored")))
      << console.text();
  for (int16_t i = 0; i < 16; i++) EXPECT_TRUE(same(color(i), saved[i])) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Files, BoxColorBroken,
    ::testing::Values(
        // The first lines are sound: none of them may be applied when a later one is broken.
        Broken{"Truncated", "kel boxcolor 3 10 20 30 0;\r\nkel boxcolor 4 10 2", 2},
        Broken{"ComponentTooLarge", "kel boxcolor 3 10 20 30 0;\r\nkel boxcolor 4 300 0 0 0;\r\n", 2},
        Broken{"IndexPastTheTable", "kel boxcolor 3 10 20 30 0;\r\nkel boxcolor 16 1 2 3 0;\r\n", 2},
        Broken{"OtherMessage", "kel boxcolor 3 10 20 30 0;\r\nkel quit;\r\n", 2},
        Broken{"NotANumber", "kel boxcolor three 10 20 30 0;\r\n", 1},
        Broken{"Garbage", "\x01\x02\xff\xfe;", 1}),
    [](const ::testing::TestParamInfo<Broken> &i) { return std::string(i.param.name); });

}  // namespace

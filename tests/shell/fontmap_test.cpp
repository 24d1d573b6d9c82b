// The font-map file of the support folder: written whole from the program's default when it
// is missing, never rewritten when present, and refused with a console error when a line is
// not a font entry.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "../toolbox/ui_fixture.h"
#include "console_capture.h"
#include "shell/shell_internal.h"
#include "temp_folder.h"
#include "toolbox/fonts.h"

namespace {

std::string font_name(int16_t num) {
  Str255 name;
  GetFontName(num, name);
  return std::string(reinterpret_cast<char *>(name + 1), name[0]);
}

std::string fixture(const char *name) {
  std::ifstream in(std::string(KEL_FIXTURES) + "/shell/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FontMapFile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(resources_.ref, 0); }
  AppResources resources_;
};

TEST_F(FontMapFile, AMissingFileIsWrittenFromTheDefault) {
  TempFolder tmp;
  EXPECT_EQ(shell_fontmap_load(tmp.path().c_str()), 32);
  const std::string written = tmp.read("asifont.map");
  EXPECT_EQ(written.size(), 1153u);
  EXPECT_EQ(written.substr(0, 41), "systemFont(0):Arial,MS Sans Serif(Swiss)\n");
  EXPECT_EQ(written.substr(written.size() - 37), "Courier New(141):Courier New(Modern)\n");
  // Fonts the map adds under their names; those the layer knew keep theirs.
  EXPECT_EQ(font_name(16384), "Osaka");
  EXPECT_EQ(font_name(23), "symbol");
  EXPECT_EQ(font_name(3), "Geneva");
  EXPECT_EQ(tmp.exists("asifont.map.new"), false);
}

TEST_F(FontMapFile, APresentFileIsReadAndLeftAlone) {
  TempFolder tmp;
  const std::string mine = fixture("asifont_small.map");
  tmp.write("asifont.map", mine);
  ConsoleCapture cap;
  EXPECT_EQ(shell_fontmap_load(tmp.path().c_str()), 2);
  EXPECT_EQ(tmp.read("asifont.map"), mine);
  EXPECT_EQ(font_name(9001), "blackboard");
  EXPECT_TRUE(cap.lines().empty());
}

TEST_F(FontMapFile, ABrokenFileIsRefusedWithAConsoleError) {
  TempFolder tmp;
  const std::string broken = fixture("asifont_broken.map");
  tmp.write("asifont.map", broken);
  ConsoleCapture cap;
  EXPECT_EQ(shell_fontmap_load(tmp.path().c_str()), -1);
  EXPECT_EQ(cap.lines(), std::vector<std::string>{error_line("asifont.map: line 2 is not a font entry, the file is not used")});
  EXPECT_EQ(tmp.read("asifont.map"), broken);  // never rewritten
  EXPECT_EQ(font_name(9002), "");              // its good first line was not applied either
}

// Lines that are not "name(number):faces(family)".
TEST_F(FontMapFile, EveryMalformedLineIsRefused) {
  const char *const bad[] = {
      "nocolon(5)Arial(Swiss)", "(5):Arial(Swiss)", "name5):Arial(Swiss)", "name(x):Arial(Swiss)",
      "name(99999):Arial(Swiss)", "name(5):Arial", "name(5):(Swiss)", "name(5):,Arial(Swiss)", "name():Arial(Swiss)",
      "name(5):Arial()",
  };
  for (const char *line : bad) {
    TempFolder tmp;
    tmp.write("asifont.map", std::string("ok(9003):Arial(Swiss)\n") + line + "\n");
    int32_t at = 0;
    EXPECT_EQ(tb_font_mapfile((tmp / "asifont.map").c_str(), nullptr, 0, &at), -2) << line;
    EXPECT_EQ(at, 2) << line;
  }
  EXPECT_EQ(font_name(9003), "");
}

}  // namespace

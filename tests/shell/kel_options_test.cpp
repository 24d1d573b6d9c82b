// The kel receiver's messages that reach the user's files and the standalone's search: box
// colours written to their preference file and read back at start-up, and the search for
// files outside a standalone's collective.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "../files/app_fixture.h"
#include "kel/kel_filedialog.h"
#include "shell/shell_internal.h"
#include "toolbox/cursors.h"

namespace {

void to_kel(const char *selector, std::initializer_list<t_atom_long> values) {
  t_atom a[8];
  short n = 0;
  for (t_atom_long v : values) atom_setlong(a + n++, v);
  typedmess(gensym("kel")->s_thing, gensym(selector), n, a);
}

class KelOptions : public AppFolderTest {
 protected:
  void SetUp() override {
    AppFolderTest::SetUp();
    kel_new();
    for (int16_t i = 0; i < 16; i++) box_getcolor(nullptr, i, saved + i);
  }
  void TearDown() override {
    for (int16_t i = 0; i < 16; i++) boxcolor_set(i, saved + i);
    AppFolderTest::TearDown();
  }
  RGBColor saved[16];
};

TEST_F(KelOptions, BoxColorsAreSavedAndReadBackAtStartup) {
  start();
  to_kel("boxcolor", {5, 1, 2, 3, 1});
  short prefs = 0;
  ASSERT_EQ(preferences_path(nullptr, 0, &prefs), 0);
  std::ifstream in(name_of(prefs) + "kelboxcolors.txt", std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(file.find("kel boxcolor 5 1 2 3 0;"), std::string::npos) << file;
  EXPECT_NE(file.find("kel boxcolor 15 "), std::string::npos) << file;
  const RGBColor other = {0x1000, 0x2000, 0x3000};
  boxcolor_set(5, &other);
  boxcolor_init();
  RGBColor read;
  box_getcolor(nullptr, 5, &read);
  EXPECT_EQ(read.red, 0x100);
  EXPECT_EQ(read.green, 0x200);
  EXPECT_EQ(read.blue, 0x300);
}

struct Search {
  const char *name;
  short standalone;
  t_atom_long value;
  short collectiveonly;  // the collective-only search afterwards (it starts off)
};

class KelSearch : public KelOptions, public testing::WithParamInterface<Search> {};

TEST_P(KelSearch, SearchformissingfilesOnlyInAStandalone) {
  start(GetParam().standalone);
  t_atom a[2];
  atom_setsym(a, gensym("searchformissingfiles"));
  atom_setlong(a + 1, GetParam().value);
  typedmess(gensym("kel")->s_thing, gensym("setoption"), 2, a);
  EXPECT_EQ(locatefile_getcollectiveonly(), GetParam().collectiveonly);
}

const Search kSearches[] = {
    {"StandaloneSearches", 1, 1, 0},
    {"StandaloneKeepsToItsCollective", 1, 0, 1},
    {"RuntimeIgnoresIt", 0, 0, 0},
};
void PrintTo(const Search &s, std::ostream *os) { *os << s.name; }
INSTANTIATE_TEST_SUITE_P(Options, KelSearch, testing::ValuesIn(kSearches),
                         [](const testing::TestParamInfo<Search> &info) { return std::string(info.param.name); });

// The cursor is hidden once however often asked, and shown again only by the one who hid it.
TEST(KelCursor, HiddenOnceAndShownOnlyByItsHider) {
  kel_new();
  Cursor c;
  int16_t start = 0, level = 0;
  tb_cursor_get(&c, &start);
  to_kel("hidecursor", {});
  to_kel("hidecursor", {});
  tb_cursor_get(&c, &level);
  EXPECT_EQ(level, start - 1);
  to_kel("showcursor", {});
  to_kel("showcursor", {});
  tb_cursor_get(&c, &level);
  EXPECT_EQ(level, start);
}

}  // namespace

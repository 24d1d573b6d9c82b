// Box colours in documents: the "#B color" line follows the box's own line and comes before
// its noclick, background and name lines, for every colour of every kind of box that keeps one,
// and a document saved, loaded and saved again keeps those lines byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "console_capture.h"
#include "document_folder.h"
#include "patcher_support.h"
#include "shell/shell_internal.h"

namespace {

class BoxColorSave : public testing::Test, protected DocumentFiles {
 protected:
  void SetUp() override {
    probe_classes_init();
    message_classinit();
    comment_classinit();
    document_kel_receiver();
    ASSERT_EQ(open_folder(), 0);
  }
  void TearDown() override { free_loaded(); }
};

TEST_F(BoxColorSave, EveryColourOfEveryBoxKindSurvivesASaveAndLoad) {
  std::string source = "kel v2;\n#N vpatcher 10 20 310 220;\n#P window setfont Geneva 9.;\n";
  for (int color = 1; color < 16; color++) {
    const std::string y = std::to_string(10 * color);
    source += "#P newex 10 " + y + " 60 196617 tprobe c" + std::to_string(color) + " 1 1;\n#B color " +
              std::to_string(color) + ";\n";
    source += "#P message 100 " + y + " 40 196617 m" + std::to_string(color) + ";\n#B color " +
              std::to_string(color) + ";\n";
    source += "#P comment 200 " + y + " 40 196617 n" + std::to_string(color) + ";\n#B color " +
              std::to_string(color) + ";\n";
  }
  source += "#P pop;\n";
  ConsoleCapture console;
  t_patcher *p = load_text(source);
  ASSERT_NE(p, nullptr);
  const std::string first = plain(save(p, "first.pat"));
  EXPECT_EQ(first, source);
  t_patcher *again = load("first.pat");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(plain(save(again, "second.pat")), source);
  EXPECT_EQ(console.text(), "");
}

TEST_F(BoxColorSave, ColourLineComesBeforeTheFlagAndNameLines) {
  t_patcher *probe = load_text("kel v2;\n#N vpatcher 10 10 300 200;\n#P pop;\n");
  ASSERT_NE(probe, nullptr);
  for (const char *reader : {"noclick", "background", "objectname"})
    if (!zgetfn(probe, gensym(reader))) GTEST_SKIP() << "the patcher does not read \"" << reader << "\" lines";
  const std::string source =
      "kel v2;\n#N vpatcher 10 20 310 220;\n#P window setfont Geneva 9.;\n"
      "#P newex 10 10 60 196617 tprobe named 1 1;\n#B color 3;\n#P noclick;\n#P background;\n#P objectname n;\n"
      "#P pop;\n";
  t_patcher *p = load_text(source);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(plain(save(p, "lines.pat")), source);
}

}  // namespace

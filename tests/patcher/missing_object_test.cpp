// Boxes naming an object file the search path does not hold: every such box reports itself,
// and a file added after the load is found by the next load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_capture.h"
#include "document_folder.h"

namespace {

class MissingObject : public DocumentFolder {};

// Three boxes of the abstraction "lateabs" in one document.
const char kThreeBoxes[] =
    "kel v2;\n#N vpatcher 10 10 300 200;\n"
    "#P newex 10 10 60 196617 lateabs;\n"
    "#P newex 10 40 60 196617 lateabs;\n"
    "#P newex 10 70 60 196617 lateabs;\n"
    "#P pop;\n";

TEST_F(MissingObject, EachBoxReportsAndALaterFileIsFound) {
  {
    ConsoleCapture console;
    t_patcher *p = load_text(kThreeBoxes);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(console.lines(), std::vector<std::string>(3, error_line("lateabs: No such object")));
    for (t_box *b : boxes_of(p)) EXPECT_EQ(box_tag(b), "bogus");
  }
  dir.write("lateabs.pat", "kel v2;\n#N vpatcher 0 0 100 100;\n#P pop;\n");
  ConsoleCapture console;
  t_patcher *p = load_text(kThreeBoxes);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(console.text(), "");
  for (t_box *b : boxes_of(p)) EXPECT_NE(box_tag(b), "bogus");
}

}  // namespace

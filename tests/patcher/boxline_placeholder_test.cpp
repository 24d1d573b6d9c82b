// Box lines of interface boxes that nothing makes yet: each makes a placeholder box that keeps
// the box numbers of the lines after it right and writes its line back when saved; a box class
// that installs its own line is used instead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_capture.h"
#include "document_folder.h"
#include "shell/shell_internal.h"

namespace {

class BoxlinePlaceholder : public DocumentFolder {};

const char *const kUnknownLines[] = {
    "#P toggle 10 40 15 0;\n",
    "#P number 100 40 35 9 0 0 0 3 0 0 0 221 221 221 222 222 222 0 0 0;\n",
    "#P hidden slider 150 40 15 128 0 1 0 0;\n",
    "#P flonum 200 40 35 9 0 0 0 3 0 0 0 221 221 221 222 222 222 0 0 0;\n",
    "#P preset 250 40 50;\n",
};

// Boxes A, the source (a probe with two outlets), the unknown boxes, B; the source feeds B from
// its left outlet and A from its right one, and the first unknown box from its left one.
std::string document() {
  std::string text = "kel v2;\n#N vpatcher 10 10 400 300;\n#P newex 10 80 60 196617 tprobe A 1 1;\n"
                     "#P newex 10 10 60 196617 tprobe src 0 2;\n";
  for (const char *line : kUnknownLines) text += line;
  text += "#P newex 100 80 60 196617 tprobe B 1 1;\n";
  const int n = (int)(sizeof kUnknownLines / sizeof kUnknownLines[0]);
  const std::string src = std::to_string(n + 1), a = std::to_string(n + 2), first = std::to_string(n);
  text += "#P connect " + src + " 0 0 0;\n#P connect " + src + " 1 " + a + " 0;\n#P connect " + src + " 0 " +
          first + " 0;\n#P pop;\n";
  return text;
}

TEST_F(BoxlinePlaceholder, LaterBoxesKeepTheirNumbersAndCords) {
  ConsoleCapture console;
  t_patcher *p = load_text(document());
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(console.lines().empty()) << console.text();
  auto boxes = boxes_of(p);
  ASSERT_EQ(boxes.size(), 3 + sizeof kUnknownLines / sizeof kUnknownLines[0]);
  t_box *src = boxes[boxes.size() - 2];
  ASSERT_EQ(box_tag(src), "src");
  EXPECT_EQ(fanout_of(src, 0), std::vector<std::string>{"B"});
  EXPECT_EQ(fanout_of(src, 1), std::vector<std::string>{"A"});
  // The cord into the first placeholder is kept too.
  EXPECT_EQ(cords_of(p).size(), 3u);
  t_box *slider = boxes[boxes.size() - 5];
  EXPECT_EQ(object_classname(slider), gensym("uibogus"));
  EXPECT_TRUE(slider->b_flagsb & BOXB_HIDDENLOCKED);
  EXPECT_EQ(slider->b_rect.left, 150);
  EXPECT_EQ(slider->b_rect.top, 40);
}

TEST_F(BoxlinePlaceholder, SavingWritesTheLinesBack) {
  t_patcher *p = load_text(document());
  ASSERT_NE(p, nullptr);
  const std::string saved = save(p, "saved.pat");
  for (const char *line : kUnknownLines) EXPECT_NE(plain(saved).find(line), std::string::npos) << line << saved;
  t_patcher *again = load("saved.pat");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(save(again, "again.pat"), saved);
}

// A box class that installs its line is used, not the placeholder; a line that is no box line
// is still not understood. (The line installed here stays installed: no other test of this
// program reads "vpicture" lines.)
TEST_F(BoxlinePlaceholder, InstalledLinesComeFirst) {
  message_classinit();
  static int made = 0;
  struct Maker {
    static void *line(t_patcher *p, t_symbol *, long argc, t_atom *argv) {
      made++;
      return patcher_newex(p, gensym("newex"), argc, argv);
    }
  };
  class_addmethod(patcher_class(), (method)Maker::line, "vpicture", A_GIMME, 0);
  ConsoleCapture console;
  t_patcher *p = load_text(
      "kel v2;\n#N vpatcher 10 10 400 300;\n#P message 10 10 60 196617 hello;\n"
      "#P vpicture 10 40 60 196617 tprobe pic 1 1;\n#P frobnicate 1 2;\n#P pop;\n");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(console.lines(), std::vector<std::string>{error_line("patcher: doesn't understand \"frobnicate\"")});
  auto boxes = boxes_of(p);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(box_tag(boxes[0]), "pic");
  EXPECT_EQ(object_classname(boxes[1]), gensym("message"));
}

}  // namespace

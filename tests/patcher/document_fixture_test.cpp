// Patcher documents from fixture files, read as text and evaluated the way the loader does.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "console_capture.h"
#include "patcher_support.h"

namespace {

class DocumentFixture : public testing::Test {
 protected:
  void SetUp() override {
    probe_classes_init();
    probe_log().clear();
    kel_doeventtimerproc();  // a new pass of the event timer
  }
};

TEST_F(DocumentFixture, NestedSubpatchersAndLoadbangOrder) {
  t_patcher *p = load_fixture("nested.pat");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(probe_log(), (std::vector<std::string>{"loadbang deep", "loadbang sub", "loadbang preset-new",
                                                   "loadbang preset-old", "loadbang top"}));
  auto boxes = boxes_of(p);
  ASSERT_EQ(boxes.size(), 4u);
  auto *inner = (t_patcher *)boxes[3]->b_obj;
  ASSERT_TRUE(ispatcher(inner));
  EXPECT_STREQ(inner->p_wind->w_title, "inner");
  // "pop 1" opened the inner window when the document was read.
  EXPECT_TRUE(inner->p_wind->w_vis);
  EXPECT_FALSE(p->p_wind->w_vis);
  EXPECT_EQ(_sym_P->s_thing, nullptr);
  freeobject(p);
}

TEST_F(DocumentFixture, NumberingHiddenLinesAndRange) {
  ConsoleCapture console;
  t_patcher *p = load_fixture("numbering.pat");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(console.lines(), std::vector<std::string>{error_line("connection out of range")});
  auto cords = cords_of(p);
  ASSERT_EQ(cords.size(), 2u);
  EXPECT_EQ(box_tag(cords[1]->l_src) + ">" + box_tag(cords[1]->l_dst), "first>third");
  EXPECT_EQ(box_tag(cords[0]->l_src) + ">" + box_tag(cords[0]->l_dst), "second>first");
  EXPECT_TRUE(cords[0]->l_hidden);
  EXPECT_FALSE(cords[1]->l_hidden);
  EXPECT_TRUE(boxes_of(p)[0]->b_flagsb & BOXB_HIDDENLOCKED);
  freeobject(p);
}

TEST_F(DocumentFixture, UnknownClassKeepsItsCords) {
  ConsoleCapture console;
  t_patcher *p = load_fixture("unknown.pat");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(console.lines(), std::vector<std::string>{error_line("nosuchclass: No such object")});
  EXPECT_EQ(cords_of(p).size(), 2u);
  EXPECT_EQ(box_tag(boxes_of(p)[1]), "bogus");
  freeobject(p);
}

TEST_F(DocumentFixture, FanoutRightToLeftLowerFirst) {
  t_patcher *p = load_fixture("fanout.pat");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(fanout_of(boxes_of(p)[4], 0), (std::vector<std::string>{"x200", "x100", "x100-higher", "x10"}));
  freeobject(p);
}

TEST_F(DocumentFixture, TruncatedDocumentIsReportedAndFreed) {
  ConsoleCapture console;
  EXPECT_EQ(load_fixture("truncated.pat"), nullptr);
  EXPECT_EQ(console.lines(), std::vector<std::string>{error_line("patcher: document ends before \"pop\"")});
  EXPECT_EQ(_sym_P->s_thing, nullptr);
  // The unfinished patchers are freed, innermost first, and get no loadbang.
  EXPECT_EQ(probe_log(), (std::vector<std::string>{"freebang b", "freebang a"}));
}

// A hostile document: a patcher put into its own box, boxes with too few numbers, cords to
// boxes that are not there, lines without their arguments, a subpatcher no box takes.
TEST_F(DocumentFixture, HostileDocumentIsReportedWithoutHarm) {
  ConsoleCapture console;
  t_patcher *p = load_fixture("hostile.pat");
  ASSERT_NE(p, nullptr);
  auto boxes = boxes_of(p);
  ASSERT_EQ(boxes.size(), 2u);
  for (t_box *b : boxes) EXPECT_EQ(box_tag(b), "bogus");
  // The placeholders grew what "fasten" asked for; its odd number is no bend point.
  auto cords = cords_of(p);
  ASSERT_EQ(cords.size(), 1u);
  EXPECT_EQ(cords[0]->l_last, 1);
  const std::string text = console.text();
  for (const char *expected : {"TETextBox: bad args", "connection out of range", "subpatcher without a box",
                               "connect: outlet 2000000000 of bogus out of range",
                               "connect: inlet 2000000000 of bogus out of range"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  EXPECT_EQ(_sym_P->s_thing, nullptr);
  freeobject(p);
}

}  // namespace

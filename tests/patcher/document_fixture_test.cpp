// Patcher documents from fixture files, read as text and evaluated the way the loader does.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "console_capture.h"
#include "kel/kel_binbuf.h"
#include "patcher_support.h"
#include "toolbox/memory.h"

namespace {

// Stands in for the kel receiver that documents begin with.
t_object *kel_receiver() {
  static t_object *x = [] {
    t_class *c = class_new("test_kel", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_addmethod(c, (method)nullfn, "v2", 0);
    class_register(gensym("nobox"), c);
    return object_alloc(c);
  }();
  return x;
}

t_patcher *load_fixture(const char *name) {
  std::ifstream in(std::string(KEL_FIXTURES) + "/patcher/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  if (s.empty()) return nullptr;
  if (!_sym_kel->s_thing) _sym_kel->s_thing = kel_receiver();
  Handle h = NewHandle((Size)s.size());
  std::memcpy(*h, s.data(), s.size());
  t_binbuf *b = binbuf_new();
  binbuf_text(b, h, (t_atom_long)s.size());
  DisposeHandle(h);
  patcher_loadbegin();
  void *result = binbuf_eval(b, 0, nullptr, nullptr);
  patcher_loadend();
  freeobject(b);
  return ispatcher(result) ? (t_patcher *)result : nullptr;
}

class DocumentFixture : public testing::Test {
 protected:
  void SetUp() override {
    probe_classes_init();
    probe_log().clear();
    patcher_passserial++;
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

}  // namespace

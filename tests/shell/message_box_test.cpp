// The message box: its saved line, its $-argument slots filled by the values it receives, the
// messages after semicolons sent to their receivers, and the font word of text-box lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_capture.h"
#include "message_text.h"
#include "kel/kel.h"
#include "shell/shell_internal.h"

namespace {

// A receiver bound to "mbtest" that keeps every message as text.
std::vector<std::string> &received() {
  static std::vector<std::string> log;
  return log;
}

void *recorder_anything(t_object *, t_symbol *s, long argc, t_atom *argv) {
  received().push_back(message_text(s, argc, argv));
  return nullptr;
}

t_object *recorder() {
  static t_object *x = nullptr;
  if (!x) {
    t_class *c = class_new("mbtest_recorder", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_addmethod(c, (method)recorder_anything, "anything", A_GIMME, 0);
    class_addmethod(c, (method)recorder_anything, "list", A_GIMME, 0);
    x = object_alloc(c);
  }
  return x;
}

class MessageBox : public testing::Test {
 protected:
  void SetUp() override {
    message_classinit();
    gensym("mbtest")->s_thing = recorder();
    received().clear();
    t_object *bound = _sym_P->s_thing;
    patcher = (t_object *)patcher_new(10, 10, 300, 200, 0);
    _sym_P->s_thing = bound;
  }
  void TearDown() override {
    freeobject(patcher);
    gensym("mbtest")->s_thing = nullptr;
  }
  // A box made from its saved line: "message" left top width fontword text...
  t_object *make(const std::string &text) {
    t_binbuf *b = binbuf_new();
    std::string line = "10 10 100 196617 " + text;
    char *h = line.data();
    binbuf_text(b, &h, (t_atom_long)line.size());
    t_atom_long t = 0, v = 0;
    std::vector<t_atom> atoms;
    t_atom a;
    while (!binbuf_getatom(b, &t, &v, &a)) atoms.push_back(a);
    freeobject((t_object *)b);
    if (!atoms.empty() && atoms.back().a_type == A_SEMI) atoms.pop_back();
    return (t_object *)typedmess(patcher, gensym("message"), (short)atoms.size(), atoms.data());
  }
  t_object *patcher = nullptr;
};

TEST_F(MessageBox, SlotsFollowTheHighestDollarNumber) {
  // $1 $3: three slots; 7 fills slot 1 and slot 3 is still 0.
  t_object *x = make("\\; mbtest \\$1 \\$3");
  ASSERT_NE(x, nullptr);
  t_atom seven;
  atom_setlong(&seven, 7);
  received().clear();
  typedmess(x, gensym("int"), 1, &seven);
  ASSERT_EQ(received(), (std::vector<std::string>{"list 7 0"}));

  // Slots keep their last values: list 1 2 3, then 5 into slot 1.
  t_atom three[3];
  for (int i = 0; i < 3; i++) atom_setlong(three + i, i + 1);
  typedmess(x, gensym("list"), 3, three);
  t_atom five;
  atom_setlong(&five, 5);
  typedmess(x, gensym("int"), 1, &five);
  EXPECT_EQ(received(), (std::vector<std::string>{"list 7 0", "list 1 3", "list 5 3"}));
}

TEST_F(MessageBox, SetWithoutDollarsDropsTheSlots) {
  t_object *x = make("\\; mbtest \\$1");
  t_atom words[3];
  atom_setsym(words, gensym(";"));
  atom_setsym(words + 1, gensym("mbtest"));
  atom_setsym(words + 2, gensym("plain"));
  typedmess(x, gensym("set"), 3, words);
  EXPECT_TRUE(received().empty());  // set sends nothing
  t_atom nine;
  atom_setlong(&nine, 9);
  typedmess(x, gensym("int"), 1, &nine);
  EXPECT_EQ(received(), (std::vector<std::string>{"plain"}));
}

TEST_F(MessageBox, DollarSymbolsCountOnlyTheirDigit) {
  // A $-symbol that does not start with a digit asks for no slot: "!" would count as -15.
  t_object *x = make("\\; mbtest \\$!x \\$foo \\$2x");
  ASSERT_NE(x, nullptr);
  t_atom one[2];
  atom_setsym(one, gensym("a"));
  atom_setsym(one + 1, gensym("b"));
  typedmess(x, gensym("list"), 2, one);
  ASSERT_EQ(received().size(), 1u);
}

// The feedback of "1, 2, 3" into a box holding "set $1" whose outlet leads back: each value
// replaces the first box's text while that box is still sending it. The send goes on with the
// text it began with, and the text left at the end is the last one set.
TEST_F(MessageBox, TextSetWhileSendingFinishesTheSend) {
  struct Case {
    const char *change;  // what the second box sends back
    const char *left;    // the first box's text afterwards
  };
  const Case cases[] = {
      {"set \\$1", "3"},
      {"append \\$1", "1 , 2 , 3 1 2 3"},
      {"prepend \\$1", "3 2 1 1 , 2 , 3"},
  };
  for (const Case &c : cases) {
    auto *counter = (t_box *)make("1 \\, 2 \\, 3");
    auto *feedback = (t_box *)make(std::string(c.change) + " \\; mbtest got \\$1");
    ASSERT_NE(counter, nullptr);
    ASSERT_NE(feedback, nullptr);
    ASSERT_NE(patcher_connectobj((t_patcher *)patcher, counter, 0, feedback, 0, 0, 0), nullptr);
    ASSERT_NE(patcher_connectobj((t_patcher *)patcher, feedback, 0, counter, 0, 0, 0), nullptr);
    received().clear();
    typedmess((t_object *)counter, gensym("bang"), 0, nullptr);
    EXPECT_EQ(received(), (std::vector<std::string>{"got 1", "got 2", "got 3"})) << c.change;
    std::string left;
    for (t_atom_long i = 0; i < counter->b_text->a_argc; i++) {
      const t_atom &a = counter->b_text->a_argv[i];
      if (!left.empty()) left += ' ';
      left += a.a_type == A_LONG ? std::to_string(a.a_w.w_long) : a.a_type == A_COMMA ? "," : "?";
    }
    EXPECT_EQ(left, c.left) << c.change;
    freeobject((t_object *)feedback);
    freeobject((t_object *)counter);
  }
}

TEST_F(MessageBox, ColorKeepsTheLowFourBits) {
  auto *x = (t_box *)make("hello");
  t_atom n;
  atom_setlong(&n, 17);
  typedmess((t_object *)x, gensym("color"), 1, &n);
  EXPECT_EQ(x->b_flagsa >> 12, 1);
}

TEST_F(MessageBox, ShortLineMakesNoBox) {
  ConsoleCapture console;
  t_atom three[3];
  for (auto &a : three) atom_setlong(&a, 10);
  EXPECT_EQ(typedmess(patcher, gensym("message"), 3, three), nullptr);
  EXPECT_TRUE(console.has("\xA5 error: TETextBox: bad args")) << console.text();
}

TEST(TextBoxFont, WordsDecode) {
  struct Case {
    t_atom_long word;
    int16_t font, size;
  };
  const Case cases[] = {{655369, 10, 9}, {2, 3, 12}, {50, 6, 12}, {14, 1, 20}, {9, 0, 9}};
  for (const Case &c : cases) {
    int16_t font = -1, size = -1;
    textbox_boxfont(c.word, nullptr, &font, &size);
    EXPECT_EQ(font, c.font) << c.word;
    EXPECT_EQ(size, c.size) << c.word;
  }
}

}  // namespace

// Object boxes made again from their text: the class's own spelling, subpatchers retitled in
// place, texts that make nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_capture.h"
#include "patcher_support.h"

namespace {

// Changes only the box's text, as typing would; its object stays the old one until newex_eval
// runs. Every word becomes a symbol, even ";". Pointers into the old text are dead afterwards.
void set_text(t_box *b, std::vector<const char *> words) {
  std::vector<t_atom> a(words.size());
  for (size_t i = 0; i < words.size(); i++) atom_setsym(&a[i], gensym(words[i]));
  atombuf_free(b->b_text);
  b->b_text = atombuf_new((t_atom_long)a.size(), a.data());
}

class ObjectBox : public testing::Test {
 protected:
  void SetUp() override {
    probe_classes_init();
    p = patcher_new(10, 10, 400, 300, 0);
  }
  void TearDown() override {
    // Unbound before the free, so that #P can't go on pointing to a freed patcher.
    _sym_P->s_thing = nullptr;
    freeobject(p);
  }
  // Builds the arguments of a newex line: four numbers, then the words from index 4 on, so
  // {"tprobe", "x"} gives six atoms. The box belongs to p.
  t_box *box(std::vector<const char *> words) {
    std::vector<t_atom> a(4 + words.size());
    atom_setlong(&a[0], 10), atom_setlong(&a[1], 10), atom_setlong(&a[2], 60), atom_setlong(&a[3], 196617);
    for (size_t i = 0; i < words.size(); i++) atom_setsym(&a[4 + i], gensym(words[i]));
    return (t_box *)patcher_newex(p, gensym("newex"), (long)a.size(), a.data());
  }
  t_patcher *p = nullptr;
};

TEST_F(ObjectBox, TextTypedInAnotherCaseTakesTheClassSpelling) {
  t_box *b = box({"tprobe", "x"});
  set_text(b, {"TProbe", "y"});
  newex_eval((t_newobj *)b, 1);
  EXPECT_EQ(box_tag(b), "y");
  EXPECT_EQ(atom_getsym(b->b_text->a_argv), gensym("tprobe"));
}

TEST_F(ObjectBox, RetypingASubpatcherNameKeepsItsContents) {
  t_box *b = box({"p", "first"});
  // Kept to compare after the evaluation: the same pointer means the subpatcher was renamed, not
  // made again.
  auto *sub = (t_patcher *)b->b_obj;
  ASSERT_TRUE(ispatcher(sub));
  EXPECT_STREQ(sub->p_wind->w_title, "first");
  set_text(b, {"p", "second"});
  newex_eval((t_newobj *)b, 1);
  EXPECT_EQ(b->b_obj, (t_object *)sub);
  EXPECT_STREQ(sub->p_wind->w_title, "second");
}

TEST_F(ObjectBox, UnknownTextLeavesTheBoxEmptyOnEval) {
  t_box *b = box({"tprobe", "x"});
  ConsoleCapture console;
  set_text(b, {"nosuchthing"});
  newex_eval((t_newobj *)b, 1);
  EXPECT_EQ(b->b_obj, nullptr);
  EXPECT_EQ(console.lines(), std::vector<std::string>{error_line("nosuchthing: No such object")});
  // A separator before the last atom is refused; a trailing one alone is not a separator.
  set_text(b, {"tprobe", "z", ";"});
  // set_text made the ";" a symbol, so its type is changed by hand. It is the last of three atoms,
  // and the box left empty above gets an object again.
  b->b_text->a_argv[2].a_type = A_SEMI;
  newex_eval((t_newobj *)b, 1);
  EXPECT_EQ(box_tag(b), "z");
}

}  // namespace

// Building patchers from document messages: nesting, box numbering, cords, hidden lines,
// placeholders, loadbang order, memory running out and freeing.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "console_capture.h"
#include "patcher_support.h"

namespace {

// One document line: receiver, selector and arguments.
struct Word {
  t_atom a;
  Word(int n) { atom_setlong(&a, n); }
  Word(const char *s) { atom_setsym(&a, gensym(s)); }
};
using Line = std::vector<Word>;

// Evaluates the lines in a load bracket; the result is the result of the last line.
t_patcher *build(const std::vector<Line> &lines) {
  patcher_loadbegin();
  void *result = nullptr;
  for (const Line &line : lines) {
    t_object *receiver = atom_getsym(&line[0].a)->s_thing;
    if (!receiver) continue;
    std::vector<t_atom> rest;
    for (size_t i = 2; i < line.size(); i++) rest.push_back(line[i].a);
    result = typedmess(receiver, atom_getsym(&line[1].a), (short)rest.size(), rest.data());
  }
  patcher_loadend();
  return ispatcher(result) ? (t_patcher *)result : nullptr;
}

class DocumentBuild : public testing::Test {
 protected:
  void SetUp() override {
    probe_classes_init();
    probe_log().clear();
    kel_doeventtimerproc();  // a new pass of the event timer
  }
  void TearDown() override {
    for (t_patcher *p : made) freeobject(p);
    EXPECT_EQ(_sym_P->s_thing, nullptr);
  }
  t_patcher *keep(t_patcher *p) {
    if (p) made.push_back(p);
    return p;
  }
  std::vector<t_patcher *> made;
};

TEST_F(DocumentBuild, NestedSubpatchersAreNamedByTheirBoxes) {
  t_patcher *top = keep(build({
      {"#N", "vpatcher", 10, 10, 410, 310},
      {"#N", "vpatcher", 20, 20, 220, 220},
      {"#N", "vpatcher", 30, 30, 230, 230},
      {"#P", "newex", 10, 10, 60, 196617, "tprobe", "deep"},
      {"#P", "pop"},
      {"#P", "newobj", 10, 40, 50, 196617, "p", "middle"},
      {"#P", "pop"},
      {"#P", "newobj", 10, 10, 50, 196617, "p", "inner"},
      {"#P", "newex", 10, 80, 60, 196617, "tprobe", "a"},
      {"#P", "pop"},
  }));
  ASSERT_NE(top, nullptr);
  auto boxes = boxes_of(top);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(box_tag(boxes[0]), "a");
  ASSERT_TRUE(ispatcher(boxes[1]->b_obj));
  auto *inner = (t_patcher *)boxes[1]->b_obj;
  EXPECT_STREQ(inner->p_wind->w_title, "inner");
  EXPECT_EQ(inner->p_box, boxes[1]);
  EXPECT_EQ(patcher_parentpatcher(inner), top);
  EXPECT_EQ(patcher_parentpatcher(top), nullptr);
  auto inner_boxes = boxes_of(inner);
  ASSERT_EQ(inner_boxes.size(), 1u);
  auto *middle = (t_patcher *)inner_boxes[0]->b_obj;
  ASSERT_TRUE(ispatcher(middle));
  EXPECT_STREQ(middle->p_wind->w_title, "middle");
  EXPECT_EQ(box_tag(boxes_of(middle)[0]), "deep");
  EXPECT_EQ(_sym_P->s_thing, nullptr);
  EXPECT_EQ(ispatcher(nullptr), 0);
}

TEST_F(DocumentBuild, CordLinesNumberBoxesFromTheNewest) {
  ConsoleCapture console;
  t_patcher *p = keep(build({
      {"#N", "vpatcher", 10, 10, 410, 310},
      {"#P", "newex", 10, 10, 60, 196617, "tprobe", "first", 1, 1},
      {"#P", "newex", 10, 40, 60, 196617, "tprobe", "second", 1, 1},
      {"#P", "newex", 10, 80, 60, 196617, "tprobe", "third", 1, 1},
      {"#P", "connect", 2, 0, 0, 0},
      {"#P", "connect", 1, 0, 2, 1},
      {"#P", "connect", 9, 0, 0, 0},
      {"#P", "connect", 0, 0, 7, 0},
      {"#P", "connect", 0, -1, 1, 0},
      {"#P", "pop"},
  }));
  ASSERT_NE(p, nullptr);
  auto cords = cords_of(p);
  ASSERT_EQ(cords.size(), 2u);
  EXPECT_EQ(box_tag(cords[1]->l_src), "first");
  EXPECT_EQ(box_tag(cords[1]->l_dst), "third");
  EXPECT_EQ(box_tag(cords[0]->l_src), "second");
  EXPECT_EQ(box_tag(cords[0]->l_dst), "first");
  EXPECT_EQ(console.lines(), (std::vector<std::string>{error_line("connection out of range"),
                                                       error_line("connection out of range")}));
}

TEST_F(DocumentBuild, RangeErrorsOfOutletsAndInlets) {
  ConsoleCapture console;
  t_patcher *p = keep(build({
      {"#N", "vpatcher", 10, 10, 410, 310},
      {"#P", "newex", 10, 10, 60, 196617, "tprobe", "a", 1, 1},
      {"#P", "newex", 10, 40, 60, 196617, "tprobe", "b", 1, 1},
      {"#P", "connect", 1, 3, 0, 0},
      {"#P", "connect", 1, 0, 0, 2},
      {"#P", "fasten", 1, 0},
      {"#P", "pop"},
  }));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(cords_of(p).empty());
  EXPECT_EQ(console.lines(), (std::vector<std::string>{error_line("connect: outlet 3 of tprobe out of range"),
                                                       error_line("connect: inlet 2 of tprobe out of range"),
                                                       error_line("patcher_fasten: not enough arguments")}));
}

TEST_F(DocumentBuild, HiddenLinesHideTheirBoxesAndCordsOnly) {
  t_patcher *p = keep(build({
      {"#N", "vpatcher", 10, 10, 410, 310},
      {"#P", "hidden", "newex", 10, 10, 60, 196617, "tprobe", "a"},
      {"#P", "newex", 10, 40, 60, 196617, "tprobe", "b"},
      {"#P", "hidden", "connect", 1, 0, 0, 0},
      {"#P", "connect", 0, 0, 1, 0},
      {"#P", "pop"},
  }));
  ASSERT_NE(p, nullptr);
  auto boxes = boxes_of(p);
  EXPECT_FALSE(boxes[0]->b_flagsb & BOXB_HIDDENLOCKED);
  EXPECT_TRUE(boxes[1]->b_flagsb & BOXB_HIDDENLOCKED);
  auto cords = cords_of(p);
  ASSERT_EQ(cords.size(), 2u);
  for (t_patchline *l : cords) EXPECT_EQ(l->l_hidden != 0, box_tag(l->l_src) == "a") << box_tag(l->l_src);
  EXPECT_EQ(patcher_hiddenflag, 0);
}

// An unknown class leaves a placeholder that grows the inlets and outlets its cords ask for.
TEST_F(DocumentBuild, UnknownClassKeepsItsCordsInAPlaceholder) {
  ConsoleCapture console;
  t_patcher *p = keep(build({
      {"#N", "vpatcher", 10, 10, 410, 310},
      {"#P", "newex", 10, 10, 60, 196617, "tprobe", "src"},
      {"#P", "newex", 10, 40, 80, 196617, "nosuchclass", 1, 2},
      {"#P", "newex", 10, 80, 60, 196617, "tprobe", "dst"},
      {"#P", "connect", 1, 2, 0, 0},
      {"#P", "connect", 2, 0, 1, 3},
      {"#P", "pop"},
  }));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(console.lines(), std::vector<std::string>{error_line("nosuchclass: No such object")});
  t_box *bogus = boxes_of(p)[1];
  EXPECT_EQ(box_tag(bogus), "bogus");
  EXPECT_TRUE(bogus->b_flagsb & BOXB_GROWS);
  int ins = 0, outs = 0;
  for (t_inlet *i = bogus->b_obj->o_inlet; i; i = i->i_next) ins++;
  for (t_outlet *o = bogus->b_obj->o_outlet; o; o = o->o_next) outs++;
  EXPECT_EQ(ins, 3);  // the object itself is inlet 0
  EXPECT_EQ(outs, 3);
  EXPECT_EQ(cords_of(p).size(), 2u);
  // Marks follow the grown lists: width 80, four inlets and three outlets.
  EXPECT_EQ((bogus->b_ob.o_outlet)->o_position, 0);
  EXPECT_EQ((bogus->b_ob.o_outlet->o_next)->o_position, 35);
  EXPECT_EQ((bogus->b_ob.o_inlet)->i_position, 23);
  // The text is kept as typed.
  ASSERT_NE(bogus->b_text, nullptr);
  EXPECT_EQ(bogus->b_text->a_argc, 3);
  // Messages into the placeholder are ignored without a word.
  ConsoleCapture quiet;
  typedmess(bogus->b_obj, gensym("bang"), 0, nullptr);
  typedmess(bogus->b_obj, gensym("whatever"), 0, nullptr);
  EXPECT_TRUE(quiet.lines().empty());
}

TEST_F(DocumentBuild, LoadbangInnerPatchersFirstPresetsFirstOncePerPass) {
  t_patcher *p = keep(build({
      {"#N", "vpatcher", 10, 10, 410, 310},
      {"#P", "newex", 10, 10, 60, 196617, "tprobe", "top-old"},
      {"#N", "vpatcher", 20, 20, 220, 220},
      {"#N", "vpatcher", 20, 20, 220, 220},
      {"#P", "newex", 10, 10, 60, 196617, "tprobe", "deep"},
      {"#P", "pop"},
      {"#P", "newobj", 10, 10, 50, 196617, "p", "deep"},
      {"#P", "newex", 10, 10, 60, 196617, "tprobe", "sub"},
      {"#P", "pop"},
      {"#P", "newobj", 10, 40, 50, 196617, "p", "sub"},
      {"#P", "newex", 10, 80, 60, 196617, "preset", "preset-old"},
      {"#P", "newex", 10, 120, 60, 196617, "tprobe", "top-new"},
      {"#P", "newex", 10, 160, 60, 196617, "preset", "preset-new"},
      {"#P", "pop"},
  }));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(probe_log(), (std::vector<std::string>{"loadbang deep", "loadbang sub", "loadbang preset-new",
                                                   "loadbang preset-old", "loadbang top-new", "loadbang top-old"}));
  // Again in the same pass: nothing; in the next pass the patcher and its subpatchers answer.
  probe_log().clear();
  typedmess(p, gensym("loadbang"), 0, nullptr);
  EXPECT_TRUE(probe_log().empty());
  kel_doeventtimerproc();  // a new pass of the event timer
  typedmess(p, gensym("loadbang"), 0, nullptr);
  EXPECT_EQ(probe_log().size(), 6u);
}

// A patcher loaded in a pass whose serial is 0 still gets its loadbang.
TEST_F(DocumentBuild, LoadbangInTheFirstPass) {
  while (kel_passserial() & 0x7F) kel_doeventtimerproc();  // a pass whose low seven bits are 0
  const t_atom_long events = evnum_get();
  t_patcher *p = keep(build({
      {"#N", "vpatcher", 10, 10, 410, 310},
      {"#P", "newex", 10, 10, 60, 196617, "tprobe", "a"},
      {"#P", "pop"},
  }));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(probe_log(), std::vector<std::string>{"loadbang a"});
  // Each patcher's loadbang starts a new event.
  EXPECT_EQ(evnum_get(), events + 1);
}

TEST_F(DocumentBuild, ObjectsFreeingBoxesOfTheirPatcherWhileRunning) {
  // The killer frees every other box (and their cords) from inside its loadbang; the boxes it
  // freed before their turn are not told, and freeing the patcher afterwards leaves nothing.
  patcher_loadbegin();
  t_patcher *p = keep(build({
      {"#N", "vpatcher", 10, 10, 410, 310},
      {"#P", "newex", 10, 10, 60, 196617, "tprobe", "older", 1, 1},
      {"#P", "newex", 10, 40, 60, 196617, "tkill", "killer", 1, 1},
      {"#P", "newex", 10, 80, 60, 196617, "tprobe", "newer", 1, 1},
      {"#P", "connect", 2, 0, 1, 0},
      {"#P", "connect", 1, 0, 0, 0},
      {"#P", "pop"},
  }));
  ASSERT_NE(p, nullptr);
  probe_killtarget = p;
  patcher_loadend();
  probe_killtarget = nullptr;
  EXPECT_EQ(probe_log(), (std::vector<std::string>{"loadbang newer", "loadbang killer"}));
  EXPECT_EQ(boxes_of(p).size(), 1u);
  EXPECT_TRUE(cords_of(p).empty());
}

// Memory running out in the middle of a document: the patchers that were not made swallow
// their lines, the nesting stays balanced and #P comes back as it was.
TEST_F(DocumentBuild, MemoryRunningOutInTheMiddle) {
  t_atom a[6];
  patcher_loadbegin();
  typedmess(_sym_N->s_thing, gensym("vpatcher"), 4,
            (atom_setlong(a, 10), atom_setlong(a + 1, 10), atom_setlong(a + 2, 400), atom_setlong(a + 3, 300), a));
  auto *top = (t_patcher *)_sym_P->s_thing;
  ASSERT_TRUE(ispatcher(top));
  kel_memislow = 1;
  typedmess(_sym_N->s_thing, gensym("vpatcher"), 4, a);
  t_object *placeholder = _sym_P->s_thing;
  EXPECT_FALSE(ispatcher(placeholder));
  EXPECT_EQ(object_classname(placeholder), gensym("patcher"));
  ConsoleCapture console;
  atom_setlong(a, 0);
  typedmess(placeholder, gensym("newex"), 1, a);
  typedmess(placeholder, gensym("connect"), 1, a);
  EXPECT_EQ(typedmess(placeholder, gensym("pop"), 0, nullptr), placeholder);
  EXPECT_EQ(_sym_P->s_thing, (t_object *)top);
  // The enclosing patcher's box line makes no box while memory is short.
  atom_setlong(a, 10), atom_setlong(a + 1, 10), atom_setlong(a + 2, 50), atom_setlong(a + 3, 196617);
  atom_setsym(a + 4, gensym("p"));
  typedmess(top, gensym("newobj"), 5, a);
  EXPECT_TRUE(console.lines().empty());
  EXPECT_EQ(top->p_firstbox, nullptr);
  EXPECT_EQ(patcher_connect(top, 0, 0, 0, 0), nullptr);
  EXPECT_EQ(typedmess(top, gensym("pop"), 0, nullptr), top);
  kel_memislow = 0;
  patcher_loadend();
  EXPECT_EQ(_sym_P->s_thing, nullptr);
  freeobject(top);
}

TEST_F(DocumentBuild, SelfCordIsReadBack) {
  t_patcher *p = keep(build({
      {"#N", "vpatcher", 10, 10, 410, 310},
      {"#P", "newex", 10, 10, 60, 196617, "tprobe", "loop", 1, 1},
      {"#P", "connect", 0, 0, 0, 1},
      {"#P", "pop"},
  }));
  ASSERT_NE(p, nullptr);
  auto cords = cords_of(p);
  ASSERT_EQ(cords.size(), 1u);
  EXPECT_EQ(cords[0]->l_src, cords[0]->l_dst);
}

// A subpatcher's box text that sends it "pop" again ends it a second time: the load ends and
// the patcher is in the loadbang queue once.
TEST_F(DocumentBuild, PopSentTwiceToOnePatcher) {
  t_patcher *p = keep(build({
      {"#N", "vpatcher", 10, 10, 410, 310},
      {"#N", "vpatcher", 20, 20, 220, 220},
      {"#P", "newex", 10, 10, 60, 196617, "tprobe", "inner", 1, 1},
      {"#P", "pop", 1},
      {"#P", "newobj", 10, 10, 50, 196617, "pop", 1},
      {"#P", "pop"},
  }));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(probe_log(), (std::vector<std::string>{"loadbang inner"}));
}

}  // namespace

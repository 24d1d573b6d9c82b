// The patcher record: freeing with its freebang order, walking the patchers of the open
// windows, finding parents and unlinking boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_capture.h"
#include "patcher_support.h"

namespace {

t_box *newex(t_patcher *p, std::vector<const char *> words, int y = 10) {
  std::vector<t_atom> a(4 + words.size());
  atom_setlong(&a[0], 10), atom_setlong(&a[1], y), atom_setlong(&a[2], 60), atom_setlong(&a[3], 196617);
  for (size_t i = 0; i < words.size(); i++) atom_setsym(&a[4 + i], gensym(words[i]));
  return (t_box *)patcher_newex(p, gensym("newex"), (long)a.size(), a.data());
}

// A patcher in a box of another: made, filled, popped and boxed as a document does.
t_patcher *subpatcher(t_patcher *parent, const char *name, std::vector<const char *> inside) {
  t_patcher *sub = patcher_new(20, 20, 200, 200, 0);
  for (const char *tag : inside) newex(sub, {"tprobe", tag});
  patcher_pop(sub, 0);
  t_atom a[6];
  atom_setlong(a, 10), atom_setlong(a + 1, 10), atom_setlong(a + 2, 50), atom_setlong(a + 3, 196617);
  atom_setsym(a + 4, gensym("p")), atom_setsym(a + 5, gensym(name));
  patcher_newobj(parent, gensym("newobj"), 6, a);
  return sub;
}

class PatcherRecord : public testing::Test {
 protected:
  void SetUp() override {
    probe_classes_init();
    probe_log().clear();
    patcher_loadbegin();
  }
  void TearDown() override {
    loadbang_suspend();  // these patchers get no loadbang
    patcher_loadend();
    loadbang_clearqueue();
    loadbang_resume();
    _sym_P->s_thing = nullptr;
  }
};

TEST_F(PatcherRecord, FreeingSendsFreebangInnermostFirstOncePerPatcher) {
  t_patcher *top = patcher_new(10, 10, 400, 300, 0);
  newex(top, {"tprobe", "top"});
  t_patcher *mid = patcher_new(20, 20, 200, 200, 0);
  newex(mid, {"tprobe", "mid"});
  subpatcher(mid, "deep", {"deep"});
  patcher_pop(mid, 0);
  t_atom a[6];
  atom_setlong(a, 10), atom_setlong(a + 1, 40), atom_setlong(a + 2, 50), atom_setlong(a + 3, 196617);
  atom_setsym(a + 4, gensym("p")), atom_setsym(a + 5, gensym("mid"));
  patcher_newobj(top, gensym("newobj"), 6, a);
  patcher_pop(top, 0);
  probe_log().clear();
  freeobject(top);
  EXPECT_EQ(probe_log(), (std::vector<std::string>{"freebang deep", "freebang mid", "freebang top"}));
}

// An object that frees the other boxes of its patcher while the patcher is being freed.
TEST_F(PatcherRecord, FreeingWhileAnObjectFreesBoxesOfItsPatcher) {
  t_patcher *p = patcher_new(10, 10, 400, 300, 0);
  t_box *a = newex(p, {"tprobe", "a", "1"}, 10);
  t_box *k = newex(p, {"tkill", "k", "1"}, 40);
  t_box *c = newex(p, {"tprobe", "c", "1"}, 80);
  patcher_connectobj(p, a, 0, k, 1, 0, 0);
  patcher_connectobj(p, k, 0, c, 1, 0, 0);
  patcher_pop(p, 0);
  probe_log().clear();
  probe_killtarget = p;
  freeobject(p);
  probe_killtarget = nullptr;
  // Boxes are told in list order (newest first); the one the killer freed was told nothing.
  EXPECT_EQ(probe_log(), (std::vector<std::string>{"freebang c", "loadbang k"}));
}

t_atom_long visit(t_patcher *p, void *arg) {
  auto *seen = (std::vector<std::string> *)arg;
  seen->push_back(p->p_wind->w_title);
  return 1;  // ends the walk of this window only
}

TEST_F(PatcherRecord, EachdoVisitsEveryWindowEvenWhenTheFunctionAnswers) {
  t_patcher *a = patcher_new(10, 10, 400, 300, 1);
  patcher_settitle(a, gensym("first"));
  subpatcher(a, "first-sub", {});
  t_patcher *b = patcher_new(10, 10, 400, 300, 1);
  patcher_settitle(b, gensym("second"));
  _sym_P->s_thing = nullptr;
  std::vector<std::string> seen;
  patcher_eachdo(visit, &seen);
  // Front to back: the second window was shown last.
  EXPECT_EQ(seen, (std::vector<std::string>{"second", "first"}));
  freeobject(a);
  freeobject(b);
}

TEST_F(PatcherRecord, ParentsPlaceholdersAndUnlinking) {
  t_patcher *top = patcher_new(10, 10, 400, 300, 0);
  t_patcher *sub = subpatcher(top, "sub", {"x"});
  EXPECT_EQ(patcher_parentpatcher(sub), top);
  EXPECT_EQ(patcher_parentpatcher(top), nullptr);
  kel_memislow = 1;
  void *placeholder = patcher_new(0, 0, 10, 10, 0);
  kel_memislow = 0;
  EXPECT_EQ(ispatcher(placeholder), 0);
  EXPECT_EQ(ispatcher(top), 1);
  typedmess(placeholder, gensym("pop"), 0, nullptr);
  // A box of another patcher is not unlinked.
  ConsoleCapture console;
  t_box *foreign = boxes_of(sub)[0];
  patcher_unlinkbox(top, foreign);
  EXPECT_EQ(console.lines(), std::vector<std::string>{check_line("unlink")});
  EXPECT_EQ(boxes_of(top).size(), 1u);
  _sym_P->s_thing = nullptr;
  freeobject(top);
}

TEST_F(PatcherRecord, NewDefaultMakesAnObjectBoxOfTheText) {
  t_patcher *p = patcher_new(10, 10, 400, 300, 0);
  t_atom a[5];
  atom_setlong(a, 20), atom_setlong(a + 1, 30), atom_setsym(a + 2, gensym("tprobe")), atom_setsym(a + 3, gensym("nd"));
  atom_setlong(a + 4, 1);
  t_box *b = patcher_newdefault(p, nullptr, 5, a);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(box_tag(b), "nd");
  EXPECT_EQ((std::vector<int>{b->b_rect.left, b->b_rect.top, b->b_rect.right - b->b_rect.left}),
            (std::vector<int>{20, 30, 60}));
  EXPECT_EQ(isnewex(b), 1);
  EXPECT_EQ(newex_knows(b, gensym("bang")), 1);
  EXPECT_EQ(newex_knows(b, gensym("nothing_of_the_kind")), 0);
  EXPECT_EQ(patcher_newdefault(p, nullptr, 2, a), nullptr);
  _sym_P->s_thing = nullptr;
  freeobject(p);
}

}  // namespace

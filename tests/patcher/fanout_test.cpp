// Fan-out order: an outlet feeds its cords rightmost end first, lower first on equal x, and is
// re-sorted when a cord is made out of order or a box moves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_capture.h"
#include "patcher_support.h"

namespace {

class Fanout : public ProbePatcherTest {};

TEST_F(Fanout, RightmostFirstAndLowerFirstOnEqualX) {
  t_box *src = probe("src", 10, 10);
  struct Case {
    std::vector<std::pair<int, int>> places;  // destinations in the order their cords are made
    std::vector<std::string> order;
  } cases[] = {
      {{{10, 100}, {200, 100}, {100, 100}}, {"d1", "d2", "d0"}},
      {{{100, 50}, {100, 80}}, {"d1", "d0"}},
      {{{100, 80}, {100, 50}}, {"d0", "d1"}},
      {{{300, 10}, {20, 10}, {150, 90}, {150, 10}}, {"d0", "d2", "d3", "d1"}},
  };
  for (const Case &k : cases) {
    std::vector<t_box *> dests;
    for (size_t i = 0; i < k.places.size(); i++) {
      t_box *d = probe(("d" + std::to_string(i)).c_str(), k.places[i].first, k.places[i].second);
      ASSERT_NE(patcher_connectobj(p, src, 0, d, 0, 0, 0), nullptr);
      dests.push_back(d);
    }
    EXPECT_EQ(fanout_of(src, 0), k.order);
    for (t_box *d : dests) freeobject(d);
    EXPECT_TRUE(fanout_of(src, 0).empty());
  }
}

TEST_F(Fanout, EqualEndPointsGoInReverseOfTheCordList) {
  t_box *src = probe("src", 10, 10);
  t_box *d = probe("d", 100, 100);
  ASSERT_NE(patcher_connectobj(p, src, 0, d, 0, 0, 0), nullptr);
  t_box *e = probe("e", 100, 100);
  ASSERT_NE(patcher_connectobj(p, src, 0, e, 0, 0, 0), nullptr);
  // The cord list runs newest first (e, d): ties feed in the order the cords were made.
  EXPECT_EQ(fanout_of(src, 0), (std::vector<std::string>{"d", "e"}));
}

TEST_F(Fanout, MovingABoxReSortsTheOutletsThatFeedIt) {
  t_box *src = probe("src", 10, 10);
  t_box *left = probe("left", 50, 100);
  t_box *right = probe("right", 150, 100);
  patcher_connectobj(p, src, 0, left, 0, 0, 0);
  patcher_connectobj(p, src, 0, right, 0, 0, 0);
  EXPECT_EQ(fanout_of(src, 0), (std::vector<std::string>{"right", "left"}));
  box_move(left, 300, 100, 1);
  EXPECT_EQ(fanout_of(src, 0), (std::vector<std::string>{"left", "right"}));
  // The cord's end follows the box.
  for (t_patchline *l : cords_of(p)) {
    if (l->l_dst == left) {
      EXPECT_EQ(l->l_x[l->l_last], 305);
    }
  }
  box_move(right, 400, 300, 1);
  EXPECT_EQ(fanout_of(src, 0), (std::vector<std::string>{"right", "left"}));
}

TEST_F(Fanout, ConnectionsWithoutCordsStayAhead) {
  t_box *src = probe("src", 10, 10);
  t_box *a = probe("a", 50, 100);
  t_box *b = probe("b", 150, 100);
  t_box *loose = probe("loose", 500, 100);
  patcher_connectobj(p, src, 0, a, 0, 0, 0);
  outlet_add(src->b_ob.o_outlet, loose->b_obj);
  patcher_connectobj(p, src, 0, b, 0, 0, 0);
  EXPECT_EQ(fanout_of(src, 0), (std::vector<std::string>{"loose", "b", "a"}));
  outlet_rm(src->b_ob.o_outlet, loose->b_obj);
}

// With memory short no cord is made, and no connection is left behind without its cord.
TEST_F(Fanout, NoConnectionWithoutItsCord) {
  t_box *src = probe("src", 10, 10);
  t_box *dst = probe("dst", 100, 100);
  kel_memislow = 1;
  EXPECT_EQ(patcher_connectobj(p, src, 0, dst, 0, 0, 0), nullptr);
  kel_memislow = 0;
  EXPECT_TRUE(cords_of(p).empty());
  EXPECT_TRUE(fanout_of(src, 0).empty());
  freeobject(dst);
}

TEST_F(Fanout, CordPointsAndFasten) {
  probe("src", 10, 10);
  probe("dst", 100, 50);
  // Box 0 is dst, box 1 is src: into the right inlet (offset 30 in a box 40 wide).
  t_atom a[6];
  atom_setlong(a, 1), atom_setlong(a + 1, 0), atom_setlong(a + 2, 0), atom_setlong(a + 3, 1);
  atom_setlong(a + 4, 50), atom_setlong(a + 5, 60);
  ASSERT_NE(patcher_fasten(p, gensym("fasten"), 6, a), nullptr);
  t_patchline *l = p->p_firstline;
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->l_last, 2);
  EXPECT_EQ((std::vector<int>{l->l_x[0], l->l_y[0], l->l_x[1], l->l_y[1], l->l_x[2], l->l_y[2]}),
            (std::vector<int>{15, 27, 50, 60, 135, 49}));
  patcher_lcolor(p, 5);
  EXPECT_EQ(l->l_color, 5);
  // More bend points than a cord holds: the first ten are taken.
  std::vector<t_atom> many(4 + 2 * 14);
  for (size_t i = 0; i < many.size(); i++) atom_setlong(&many[i], i < 4 ? (i == 0 ? 1 : 0) : (long)i);
  ASSERT_NE(patcher_fasten(p, gensym("fasten"), (long)many.size(), many.data()), nullptr);
  EXPECT_EQ(p->p_firstline->l_last, 11);
}

TEST_F(Fanout, ReTypingAnObjectKeepsItsCords) {
  t_box *src = probe("src", 10, 10);
  t_box *mid = probe("mid", 50, 50);
  t_box *dst = probe("dst", 100, 100);
  patcher_connectobj(p, src, 0, mid, 1, 0, 3);
  patcher_connectobj(p, mid, 0, dst, 0, 0, 0);
  atom_setsym(mid->b_text->a_argv + 1, gensym("mid2"));
  newex_eval((t_newobj *)mid, 1);
  EXPECT_EQ(box_tag(mid), "mid2");
  EXPECT_EQ(fanout_of(mid, 0), std::vector<std::string>{"dst"});
  auto cords = cords_of(p);
  ASSERT_EQ(cords.size(), 2u);
  for (t_patchline *l : cords) {
    if (l->l_dst == mid) {
      EXPECT_EQ(l->l_color, 3);
    }
  }
  // A separator makes no object; the cords go with the old one.
  ConsoleCapture console;
  t_atom text[3];
  atom_setsym(text, gensym("tprobe")), atom_setsym(text + 1, gensym(";")), atom_setsym(text + 2, gensym("x"));
  atombuf_free(mid->b_text);
  mid->b_text = atombuf_new(3, text);
  mid->b_text->a_argv[1].a_type = A_SEMI;
  newex_eval((t_newobj *)mid, 1);
  EXPECT_EQ(mid->b_obj, nullptr);
  EXPECT_EQ(console.lines(), std::vector<std::string>{error_line("object box has comma or semicolon")});
  EXPECT_TRUE(cords_of(p).empty());
}

}  // namespace

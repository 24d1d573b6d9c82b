// The thispatcher object: its messages reach its own patcher, on the main thread, later for
// the selectors that must wait; its document lines and the "#Q" binding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "binbuf_text.h"
#include "console_capture.h"
#include "patcher_support.h"

namespace {

class ThisPatcher : public testing::Test {
 protected:
  void SetUp() override {
    probe_classes_init();
    kel_doeventtimerproc();
    first = load_fixture("thispatcher.pat");
    second = load_fixture("thispatcher.pat");
    probe_log().clear();
  }
  void TearDown() override {
    for (t_patcher *p : {first, second})
      if (p) freeobject(p);
    qelem_run();
  }
  t_object *tp(t_patcher *p) {
    t_box *b = patcher_getnamedbox(p, gensym("me"));
    return b ? b->b_obj : nullptr;
  }
  t_patcher *first = nullptr, *second = nullptr;
};

TEST_F(ThisPatcher, MessagesReachItsOwnPatcher) {
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(object_classname(tp(first)), gensym("thispatcher"));
  send_text(tp(first), "script new made newex 10 10 50 196617 tprobe made");
  EXPECT_NE(patcher_getnamedbox(first, gensym("made")), nullptr);
  EXPECT_EQ(patcher_getnamedbox(second, gensym("made")), nullptr);
  send_text(tp(second), "script send other 3");
  EXPECT_EQ(probe_log(), std::vector<std::string>{"int other 3"});
  ConsoleCapture console;
  send_text(tp(first), "frobnicate 1");
  EXPECT_EQ(console.lines(), std::vector<std::string>{error_line("patcher: doesn't understand \"frobnicate\"")});
}

TEST_F(ThisPatcher, DeletesItsOwnBoxSafely) {
  t_object *x = tp(first);
  t_box *b = patcher_getnamedbox(first, gensym("me"));
  send_text(x, "script delete me");
  EXPECT_EQ(patcher_getnamedbox(first, gensym("me")), nullptr);
  EXPECT_EQ(boxes_of(first).size(), 1u);
  EXPECT_TRUE(object_isvalid(x));
  qelem_run();
  EXPECT_FALSE(object_isvalid(x));
  EXPECT_FALSE(object_isvalid(b));
}

// "patcher" waits for the queue; "script" runs at once, also when it replaces.
TEST_F(ThisPatcher, TitleWaitsForTheQueue) {
  send_text(tp(first), "patcher later title");
  send_text(tp(first), "script replace other newex 10 90 60 196617 tprobe replaced");
  EXPECT_STRNE(first->p_wind->w_title, "later title");
  EXPECT_EQ(box_tag(patcher_getnamedbox(first, gensym("other"))), "replaced");
  qelem_run();
  EXPECT_STREQ(first->p_wind->w_title, "later title");
}

std::vector<int> rect_of(t_patcher *p) {
  const t_wind *w = p->p_wind;
  return {w->w_left, w->w_top, w->w_right, w->w_bottom};
}

// "window" to a thispatcher that no longer holds "#Q" runs once the current message is done,
// in the order sent, and answers through that thispatcher's outlet then; the one holding "#Q"
// (as a document's "#Q window" lines reach it) changes its window at once.
TEST_F(ThisPatcher, WindowWaitsUnlessBound) {
  ASSERT_EQ(gensym("#Q")->s_thing, tp(second));
  ASSERT_TRUE(patcher_connectobj(first, patcher_getnamedbox(first, gensym("me")), 0,
                                 patcher_getnamedbox(first, gensym("other")), 0, 0, 0));
  qelem_run();
  const std::vector<int> before = rect_of(first);
  send_text(tp(first), "window size 20 30 220 230");
  send_text(tp(first), "window exec");
  send_text(tp(first), "window getsize");
  EXPECT_EQ(rect_of(first), before);
  EXPECT_TRUE(probe_log().empty());
  qelem_run();
  EXPECT_EQ(rect_of(first), (std::vector<int>{20, 30, 220, 230}));
  EXPECT_EQ(probe_log(), std::vector<std::string>{"window other"});
  EXPECT_EQ(patcher_answer_outlets[0], nullptr);

  send_text(tp(second), "window size 40 50 240 250");
  send_text(tp(second), "window exec");
  EXPECT_EQ(rect_of(second), (std::vector<int>{40, 50, 240, 250}));
  EXPECT_EQ(rect_of(first), (std::vector<int>{20, 30, 220, 230}));
}

TEST_F(ThisPatcher, PathAnswersThroughItsOutlet) {
  t_object *x = tp(first);
  t_box *other = patcher_getnamedbox(first, gensym("other"));
  ASSERT_TRUE(patcher_connectobj(first, patcher_getnamedbox(first, gensym("me")), 0, other, 0, 0, 0));
  char name[KEL_MAX_PATH];
  ASSERT_EQ(path_frompathname(KEL_FIXTURES, &first->p_path, name), 0);
  send_text(first, "path");
  EXPECT_TRUE(probe_log().empty());
  send_text(x, "path");
  ASSERT_EQ(probe_log().size(), 1u);
  const std::string &line = probe_log()[0];
  EXPECT_EQ(line.substr(line.size() - 6), " other");
  EXPECT_EQ(patcher_answer_outlets[0], nullptr);
}

TEST_F(ThisPatcher, SavedLinesAndTheQBinding) {
  t_symbol *q = gensym("#Q");
  // The thispatcher made last holds "#Q".
  EXPECT_EQ(q->s_thing, tp(second));
  t_object *x = tp(first);
  auto save = [&] {
    t_binbuf *b = binbuf_new();
    ((void *(*)(void *, t_binbuf *))zgetfn(x, gensym("save")))(x, b);
    std::string text = binbuf_gettext(b);
    freeobject(b);
    return text;
  };
  EXPECT_EQ(save(), "#N thispatcher;\r\n#Q end;\r\n");
  send_text(x, "savewindow 1");
  EXPECT_NE(save().find("#Q savewindow 1;"), std::string::npos);
  send_text(tp(second), "end");
  EXPECT_EQ(q->s_thing, nullptr);
  // A freed thispatcher never stays bound.
  q->s_thing = x;
  send_text(first, "script delete me");
  qelem_run();
  EXPECT_EQ(q->s_thing, nullptr);
}

}  // namespace

// Closing a changed timeline: the window asks the timeline ("okclose"), which asks about its own
// changes and then about each changed action patcher; a cancel anywhere keeps the window open.
#include <string>
#include <vector>

#include "window_fixture.h"
#include "toolbox/dialogs.h"

namespace {

std::vector<std::string> asked;
std::vector<int16_t> answers;  // given in turn; Cancel when they run out

int16_t scripted(int16_t kind, const char *text, char *, size_t, void *) {
  if (kind != kDialogQuestion) return -1;
  asked.push_back(text);
  if (answers.empty()) return kQuestionCancel;
  const int16_t a = answers.front();
  answers.erase(answers.begin());
  return a;
}

class TimelineClose : public TimelineWindow {
 protected:
  void SetUp() override {
    TimelineWindow::SetUp();
    asked.clear();
    answers.clear();
    tb_set_dialog_hook(scripted, nullptr);
  }
  void TearDown() override {
    tb_set_dialog_hook(nullptr, nullptr);
    TimelineWindow::TearDown();
  }
  static int16_t okclose(t_timeline *tl) {
    int16_t answer = 0;
    method m = zgetfn((t_object *)tl, gensym("okclose"));
    EXPECT_NE(m, nullptr);
    if (m) m(tl, "Save changes to the timeline \xE2\x80\x9Csong\xE2\x80\x9D before closing?", &answer);
    return answer;
  }
};

TEST_F(TimelineClose, TheTimelineAsksAndCancelKeepsItOpen) {
  struct Case {
    const char *what;
    std::vector<int16_t> given;
    int16_t answer;
  };
  const Case cases[] = {
      {"No: closed without asking again", {kQuestionNo}, 2},
      {"Cancel", {kQuestionCancel}, 4},
      // Yes with no file asks for one; the save dialog cancelled cancels the close.
      {"Yes, the save not done", {kQuestionYes}, 4},
  };
  t_timeline *tl = shown();
  for (const Case &c : cases) {
    asked.clear();
    answers = c.given;
    EXPECT_EQ(okclose(tl), c.answer) << c.what;
    ASSERT_EQ(asked.size(), 1u) << c.what;
    // Questions are shown in plain text: the curly quotes go.
    EXPECT_EQ(asked[0], "Save changes to the timeline song before closing?") << c.what;
  }
  // Through the window's close: a cancel leaves the timeline and its changes.
  tl->tl_wind->w_dirty = 1;
  answers = {kQuestionCancel};
  EXPECT_EQ(wind_close(tl->tl_wind), -1);
  settle();
  EXPECT_TRUE(object_isvalid((t_object *)tl));
  EXPECT_TRUE(tl->tl_wind->w_dirty);
}

TEST_F(TimelineClose, AChangedActionPatcherIsAskedAboutToo) {
  t_timeline *tl = shown();
  t_track *t = track_at(tl, 1);
  t_patcher *p = patcher_new(50, 50, 300, 300, 0);
  ASSERT_NE(p, nullptr);
  t->t_actionobj = (t_object *)p;  // the track frees it
  t->t_actionkind = TLACTION_PATCHER;
  wind_settitle(p->p_wind, "drums", 0);
  p->p_wind->w_dirty = 1;
  // No to the timeline, Cancel to the patcher: the close is cancelled.
  answers = {kQuestionNo, kQuestionCancel};
  EXPECT_EQ(okclose(tl), 4);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1], "Save changes to the action patcher drums before closing?");
  // No to both: closed, the patcher left as it is.
  asked.clear();
  answers = {kQuestionNo, kQuestionNo};
  EXPECT_EQ(okclose(tl), 2);
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_TRUE(p->p_wind->w_dirty);
  // An unchanged patcher is not asked about.
  p->p_wind->w_dirty = 0;
  asked.clear();
  answers = {kQuestionNo};
  EXPECT_EQ(okclose(tl), 2);
  EXPECT_EQ(asked.size(), 1u);
}

}  // namespace

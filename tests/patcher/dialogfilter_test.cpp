// The program's modal-dialog filter: published under its symbol, the save-changes question's
// command keys on the desktop, and the edit commands on a dialog's edit field.
#include <string>

#include "../toolbox/ui_fixture.h"
#include "patcher/patcher_internal.h"
#include "toolbox/memory.h"
#include "toolbox/scrap.h"
#include "toolbox/textedit.h"

namespace {

class DialogFilter : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    dialogfilter_init();
  }
  void TearDown() override {
    tbx::set_backend(nullptr);
    UiTest::TearDown();
  }
};


TEST_F(DialogFilter, IsPublishedAndAnswersTheQuestionsCommandKeys) {
  EXPECT_EQ(reinterpret_cast<void *>(gensym("Psst! Want a Filter Proc?")->s_thing),
            reinterpret_cast<void *>(dialogfilter_proc));
  tbx::set_backend(&kInputBackend);
  struct Case {
    char key;
    bool cancellable;
    int16_t answer;
  } cases[] = {
      {'s', true, kQuestionYes},   {'D', true, kQuestionNo},  {'c', true, kQuestionCancel},
      {'.', true, kQuestionCancel}, {'.', false, kQuestionNo},  // without Cancel, item 2 dismisses
  };
  for (const Case &c : cases) {
    tb_post_key(keyDown, uint8_t(c.key), 0, cmdKey);
    EXPECT_EQ(tb_question("Save changes?", c.cancellable), c.answer) << c.key;
  }
  // Without Cancel, Ctrl+C is no answer: the question stays until Return.
  tb_post_key(keyDown, 'c', 0, cmdKey);
  tb_post_key(keyDown, 3, 0, 0);
  EXPECT_EQ(tb_question("Save changes?", false), kQuestionYes);
}

TEST_F(DialogFilter, CommandKeysEditTheDialogsField) {
  WindowPtr w;
  TEHandle te = dialog_with_field(&w, "abc");
  TESetSelect(0, 3, te);
  EventRecord ev{keyDown, 'x', 0, Point{0, 0}, cmdKey};
  int16_t item = 0;
  EXPECT_TRUE(dialogfilter_proc(w, &ev, &item));
  EXPECT_EQ(item, 300);
  EXPECT_EQ((*te)->teLength, 0);
  ev.message = 'v';
  EXPECT_TRUE(dialogfilter_proc(w, &ev, &item));
  EXPECT_EQ(std::string(*(*te)->hText, size_t((*te)->teLength)), "abc");
  // Other keys go to the standard filter: Escape cancels, a letter is the dialog's own.
  EventRecord esc{keyDown, 27, 0, Point{0, 0}, 0};
  EXPECT_TRUE(dialogfilter_proc(w, &esc, &item));
  EXPECT_EQ(item, 2);
  EventRecord letter{keyDown, 'q', 0, Point{0, 0}, cmdKey};
  EXPECT_FALSE(dialogfilter_proc(w, &letter, &item));
  TEDispose(te);
  MacSetPort(nullptr);
  DisposeWindow(w);
}

}  // namespace

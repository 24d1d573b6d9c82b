// Alerts, messages, questions and file choosers: console texts, the hook, the defaults without
// a display, and the on-screen dialog answered with injected input.
#include <cstring>
#include <string>
#include <vector>

#include "console_capture.h"
#include "toolbox/dialogs.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"
#include "toolbox/scrap.h"
#include "toolbox/textedit.h"
#include "ui_fixture.h"

namespace {

class Dialogs : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ASSERT_NE(resources_.ref, 0);
  }
  void TearDown() override {
    tbx::set_backend(nullptr);
    UiTest::TearDown();
  }
  AppResources resources_;
};

struct Script {
  std::vector<int16_t> answers;
  std::vector<std::pair<int16_t, std::string>> seen;
  std::string reply;
};

int16_t scripted(int16_t kind, const char *text, char *reply, size_t size, void *ctx) {
  auto *s = static_cast<Script *>(ctx);
  s->seen.emplace_back(kind, text);
  if (reply && !s->reply.empty()) std::snprintf(reply, size, "%s", s->reply.c_str());
  if (s->answers.empty()) return -1;
  int16_t a = s->answers.front();
  s->answers.erase(s->answers.begin());
  return a;
}

TEST_F(Dialogs, WithoutADisplayAlertsSayOkQuestionsCancelAndTextsReachTheConsole) {
  ConsoleCapture console;
  EXPECT_EQ(Alert(1300, nullptr), 1);
  EXPECT_TRUE(console.has("Memory is running low. Save your work and close windows you do not need."));
  EXPECT_EQ(tb_question("Save changes to \"untitled\" before closing?", true), kQuestionCancel);
  EXPECT_TRUE(console.has("Save changes to \"untitled\" before closing?"));
  EXPECT_EQ(tb_question("Replace it?", false), kQuestionNo);
  tb_message_box("Kel Error", "could not start");
  EXPECT_TRUE(console.has(error_line("could not start")));
  char path[64] = "name.kel";
  EXPECT_EQ(tb_file_dialog(kDialogSaveFile, "Save As", path, sizeof path), 0);
  EXPECT_STREQ(path, "name.kel");
  EXPECT_EQ(Alert(4444, nullptr), -1);  // no such alert: an error, not a crash
  EXPECT_TRUE(console.has(error_line("alert 4444: no such alert")));
}

TEST_F(Dialogs, AScriptedHookAnswersAndSeesEachDialog) {
  Script s{{2, kQuestionYes, 99, 1}, {}, "/tmp/out.kel"};
  tb_set_dialog_hook(scripted, &s);
  EXPECT_EQ(Alert(1301, nullptr), 2);
  EXPECT_EQ(tb_question("Quit?", true), kQuestionYes);
  EXPECT_EQ(tb_question("Quit?", true), kQuestionCancel);  // an answer not offered: dismissed
  char path[64] = "";
  EXPECT_EQ(tb_file_dialog(kDialogOpenFile, "Open", path, sizeof path), 1);
  EXPECT_STREQ(path, "/tmp/out.kel");
  ASSERT_EQ(s.seen.size(), 4u);
  EXPECT_EQ(s.seen[0].first, kDialogAlert);
  EXPECT_EQ(s.seen[0].second, "Memory is very low. Save your work and quit Kel now.");
  EXPECT_EQ(s.seen[3].first, kDialogOpenFile);
}

// A display with input: the dialog shows on the desktop and the injected input answers it.
TEST_F(Dialogs, OnScreenQuestionsAnswerButtonsKeysAndTheCloseBox) {
  tbx::set_backend(&kInputBackend);
  tb_post_key(keyDown, '\r', 0, 0);
  EXPECT_EQ(tb_question("Save?", true), kQuestionYes);  // Return: the first button
  tb_post_key(keyDown, 27, 0, 0);
  EXPECT_EQ(tb_question("Save?", true), kQuestionCancel);
  tb_post_key(keyDown, '.', 0, cmdKey);
  EXPECT_EQ(tb_question("Save?", false), kQuestionNo);
  EXPECT_EQ(GetWindowList(), nullptr);  // each dialog's window is gone afterwards

  // The dialog is 380 wide, centred on the 1024-wide desktop; buttons sit 12 above its bottom,
  // 70 wide, from the right edge less 20, 82 apart: Cancel, then No, then Yes.
  const int left = (1024 - 380) / 2, top = 768 / 3, height = 10 + 16 + 50;
  Point no = pt(left + 380 - 20 - 82 - 35, top + height - 20);
  press_path(no, {no});
  EXPECT_EQ(tb_question("Save?", true), kQuestionNo);
  // The close box dismisses: Cancel, never the previous answer.
  Point close = pt(left - 1 + 8 + 5, top - 19 + 4 + 5);
  press_path(close, {close});
  EXPECT_EQ(tb_question("Save?", true), kQuestionCancel);
}

// A click outside the dialog leaves its release behind; the next press on a button must not
// take that stale release for its own.
TEST_F(Dialogs, AClickOutsideTheDialogDoesNotSpoilTheNextPress) {
  tbx::set_backend(&kInputBackend);
  const int left = (1024 - 380) / 2, top = 768 / 3, height = 10 + 16 + 50;
  Point outside = pt(10, 700);
  Point no = pt(left + 380 - 20 - 82 - 35, top + height - 20);
  press_path(outside, {outside});
  press_path(no, {no});
  tb_post_key(keyDown, 27, 0, 0);  // Escape: Cancel, had the press been lost
  EXPECT_EQ(tb_question("Save?", true), kQuestionNo);
}

// The program's filter: Ctrl+D is Don't Save (item 3, No), Ctrl+E an edit command (item 300,
// the dialog stays up); it sees whether the question has Cancel.
std::vector<int16_t> filter_saw_question;
Boolean save_filter(DialogPtr, void *event, int16_t *item) {
  const auto *ev = static_cast<const EventRecord *>(event);
  filter_saw_question.push_back(tb_question_up());
  if (ev->what != keyDown || !(ev->modifiers & cmdKey)) return false;
  const char c = char(ev->message & charCodeMask);
  if (c == 'd') *item = 3;
  else if (c == 'e') *item = 300;
  else if (c == 'k') *item = 2;
  else return false;
  return true;
}

TEST_F(Dialogs, FiltersAnswerOnScreenDialogsBeforeTheStandardOne) {
  tbx::set_backend(&kInputBackend);
  tb_set_app_filter(save_filter);
  filter_saw_question.clear();
  tb_post_key(keyDown, 'd', 0, cmdKey);
  EXPECT_EQ(tb_question("Save?", true), kQuestionNo);
  EXPECT_EQ(filter_saw_question, (std::vector<int16_t>{2}));
  // An edit command leaves the question up; Return then takes the default.
  tb_post_key(keyDown, 'e', 0, cmdKey);
  tb_post_key(keyDown, '\r', 0, 0);
  EXPECT_EQ(tb_question("Save?", false), kQuestionYes);
  EXPECT_EQ(filter_saw_question.back(), 1);
  // The cancel item of a question without Cancel dismisses it: No.
  tb_post_key(keyDown, 'k', 0, cmdKey);
  EXPECT_EQ(tb_question("Save?", false), kQuestionNo);
  EXPECT_EQ(tb_question_up(), 0);
  // An alert's own filter comes first; the program's is not asked.
  filter_saw_question.clear();
  tb_post_key(keyDown, 27, 0, 0);
  EXPECT_EQ(Alert(1301, StdFilterProc), 1);  // Escape: the cancel answer, its only button
  EXPECT_TRUE(filter_saw_question.empty());
  tb_set_app_filter(nullptr);
  ModalFilterProcPtr std_filter = nullptr;
  EXPECT_EQ(GetStdFilterProc(&std_filter), 0);
  EXPECT_EQ(std_filter, StdFilterProc);
}

TEST_F(Dialogs, EditCommandsWorkOnTheDialogsEditFieldThroughTheScrap) {
  WindowPtr w;
  TEHandle te = dialog_with_field(&w, "hello world");
  auto text = [&] { return std::string(*(*te)->hText, size_t((*te)->teLength)); };
  TESetSelect(0, 6, te);
  DialogCut(w);
  EXPECT_EQ(text(), "world");
  Handle h = NewHandle(0);
  int32_t offset;
  ASSERT_EQ(GetScrap(h, TB_FOURCC('T', 'E', 'X', 'T'), &offset), 6);
  EXPECT_EQ(std::string(*h, 6), "hello ");
  TESetSelect(5, 5, te);
  DialogCopy(w);  // nothing selected: the scrap keeps its text
  EXPECT_EQ(GetScrap(h, TB_FOURCC('T', 'E', 'X', 'T'), &offset), 6);
  DialogPaste(w);
  EXPECT_EQ(text(), "worldhello ");
  TESetSelect(0, 5, te);
  DialogCopy(w);
  DialogDelete(w);
  EXPECT_EQ(text(), "hello ");
  ASSERT_EQ(GetScrap(h, TB_FOURCC('T', 'E', 'X', 'T'), &offset), 5);
  EXPECT_EQ(std::string(*h, 5), "world");
  // The standard filter answers the dialog's items; a window without them is left alone.
  EventRecord ret{keyDown, '\r', 0, Point{0, 0}, 0};
  int16_t item = 0;
  EXPECT_TRUE(StdFilterProc(w, &ret, &item));
  EXPECT_EQ(item, 1);
  tb_dialog_setitems(w, 0, 0, nullptr);
  EXPECT_FALSE(StdFilterProc(w, &ret, &item));
  DialogPaste(w);  // no edit field: nothing
  DisposeHandle(h);
  TEDispose(te);
  MacSetPort(nullptr);
  DisposeWindow(w);
}

}  // namespace

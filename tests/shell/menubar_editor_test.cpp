// The menubar object's description editor: a double click shows its "#X" lines (without the
// "#N" line) in a text editor; closing the edited editor asks whether to store, and a stored
// description rebuilds the menus, whose saved lines then read back byte for byte.
#include <string>
#include <vector>

#include "binbuf_text.h"
#include "console_capture.h"
#include "kernel/eval_internal.h"
#include "platform/toolbox/textcontrol.h"
#include "shell/windows/text_window.h"
#include "toolbox/dialogs.h"
#include "wind_fixture.h"

namespace {

std::vector<std::string> asked;
int16_t next_answer = kQuestionYes;

int16_t answer(int16_t kind, const char *text, char *, size_t, void *) {
  if (kind != kDialogQuestion) return -1;
  asked.push_back(text);
  return next_answer;
}

const char *kMenus =
    "#N menubar 6 0;\n"
    "#X about About My Patch;\n"
    "#X saveas 7;\n"
    "#X file 3 Export/E;\n"
    "#X menutitle 5 Colours;\n"
    "#X item 5 1 Red;\n"
    "#X item 5 300 Green;\n"
    "#X end;\n";

class MenubarEditor : public WindTest {
 protected:
  void SetUp() override {
    WindTest::SetUp();
    menubar_objectinit();
    textwindow_init();
    asked.clear();
    next_answer = kQuestionYes;
    tb_set_dialog_hook(answer, nullptr);
  }
  void TearDown() override {
    tb_set_dialog_hook(nullptr, nullptr);
    for (t_object *o : made)
      if (object_isvalid(o)) freeobject(o);
    made.clear();
    WindTest::TearDown();
  }
  t_object *load(const std::string &text) {
    t_binbuf *b = binbuf_new();
    binbuf_settext(b, text);
    binbuf_evaldocument(b, 0, nullptr, nullptr);
    freeobject(b);
    t_object *x = gensym("#X")->s_thing;
    if (x) made.push_back(x);
    return x;
  }
  static std::string saved(t_object *x) {
    t_binbuf *b = binbuf_new();
    object_method(x, gensym("save"), b);
    std::string t = binbuf_gettext(b);
    freeobject(b);
    return t;
  }
  static std::string normal(const std::string &text) {
    t_binbuf *b = binbuf_new();
    binbuf_settext(b, text);
    std::string t = binbuf_gettext(b);
    freeobject(b);
    return t;
  }
  // The text editor the object opened: the front window's.
  static t_ed *front_editor() {
    for (t_wind *w = wind_front(); w; w = wind_next(w))
      if (t_ed *e = ed_fromwind(w)) return e;
    return nullptr;
  }
  static std::string shown(t_ed *e) { return textctl_text(ed_control(e)); }
  // The editor's text replaced as typed (the window marked changed), then its window closed.
  static void edit_and_close(t_ed *e, const std::string &text) {
    TextControl *tc = ed_control(e);
    textctl_selectall(tc);
    textctl_replacesel(tc, text.data(), text.size(), textkind_paste, false);
    wind_dirty(ed_wind(e));
    wind_close(ed_wind(e));
  }
  std::vector<t_object *> made;
};

TEST_F(MenubarEditor, ShowsTheLinesAndStoresTheEditedOnes) {
  t_object *x = load(kMenus);
  ASSERT_NE(x, nullptr);
  const std::string before = saved(x);
  object_method(x, gensym("dblclick"));
  t_ed *e = front_editor();
  ASSERT_NE(e, nullptr);
  Str255 title;
  GetWTitle((WindowPtr)ed_wind(e)->w_syswind, title);
  EXPECT_EQ(std::string((const char *)title + 1, title[0]), "menubar");
  const std::string text = shown(e);
  EXPECT_EQ(text.find("#N"), std::string::npos) << text;
  EXPECT_NE(text.find("#X item 5 44 Green"), std::string::npos) << text;
  // A second double click shows the same editor.
  object_method(x, gensym("dblclick"));
  EXPECT_EQ(front_editor(), e);

  // Stored unchanged, the lines read back byte for byte.
  next_answer = kQuestionYes;
  edit_and_close(e, text);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], "Store changes to menubar before closing?");
  EXPECT_EQ(front_editor(), nullptr);
  EXPECT_EQ(saved(x), before);

  // An edited description rebuilds the menus.
  object_method(x, gensym("dblclick"));
  e = front_editor();
  ASSERT_NE(e, nullptr);
  edit_and_close(e, "#X about Other;\n#X menutitle 6 Shapes;\n#X item 6 2 Square/Q;\n#X end;\n");
  EXPECT_EQ(saved(x), normal("#N menubar 6 0;\n#X about Other;\n#X menutitle 6 Shapes;\n#X item 6 2 Square/Q;\n#X end;\n"));
  EXPECT_EQ(normal(saved(x)), saved(x));
}

TEST_F(MenubarEditor, NoAndCancelKeepTheMenus) {
  t_object *x = load(kMenus);
  ASSERT_NE(x, nullptr);
  const std::string before = saved(x);
  object_method(x, gensym("dblclick"));
  t_ed *e = front_editor();
  ASSERT_NE(e, nullptr);
  next_answer = kQuestionCancel;
  edit_and_close(e, "#X end;\n");
  EXPECT_EQ(front_editor(), e);  // still open
  EXPECT_EQ(saved(x), before);
  next_answer = kQuestionNo;
  edit_and_close(e, "#X end;\n");
  EXPECT_EQ(front_editor(), nullptr);
  EXPECT_EQ(saved(x), before);
}

TEST_F(MenubarEditor, FreedWithItsEditorOpen) {
  t_object *x = load(kMenus);
  ASSERT_NE(x, nullptr);
  object_method(x, gensym("dblclick"));
  t_ed *e = front_editor();
  ASSERT_NE(e, nullptr);
  made.clear();
  freeobject(x);
  EXPECT_FALSE(object_isvalid(e));
  EXPECT_EQ(front_editor(), nullptr);
}

// Never built: the editor starts empty; a description typed into it builds the menus.
TEST_F(MenubarEditor, AnUnbuiltBarIsDescribedInTheEditor) {
  t_object *x = load("#N menubar 4 0;\n");
  ASSERT_NE(x, nullptr);
  gensym("#X")->s_thing = nullptr;
  object_method(x, gensym("dblclick"));
  t_ed *e = front_editor();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(shown(e), "");
  edit_and_close(e, "#X about Hello;\n#X end;\n");
  EXPECT_EQ(saved(x), normal("#N menubar 4 0;\n#X about Hello;\n#X end;\n"));
  EXPECT_EQ(gensym("#X")->s_thing, nullptr);
}

}  // namespace

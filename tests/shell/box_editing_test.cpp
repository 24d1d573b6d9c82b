// Editing box texts in an unlocked patcher through the window's events: a click in a text box's
// text selects the box and edits its text, keys go into the text, and a click elsewhere or
// Enter ends the editing and gives the box the new text (an object box makes its object again
// and keeps its cords). Checked through the boxes' texts, the saved lines, what the edited boxes
// do once the patcher is locked again, and the window's pixels (also kept as PNG files).
#include <gtest/gtest.h>

#include <string>

#include "platform/toolbox/ui_internal.h"
#include "toolbox/events.h"
#include "toolbox/scrap.h"
#include "uibox_fixture.h"

namespace {

class BoxEditing : public UiBoxTest {
 protected:
  void SetUp() override {
    UiBoxTest::SetUp();
    comment_classinit();
    number_classinit();
  }
  // The document in a shown window, unlocked and drawn anew.
  t_patcher *unlocked(const std::string &lines) {
    t_patcher *p = open(lines);
    if (!p) return nullptr;
    p->p_locked = 0;
    redraw(p);
    return p;
  }
  static void redraw(t_patcher *p) {
    GrafPtr saved;
    if (patcher_port(p, &saved)) patcher_update(p, nullptr);
    MacSetPort(saved);
    settle();
  }
  static void type(const std::string &keys) {
    for (char c : keys) tb_post_key(keyDown, uint8_t(c), 0, 0);
    settle();
  }
  static bool selected(t_box *b) { return b->b_flagsa & BOXA_SELECTED; }
  // The patcher fills the Edit menu's state record.
  static void chkmenu(t_patcher *p, int16_t *state) {
    method m = zgetfn((t_object *)p, gensym("chkmenu"));
    ASSERT_NE(m, nullptr);
    ((void *(*)(void *, int16_t *))m)(p, state);
  }
  // A click in the box's text, right of its last character (the caret goes to the end).
  static void click_text_end(t_patcher *p, t_box *b) { click_at(p->p_wind, b->b_rect.right - 4, b->b_rect.top + 6); }
  static std::string text_of(t_box *b) {
    Handle h = NewHandle(0);
    t_atom_long size = 0;
    atombuf_totext(b->b_text, h, &size);
    std::string s(*h, size_t(size));
    DisposeHandle(h);
    return s;
  }
};

// A message box: clicked, typed into, ended by a click on the empty patcher.
TEST_F(BoxEditing, MessageTextTypedEndsWithAClickElsewhere) {
  t_patcher *p = unlocked("#P message 40 40 90 196617 hello;\n#P newex 200 40 60 196617 print out;\n#P connect 1 0 0 0;\n");
  ASSERT_NE(p, nullptr);
  t_box *m = patcher_boxat(p, 1);
  t_wind *w = p->p_wind;
  EXPECT_NE(pixel(w, m->b_rect.left + 20, m->b_rect.top + 1), 0x000000u) << "a single frame";
  click_text_end(p, m);
  EXPECT_EQ(p->p_editbox, m);
  EXPECT_TRUE(selected(m));
  type(" there");
  EXPECT_EQ(text_of(m), "hello") << "the box's text changes only when the editing ends";
  EXPECT_EQ(pixel(w, m->b_rect.left + 20, m->b_rect.top + 1), 0x000000u) << "selected: framed twice";
  dump(w, "editing_message.png");

  click_at(w, 300, 200);
  EXPECT_EQ(p->p_editbox, nullptr);
  EXPECT_FALSE(selected(m));
  EXPECT_EQ(text_of(m), "hello there");
  EXPECT_NE(saved(p).find("#P message 40 40 90 196617 hello there;"), std::string::npos) << saved(p);
  EXPECT_NE(pixel(w, m->b_rect.left + 20, m->b_rect.top + 1), 0x000000u) << "no longer selected";
  dump(w, "edited_message.png");

  // Locked again, a click sends the new text.
  p->p_locked = 1;
  redraw(p);
  ConsoleCapture cap;
  click_at(w, m->b_rect.left + 5, m->b_rect.top + 5);
  EXPECT_NE(cap.text().find("out: hello there"), std::string::npos) << cap.text();
}

// An object box retyped: Enter ends the editing, the object is made again from the new text and
// its cords stay, in the saved lines and in what it does.
TEST_F(BoxEditing, ObjectBoxRetypedKeepsItsCords) {
  t_patcher *p = unlocked(
      "#P message 20 20 30 196617 5;\n#P newex 20 60 60 196617 + 1;\n#P newex 20 100 60 196617 print sum;\n"
      "#P connect 2 0 1 0;\n#P connect 1 0 0 0;\n");
  ASSERT_NE(p, nullptr);
  t_box *plus = patcher_boxat(p, 1);
  t_object *before = plus->b_obj;
  t_wind *w = p->p_wind;
  click_text_end(p, plus);
  ASSERT_EQ(p->p_editbox, plus);
  ASSERT_NE(plus->b_classword, nullptr) << "the field while editing";
  type(std::string(1, char(8)) + "10");
  dump(w, "editing_object.png");
  EXPECT_EQ(plus->b_obj, before) << "typing alone remakes nothing";
  tb_post_key(keyDown, 3, 0, 0);
  settle();
  EXPECT_EQ(p->p_editbox, nullptr);
  EXPECT_EQ(plus->b_classword, nullptr) << "the field goes with the editing";
  EXPECT_EQ(text_of(plus), "+ 10");
  const std::string text = saved(p);
  EXPECT_NE(text.find("#P newex 20 60 60 196617 + 10;\n"), std::string::npos) << text;
  EXPECT_NE(text.find("#P connect 2 0 1 0;\n#P connect 1 0 0 0;\n"), std::string::npos) << text;
  dump(w, "edited_object.png");

  p->p_locked = 1;
  redraw(p);
  ConsoleCapture cap;
  click_at(w, 25, 25);
  EXPECT_NE(cap.text().find("sum: 15"), std::string::npos) << cap.text();
}

// An interface box's name typed into an object box makes that box in its place, with the
// object box's cords where the new box has the inlets and outlets.
TEST_F(BoxEditing, InterfaceBoxNameTypedMakesThatBoxKeepingItsCords) {
  struct Case {
    const char *typed;
    const char *line;     // the new box's saved line starts so
    bool cords;           // it keeps both cords
    const char *printed;  // what "print sum" shows once the message box above is clicked
  } cases[] = {
      {"toggle", "#P toggle 20 60 ", true, "sum: 5"},
      {"Number", "#P number 20 60 ", true, "sum: 5"},
      {"slider", "#P slider 20 60 ", true, "sum: 5"},
      {"button", "#P button 20 60 ", true, "sum: bang"},
      {"flonum", "#P flonum 20 60 ", true, nullptr},
      {"comment", "#P comment 20 60 100 196617;", false, nullptr},
      {"message", "#P message 20 60 50 196617;", true, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    t_patcher *p = unlocked(
        "#P message 20 20 30 196617 5;\n#P newex 20 60 60 196617 + 1;\n#P newex 20 100 60 196617 print sum;\n"
        "#P connect 2 0 1 0;\n#P connect 1 0 0 0;\n");
    ASSERT_NE(p, nullptr);
    t_box *plus = patcher_boxat(p, 1);
    click_text_end(p, plus);
    ASSERT_EQ(p->p_editbox, plus);
    type(std::string(3, char(8)) + c.typed);
    tb_post_key(keyDown, 3, 0, 0);
    settle();
    EXPECT_EQ(p->p_editbox, nullptr);
    t_box *made = patcher_boxat(p, 1);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, plus);
    EXPECT_FALSE(isnewex(made));
    const std::string text = saved(p);
    EXPECT_NE(text.find(c.line), std::string::npos) << text;
    EXPECT_EQ(text.find("newex 20 60"), std::string::npos) << text;
    const bool both = text.find("#P connect 2 0 1 0;\n#P connect 1 0 0 0;\n") != std::string::npos;
    EXPECT_EQ(both, c.cords) << text;
    if (!c.cords) {
      EXPECT_EQ(text.find("#P connect"), std::string::npos) << text;
    }
    dump(p->p_wind, std::string("retyped_") + c.typed + ".png");
    // Nothing of the object box stays on the screen beyond the new box: its right edge is
    // background again.
    if (made->b_rect.right < 74) {
      EXPECT_EQ(pixel(p->p_wind, 79, 68), 0xFFFFFFu);
      EXPECT_EQ(pixel(p->p_wind, 74, 68), 0xFFFFFFu);
    }
    if (c.printed) {
      p->p_locked = 1;
      redraw(p);
      ConsoleCapture cap;
      click_at(p->p_wind, 25, 25);
      EXPECT_NE(cap.text().find(c.printed), std::string::npos) << cap.text();
    }
    freeobject((t_object *)p);
    patchers.clear();
    settle();
  }
}

// The Edit menu's commands reach the text being edited in an unlocked patcher: copy and cut put
// the selection on the program's clipboard, paste puts it into another box's text; the menu is
// enabled as far as they apply.
TEST_F(BoxEditing, EditCommandsGoToTheEditedTextThroughTheClipboard) {
  t_patcher *p = unlocked("#P message 40 40 90 196617 hello;\n#P comment 40 100 90 196617 was;\n");
  ASSERT_NE(p, nullptr);
  t_box *m = patcher_boxat(p, 1), *c = patcher_boxat(p, 0);
  t_wind *w = p->p_wind;
  int16_t state[38] = {};  // the Edit menu's state record
  click_text_end(p, m);
  ASSERT_EQ(p->p_editbox, m);
  chkmenu(p, state);
  EXPECT_EQ(state[0], 0) << "a caret: nothing to cut or copy";
  TESetSelect(0, 5, tebox_te(textbox_field(m)));
  chkmenu(p, state);
  EXPECT_EQ(state[0], 1);
  editmenu_command(w, kEditCopy);
  settle();
  auto scrap_text = [] {
    Handle h = NewHandle(0);
    int32_t offset = 0;
    const int32_t n = GetScrap(h, TB_FOURCC('T', 'E', 'X', 'T'), &offset);
    std::string s = n > 0 ? std::string(*h, size_t(n)) : std::string();
    DisposeHandle(h);
    return s;
  };
  EXPECT_EQ(scrap_text(), "hello");
  // Pasted at the end of the comment's text.
  click_text_end(p, c);
  ASSERT_EQ(p->p_editbox, c);
  chkmenu(p, state);
  EXPECT_EQ(state[1], 1) << "text on the clipboard: paste applies";
  type(" ");
  editmenu_command(w, kEditPaste);
  settle();
  tb_post_key(keyDown, 3, 0, 0);
  settle();
  EXPECT_EQ(text_of(c), "was hello");
  // Cut takes the text out of the box it is edited in.
  click_text_end(p, m);
  TESetSelect(0, 5, tebox_te(textbox_field(m)));
  type("");
  ZeroScrap();
  editmenu_command(w, kEditCut);
  settle();
  EXPECT_EQ(scrap_text(), "hello");
  type("bye");
  tb_post_key(keyDown, 3, 0, 0);
  settle();
  EXPECT_EQ(text_of(m), "bye");
  EXPECT_NE(saved(p).find("#P message 40 40 90 196617 bye;"), std::string::npos) << saved(p);
  dump(w, "edit_commands.png");
  // A locked patcher's boxes take no text commands: nothing is edited there.
  p->p_locked = 1;
  chkmenu(p, state);
  EXPECT_EQ(state[0], 0);
}

uint32_t caret_ticks_now = 1000;
uint32_t caret_ticks() { return caret_ticks_now; }

// The caret of the edited text blinks from the event timer's visits, which are planned for it
// only while a text is edited: before and after, nothing wakes the program.
TEST_F(BoxEditing, CaretBlinksOnlyWhileATextIsEdited) {
  tbx::set_tick_source(caret_ticks);
  t_patcher *p = unlocked("#P message 40 40 90 196617 hello;\n");
  ASSERT_NE(p, nullptr);
  t_box *m = patcher_boxat(p, 0);
  main_eventtimerproc();
  EXPECT_EQ(main_idledue(), INT64_MAX) << "nothing edited: no visit wanted";
  click_text_end(p, m);
  ASSERT_EQ(p->p_editbox, m);
  TEHandle te = tebox_te(textbox_field(m));
  main_eventtimerproc();
  EXPECT_NE(main_idledue(), INT64_MAX) << "the caret wants its next visit";
  const int16_t shown = (*te)->caretState;
  // Half a period: on and off in turn, nothing between.
  caret_ticks_now += 29;
  main_eventtimerproc();
  EXPECT_EQ((*te)->caretState, shown);
  caret_ticks_now += 1;
  main_eventtimerproc();
  EXPECT_NE((*te)->caretState, shown);
  caret_ticks_now += 30;
  main_eventtimerproc();
  EXPECT_EQ((*te)->caretState, shown);
  tb_post_key(keyDown, 3, 0, 0);
  settle();
  EXPECT_EQ(p->p_editbox, nullptr);
  main_eventtimerproc();
  EXPECT_EQ(main_idledue(), INT64_MAX) << "editing ended: no visit wanted";
  tbx::set_tick_source(nullptr);
}

// A comment edited and ended with Enter; a text box clicked outside its text, and a box without
// text, are only selected; a click on no box selects none.
TEST_F(BoxEditing, CommentEndsWithEnterAndOtherClicksOnlySelect) {
  t_patcher *p = unlocked(
      "#P comment 20 20 100 196617 note;\n#P number 20 60 35 9 0 0 0 3 0 0 0 222 222 222 222 222 222 0 0 0;\n");
  ASSERT_NE(p, nullptr);
  t_box *comment = patcher_boxat(p, 1), *number = patcher_boxat(p, 0);
  t_wind *w = p->p_wind;
  click_text_end(p, comment);
  ASSERT_EQ(p->p_editbox, comment);
  type(" taken");
  tb_post_key(keyDown, 3, 0, 0);
  settle();
  EXPECT_EQ(p->p_editbox, nullptr);
  EXPECT_TRUE(selected(comment)) << "Enter ends the editing, the box stays selected";
  EXPECT_NE(saved(p).find("#P comment 20 20 100 196617 note taken;"), std::string::npos) << saved(p);
  dump(w, "edited_comment.png");

  ConsoleCapture cap;
  click_at(w, number->b_rect.left + 10, number->b_rect.top + 5);
  EXPECT_TRUE(selected(number));
  EXPECT_FALSE(selected(comment));
  EXPECT_EQ(p->p_editbox, nullptr);
  type("7");
  EXPECT_NE(saved(p).find("#P number 20 60"), std::string::npos);
  EXPECT_EQ(cap.text(), "") << "an unlocked number box is not operated";
  click_at(w, 300, 200);
  EXPECT_FALSE(selected(number));
}

// The box being edited is freed: the keys and the click that follow touch nothing of it
// (AddressSanitizer would report a touch).
TEST_F(BoxEditing, AFreedEditedBoxIsForgotten) {
  t_patcher *p = unlocked("#P message 40 40 90 196617 gone;\n#P comment 40 100 90 196617 stays;\n");
  ASSERT_NE(p, nullptr);
  t_box *m = patcher_boxat(p, 1);
  click_text_end(p, m);
  ASSERT_EQ(p->p_editbox, m);
  freeobject((t_object *)m);
  settle();
  type("xy");
  click_at(p->p_wind, 300, 200);
  EXPECT_EQ(p->p_editbox, nullptr);
  EXPECT_NE(saved(p).find("#P comment 40 100 90 196617 stays;"), std::string::npos) << saved(p);
}

}  // namespace

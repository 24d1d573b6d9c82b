// Message, comment, inlet, outlet and placeholder boxes in a shown patcher window: their saved
// lines written back byte for byte, the message box's click (sent at once, pressed until the
// release), editing through the auto-growing text field, the box messages the patcher drives
// them with, and their drawing checked at pixels of the window (also kept as PNG files).
#include <atomic>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "../support/thread_test.h"
#include "binbuf_text.h"
#include "console_capture.h"
#include "kel/kel_qelem.h"
#include "kel/kel_sysmem.h"
#include "kernel/kernel_internal.h"
#include "patcher/patcher_internal.h"
#include "platform/toolbox/png_write.h"
#include "shell/ui/uibox.h"
#include "toolbox/fonts.h"
#include "wind_fixture.h"

namespace {

class TextBoxes : public ShownPatcherTest {
 protected:
  void SetUp() override {
    ShownPatcherTest::SetUp();
    message_classinit();
    comment_classinit();
    inoutbox_classinit();
    uibogus_classinit();
  }
  // A document read, its window shown and drawn; lock 0 leaves it unlocked.
  t_patcher *open(const std::string &boxes, int lock = 1) {
    const std::string text = "#N vpatcher 40 40 440 340;\n" + boxes + "#P pop;\n";
    t_patcher *p = patcher_loadtext(text.data(), t_atom_long(text.size()));
    if (!p) return nullptr;
    patchers.push_back(p);
    p->p_locked = char(lock);
    patcher_wvis(p);
    settle();
    redraw(p);
    return p;
  }
  // The whole window drawn anew.
  static void redraw(t_patcher *p) {
    GrafPtr saved;
    if (patcher_port(p, &saved)) patcher_update(p, nullptr);
    MacSetPort(saved);
  }
  // The lines a patcher's boxes write, in the document's text form.
  static std::string saved(t_patcher *p) {
    t_binbuf *b = binbuf_new();
    patcher_save(p, b);
    std::string text = binbuf_gettext(b);
    freeobject((t_object *)b);
    return text;
  }
  static uint32_t palette(int16_t index) {
    const RGBColor c = uibox_palette(index);
    return uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | (c.blue >> 8);
  }
  static void dump(t_wind *w, const char *name) {
    const std::filesystem::path out = std::filesystem::path(KEL_BINARY_DIR) / "test-output";
    std::filesystem::create_directories(out);
    ASSERT_EQ(tb_port_write_png((GrafPtr)w->w_syswind, (out / name).c_str()), noErr);
  }
  // A private message, called as the runtime calls it.
  static void call(t_box *b, const char *name) {
    method m = zgetfn(b, gensym(name));
    ASSERT_NE(m, nullptr) << name;
    m(b);
  }
  static int16_t line_height(t_box *b) { return (*tebox_te(textbox_field(b)))->lineHeight; }
  static std::string field_text(t_box *b) {
    const TERec &r = **tebox_te(textbox_field(b));
    return std::string(*r.hText, size_t(r.teLength));
  }
  static std::string atoms_text(t_box *b) {
    Handle h = NewHandle(0);
    t_atom_long size = 0;
    atombuf_totext(b->b_text, h, &size);
    std::string s(*h, size_t(size));
    DisposeHandle(h);
    return s;
  }

  AppResources resources;  // the drawing palette
};

// Each kind of box line, read in a shown window and written back: the same bytes.
TEST_F(TextBoxes, SavedLinesComeBackByteForByte) {
  const char *cases[] = {
      "#P message 120 20 50 196617 hello;\r\n",
      "#P hidden message 20 40 80 196617 set \\$1 \\$2 \\, bang \\; dest 3.5 sym;\r\n",
      "#P message -32768 32767 32767 196617 edge;\r\n#B color 15;\r\n",
      "#P message 10 10 60 2147418367 huge font;\r\n",
      "#P message 10 10 60 196617;\r\n",
      // Font 0 at a size of 13 or more writes a word the older packed form would read as another
      // font; the box-font line before it gives the font back.
      "#P window setfont Chicago 14.;\r\n#P message 10 10 60 14 system font;\r\n",
      "#P comment 200 20 120 196617 a note with words;\r\n",
      "#P comment 20 20 100 196617 coloured;\r\n#B frgb 255 0 128;\r\n",
      "#P comment 20 20 100 196617 boxed;\r\n#B color 3;\r\n",
      "#P user com 20 20 100 196617 2;\r\n#K set 0 16706 -5791;\r\n#K end;\r\n",
      "#N comlet left operand;\r\n#P inlet 20 30 15 0;\r\n",
      "#P hidden outlet -32768 32767 15 0;\r\n",
      "#P user foo 30 40 120 20 7;\r\n",
      "#P user gadget -32768 32767 2147483647 -2147483648 1.5 word;\r\n",
  };
  for (const char *line : cases) {
    ConsoleCapture cap;
    t_patcher *p = open(line);
    ASSERT_NE(p, nullptr) << line;
    const std::string out = saved(p);
    EXPECT_NE(out.find(line), std::string::npos) << line << "\nsaved:\n" << out << cap.text();
  }
}

// A box in font 0 at size 14 reads back in font 0 at size 14, not in the font its word alone
// names (font 1 at size 20).
TEST_F(TextBoxes, FontZeroReadsBackAsItself) {
  t_patcher *p = open("#P window setfont Chicago 14.;\n#P message 10 10 60 14 system font;\n");
  ASSERT_NE(p, nullptr);
  auto *x = (t_textbox *)p->p_firstbox;
  EXPECT_EQ(x->t_box_part.b_font, 0);
  EXPECT_EQ(x->t_fontsize, 14);
  const std::string once = saved(p);
  const size_t from = once.find("#P window"), to = once.find("#P pop");
  ASSERT_NE(from, std::string::npos) << once;
  t_patcher *again = open(once.substr(from, to - from));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(saved(again), once);
}

// A comment line waits for the next inlet or outlet box of its own document only: one left at
// the end of a document, freed since, never reaches a box of the document read next.
TEST_F(TextBoxes, AComletStaysWithItsDocument) {
  t_patcher *left = open("#P message 10 10 50 196617 a;\n#N comlet stray words;\n");
  ASSERT_NE(left, nullptr);
  freeobject((t_object *)left);
  settle();
  t_patcher *next = open("#P inlet 20 30 15 0;\n");
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(saved(next).find("comlet"), std::string::npos) << saved(next);
  // Inside one document it goes to the next inlet or outlet box, past other boxes.
  t_patcher *own = open("#N comlet kept;\n#P comment 10 10 50 196617 hi;\n#P outlet 20 30 15 0;\n");
  ASSERT_NE(own, nullptr);
  EXPECT_NE(saved(own).find("#N comlet kept;\r\n#P outlet 20 30 15 0;"), std::string::npos) << saved(own);
}

// A wide comment edited in the window saves what the field holds, byte for byte, however many
// lines its units take.
TEST_F(TextBoxes, WideCommentSavesTheFieldsText) {
  t_patcher *p = open("#P user com 20 20 100 196617 1;\n#K set 0 16706;\n#K end;\n", 0);
  t_box *c = p->p_firstbox;
  ASSERT_NE(textbox_field(c), nullptr);
  EXPECT_EQ(field_text(c), "AB");
  std::string text(250 * 2 - 1, 'x');
  text[7] = ';';
  text[8] = '\r';
  tebox_settext(text.data(), t_atom_long(text.size()), textbox_field(c));
  const std::string out = saved(p);
  EXPECT_NE(out.find("#P user com 20 20 100 196617 250;"), std::string::npos) << out;
  EXPECT_NE(out.find("#K set 0 30840"), std::string::npos) << out;
  EXPECT_NE(out.find("#K set 100 "), std::string::npos);
  EXPECT_NE(out.find("#K set 200 "), std::string::npos);
  // Read again, the field holds the same bytes.
  t_patcher *again = patcher_loadtext(out.data(), t_atom_long(out.size()));
  ASSERT_NE(again, nullptr);
  patchers.push_back(again);
  patcher_wvis(again);
  settle();
  EXPECT_EQ(field_text(again->p_firstbox), text);
}

// An ordinary comment put into the wide form saves the field's separators and line breaks as
// characters.
TEST_F(TextBoxes, SavemodeKeepsSeparatorsAsCharacters) {
  t_patcher *p = open("#P comment 20 20 100 196617 plain;\n", 0);
  t_box *c = p->p_firstbox;
  const std::string text = "a; b,\rc";
  tebox_settext(text.data(), t_atom_long(text.size()), textbox_field(c));
  t_atom one;
  atom_setlong(&one, 1);
  typedmess((t_object *)c, gensym("savemode"), 1, &one);
  const std::string out = saved(p);
  EXPECT_NE(out.find("#P user com 20 20 100 196617 4;"), std::string::npos) << out;
  t_patcher *again = patcher_loadtext(out.data(), t_atom_long(out.size()));
  ASSERT_NE(again, nullptr);
  patchers.push_back(again);
  patcher_wvis(again);
  settle();
  EXPECT_EQ(field_text(again->p_firstbox), text);
}

// A click sends the text at once; the box looks pressed until the button is released.
TEST_F(TextBoxes, MessageClickSendsAndFlashesUntilTheRelease) {
  t_patcher *p = open("#P message 40 40 80 196617 \\; tbout clicked \\$1;\n");
  t_box *m = p->p_firstbox;
  t_wind *w = p->p_wind;
  ConsoleCapture cap;
  t_object *print = (t_object *)newinstance(gensym("print"), 0, nullptr);
  ASSERT_NE(print, nullptr);
  gensym("tbout")->s_thing = print;
  const int inside_h = m->b_rect.right - 5, bottom = m->b_rect.bottom;
  EXPECT_EQ(pixel(w, inside_h, m->b_rect.top + 1), palette(21));
  dump(w, "message_normal.png");

  tb_post_mouse(mouseDown, at(w, 50, 45), 0);
  dispatch_all();
  EXPECT_NE(cap.text().find("print: clicked 0"), std::string::npos) << cap.text();
  // Pressed: a dark edge along the top and the left, a light one along the bottom.
  EXPECT_EQ(pixel(w, inside_h, m->b_rect.top + 1), palette(26));
  EXPECT_EQ(pixel(w, m->b_rect.left + 1, m->b_rect.top + 5), palette(26));
  EXPECT_EQ(pixel(w, inside_h, bottom - 2), palette(0));
  dump(w, "message_flashing.png");

  tb_post_mouse(mouseUp, at(w, 50, 45), 0);
  settle();
  EXPECT_EQ(pixel(w, inside_h, m->b_rect.top + 1), palette(21));
  EXPECT_EQ(pixel(w, inside_h, bottom - 2), palette(21));
  EXPECT_EQ(pixel(w, m->b_rect.left + 1, m->b_rect.top + 5), palette(21));
  EXPECT_EQ(pixel(w, inside_h, bottom - 1), 0x000000u) << "the frame";
  gensym("tbout")->s_thing = nullptr;
  freeobject(print);
}

// A release after the box is gone touches nothing.
TEST_F(TextBoxes, ReleaseAfterTheBoxIsFreed) {
  t_patcher *p = open("#P message 40 40 80 196617 bye;\n");
  t_wind *w = p->p_wind;
  tb_post_mouse(mouseDown, at(w, 50, 45), 0);
  dispatch_all();
  freeobject((t_object *)p->p_firstbox);
  tb_post_mouse(mouseUp, at(w, 50, 45), 0);
  settle();
}

// "set" redraws the box with the new text; the field follows the atoms.
TEST_F(TextBoxes, SetRedrawsWithTheNewText) {
  t_patcher *p = open("#P message 40 40 120 196617 a;\n");
  t_box *m = p->p_firstbox;
  t_wind *w = p->p_wind;
  const int before = colour_count(w, m->b_rect.left + 2, m->b_rect.top + 2, m->b_rect.right - 2, m->b_rect.bottom - 2, 0);
  t_atom words[3];
  atom_setsym(words, gensym("much"));
  atom_setsym(words + 1, gensym("longer"));
  atom_setlong(words + 2, 42);
  typedmess((t_object *)m, gensym("set"), 3, words);
  settle();
  EXPECT_EQ(field_text(m), "much longer 42");
  const int after = colour_count(w, m->b_rect.left + 2, m->b_rect.top + 2, m->b_rect.right - 2, m->b_rect.bottom - 2, 0);
  EXPECT_GT(after, before + 10);
}

// Typing into a message box of an unlocked patcher: the field wraps and grows, the box follows
// it, and ending the edit gives the box the typed text with its new $-arguments.
TEST_F(TextBoxes, EditingGrowsTheBoxAndTakesTheText) {
  t_patcher *p = open("#P message 40 40 60 196617;\n", 0);
  auto *m = (t_box *)p->p_firstbox;
  t_tebox *field = textbox_field(m);
  ASSERT_NE(field, nullptr);
  const int16_t lh = line_height(m);
  const int16_t one_line = int16_t(m->b_rect.bottom - m->b_rect.top);
  // Font 3 at size 9: the text sits 2 pixels up and the view is a pixel short of its lines.
  EXPECT_EQ((*tebox_te(field))->destRect.top, m->b_rect.top + 2 - 2);
  EXPECT_EQ(one_line, lh - 1 + 4);

  method bclick = zgetfn(m, gensym("bclick"));
  ASSERT_NE(bclick, nullptr);
  EXPECT_EQ(((void *(*)(void *, t_atom_long, Point))bclick)(m, 0, Point{int16_t(m->b_rect.top + 4), int16_t(m->b_rect.left + 4)}), (void *)1);
  EXPECT_EQ(((void *(*)(void *, t_atom_long, Point))bclick)(m, 0, Point{int16_t(m->b_rect.top - 4), m->b_rect.left}), nullptr);
  for (char c : std::string("; tbout typed $1 $2 words wrap")) textbox_key(m, c);
  EXPECT_GE((*tebox_te(field))->nLines, 3);
  EXPECT_EQ(m->b_rect.bottom - m->b_rect.top, (*tebox_te(field))->nLines * lh - 1 + 4);
  EXPECT_EQ(m->b_rect.right - m->b_rect.left, 60) << "the width stays";
  // Backspacing over the wrapped words shrinks it again.
  for (int i = 0; i < 11; i++) textbox_key(m, 8);
  const int lines = (*tebox_te(field))->nLines;
  EXPECT_EQ(m->b_rect.bottom - m->b_rect.top, lines * lh - 1 + 4);

  call(m, "btext");
  EXPECT_FALSE((*tebox_te(field))->active);
  EXPECT_EQ(atoms_text(m), ";\r\ntbout typed $1 $2");
  ConsoleCapture cap;
  t_object *print = (t_object *)newinstance(gensym("print"), 0, nullptr);
  gensym("tbout")->s_thing = print;
  t_atom two[2];
  atom_setlong(two, 4);
  atom_setlong(two + 1, 5);
  typedmess((t_object *)m, gensym("list"), 2, two);
  EXPECT_NE(cap.text().find("print: typed 4 5"), std::string::npos) << cap.text();
  gensym("tbout")->s_thing = nullptr;
  freeobject(print);
}

// Selection by click and Shift-click: the anchor is the end away from the click.
TEST_F(TextBoxes, ShiftClickExtendsFromTheFarEnd) {
  t_patcher *p = open("#P message 40 40 200 196617 abcdefghij;\n", 0);
  t_box *m = p->p_firstbox;
  t_tebox *field = textbox_field(m);
  TEHandle te = tebox_te(field);
  const int16_t v = int16_t(m->b_rect.top + 5);
  TESetSelect(2, 2, te);
  const Point at6 = TEGetPoint(6, te);
  tebox_click(0x200, field, Point{v, at6.h});
  EXPECT_EQ((*te)->selStart, 2);
  EXPECT_EQ((*te)->selEnd, 6);
  EXPECT_EQ(field->te_anchor, 2);
  const Point at1 = TEGetPoint(1, te);
  tebox_click(0x200, field, Point{v, at1.h});
  EXPECT_EQ((*te)->selStart, 1);
  EXPECT_EQ(field->te_anchor, (*te)->selEnd);
}

// The field alone: one line when empty, three when the text wraps to three (with one call of
// the owner), no recount for a move, and the copy of its text.
int16_t calls_seen = 0;
int16_t count_calls(void *, t_tebox *, const Rect *, int16_t) {
  calls_seen++;
  return 0;
}

TEST_F(TextBoxes, FieldFollowsItsLines) {
  t_patcher *p = open("");
  GrafPtr saved;
  ASSERT_TRUE(patcher_port(p, &saved));
  const Rect r{10, 10, 30, 70};
  t_tebox *f = tebox_new(&r, 3, 9, count_calls, nullptr, 0);
  ASSERT_NE(f, nullptr);
  TEHandle te = tebox_te(f);
  const int16_t lh = (*te)->lineHeight;
  EXPECT_EQ((*te)->destRect.top, 8);
  EXPECT_EQ((*te)->viewRect.bottom, 10 - 1 + lh);
  calls_seen = 0;
  tebox_settext("", 0, f);
  EXPECT_EQ((*te)->viewRect.bottom, 10 - 1 + lh) << "empty: one line";
  calls_seen = 0;
  for (char c : std::string("one two three four five six seven")) tebox_key(f, c);
  EXPECT_EQ((*te)->nLines, 3);
  EXPECT_EQ((*te)->viewRect.bottom, 10 - 1 + 3 * lh);
  EXPECT_EQ((*te)->destRect.bottom, (*te)->viewRect.bottom);
  EXPECT_EQ(calls_seen, 2) << "once onto the second line, once onto the third";
  calls_seen = 0;
  const Rect moved{50, 100, int16_t(50 + (*te)->viewRect.bottom - 10), 160};
  tebox_setrect(&moved, f);
  EXPECT_EQ(calls_seen, 0);
  EXPECT_EQ((*te)->destRect.left, 102);
  // Another font has no shift.
  const Rect plain{10, 10, 30, 70};
  t_tebox *g = tebox_new(&plain, 4, 12, nullptr, nullptr, 0);
  EXPECT_EQ((*tebox_te(g))->destRect.top, 10);
  EXPECT_EQ((*tebox_te(g))->viewRect.bottom, 10 + (*tebox_te(g))->lineHeight);
  tebox_free(g);

  char *copy = nullptr;
  tebox_settext("hello", 5, f);
  tebox_copytext(f, &copy);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::string(copy, 8), std::string("hello\0\0\0", 8));
  tebox_settext("hi", 2, f);
  tebox_copytext(f, &copy);
  EXPECT_EQ(std::string(copy, 4), std::string("hi\0\0", 4));
  sysmem_freeptr(copy);
  tebox_free(f);
  MacSetPort(saved);
}

// The box messages the patcher drives text boxes with.
TEST_F(TextBoxes, VisInvisBsizeTextport) {
  t_patcher *p = open("#P message 40 40 80 196617 words here;\n#P comment 40 80 80 196617 a note;\n");
  for (t_box *b = p->p_firstbox; b; b = b->b_next) {
    ASSERT_NE(textbox_field(b), nullptr);
    call(b, "invis");
    EXPECT_EQ(textbox_field(b), nullptr);
    call(b, "vis");
    EXPECT_EQ(textbox_field(b), nullptr) << "made when first needed";
    ASSERT_NE(textbox_needfield((t_textbox *)b), nullptr);
    // Moved, the field follows the text area.
    b->b_rect.left = int16_t(b->b_rect.left + 30);
    b->b_rect.right = int16_t(b->b_rect.right + 30);
    call(b, "bsize");
    EXPECT_EQ((*tebox_te(textbox_field(b)))->viewRect.left, b->b_rect.left + 1);
    GrafPtr port = (GrafPtr)p->p_wind->w_syswind;
    method textport = zgetfn(b, gensym("textport"));
    ASSERT_NE(textport, nullptr);
    const int16_t left = b->b_rect.left;
    ((void *(*)(void *, GrafPtr, t_atom_long, t_atom_long))textport)(b, port, 5, 7);
    EXPECT_EQ(b->b_rect.left, left + 5);
    EXPECT_EQ((*tebox_te(textbox_field(b)))->viewRect.left, left + 6);
    EXPECT_EQ((*tebox_te(textbox_field(b)))->inPort, port);
    char word[16];
    textbox_firstword(b, word, sizeof word);
    EXPECT_TRUE(std::string(word) == "words" || std::string(word) == "a") << word;
  }
  // Messages that do nothing yet are understood.
  ConsoleCapture cap;
  typedmess((t_object *)p->p_firstbox->b_next, gensym("open"), 0, nullptr);
  settle();
  for (t_box *b = p->p_firstbox; b; b = b->b_next) call(b, "info");
  EXPECT_EQ(cap.text().find("understand"), std::string::npos) << cap.text();
}

// A comment's "set" reaches its field later; colour and erase.
TEST_F(TextBoxes, CommentSetColourAndDrawing) {
  t_patcher *p = open("#P comment 40 40 120 196617 first;\n");
  t_box *c = p->p_firstbox;
  t_wind *w = p->p_wind;
  t_atom word;
  atom_setsym(&word, gensym("second"));
  typedmess((t_object *)c, gensym("set"), 1, &word);
  settle();
  EXPECT_EQ(field_text(c), "second");
  t_atom n;
  atom_setlong(&n, 4);
  typedmess((t_object *)c, gensym("color"), 1, &n);
  settle();
  RGBColor four;
  box_getcolor(nullptr, 4, &four);
  const uint32_t rgb4 = uint32_t(four.red >> 8) << 16 | uint32_t(four.green >> 8) << 8 | (four.blue >> 8);
  EXPECT_GT(colour_count(w, c->b_rect.left, c->b_rect.top, c->b_rect.right, c->b_rect.bottom, rgb4), 5);
  EXPECT_EQ(colour_count(w, c->b_rect.left, c->b_rect.top, c->b_rect.right, c->b_rect.bottom, 0), 0);
  // No frame in a locked patcher: the corner shows the background.
  EXPECT_EQ(pixel(w, c->b_rect.left, c->b_rect.top), 0xFFFFFFu);
  dump(w, "comment_locked.png");
  // Unlocked: a dotted frame.
  p->p_locked = 0;
  redraw(p);
  const int dots = c->b_rect.right - c->b_rect.left - colour_count(w, c->b_rect.left, c->b_rect.top, c->b_rect.right, c->b_rect.top + 1, 0xFFFFFFu);
  EXPECT_GT(dots, 10);
  EXPECT_LT(dots, c->b_rect.right - c->b_rect.left);
  dump(w, "comment_unlocked.png");
}

// Inlet and outlet boxes: the triangle in palette colour 24 with its shaded edges.
TEST_F(TextBoxes, InletAndOutletTriangles) {
  t_patcher *p = open("#P inlet 20 30 15 0;\n#P outlet 60 30 15 0;\n");
  t_wind *w = p->p_wind;
  dump(w, "inoutlet.png");
  // Inlet: base one pixel below the top, apex at (20 + 6, 30 + 8).
  EXPECT_EQ(pixel(w, 26, 34), palette(24));
  EXPECT_EQ(pixel(w, 26, 30 + 11), palette(21));
  EXPECT_EQ(pixel(w, 20, 30), 0x000000u) << "the frame";
  EXPECT_GE(colour_count(w, 20, 31, 26, 38, palette(0)), 4) << "the light left slope";
  EXPECT_GE(colour_count(w, 27, 31, 35, 38, palette(26)), 4) << "the dark right slope";
  EXPECT_EQ(colour_count(w, 27, 31, 35, 38, palette(0)), 0);
  // Outlet: base along bottom - 1, apex at (60 + 7, 45 - 8).
  EXPECT_EQ(pixel(w, 67, 41), palette(24));
  EXPECT_EQ(pixel(w, 67, 33), palette(21));
  // Selected boxes draw the same.
  p->p_firstbox->b_flagsa |= BOXA_SELECTED;
  redraw(p);
  EXPECT_EQ(pixel(w, 67, 41), palette(24));
}

// Each kind of box, drawn normal and selected (and the message box flashing): a pixel of its
// frame, one of its inside and the ink of its text.
TEST_F(TextBoxes, EachKindDrawsItsLook) {
  struct Case {
    const char *line;
    int frame_h, frame_v;   // offsets from the box's top left
    int inside_h, inside_v;
    int16_t inside;         // palette colour, or -1 for the window's white
    bool framed;
  };
  const Case cases[] = {
      {"#P message 40 40 80 196617 some words;\n", 40, 0, 70, 2, 21, true},
      {"#P comment 40 40 80 196617 some words;\n", 40, 0, 70, 2, -1, false},
      {"#P inlet 40 40 15 0;\n", 7, 14, 7, 11, 21, true},
      {"#P outlet 40 40 15 0;\n", 7, 0, 7, 3, 21, true},
      {"#P user foo 40 40 1 2;\n", 0, 0, 70, 8, -1, true},
  };
  for (const Case &c : cases) {
    for (bool selected : {false, true}) {
      for (bool flashing : {false, true}) {
        t_patcher *p = open(c.line);
        ASSERT_NE(p, nullptr);
        t_box *b = p->p_firstbox;
        t_wind *w = p->p_wind;
        if (selected) {
          b->b_flagsa |= BOXA_SELECTED;
          redraw(p);
        }
        const bool message = std::string(c.line).find("message") != std::string::npos;
        if (flashing && !message) continue;
        if (flashing) {
          tb_post_mouse(mouseDown, at(w, b->b_rect.left + 5, b->b_rect.top + 5), 0);
          dispatch_all();
        }
        const std::string what = std::string(c.line) + (selected ? " selected" : "") + (flashing ? " flashing" : "");
        const int16_t left = b->b_rect.left, top = b->b_rect.top;
        EXPECT_EQ(pixel(w, left + c.frame_h, top + c.frame_v) == 0x000000u, c.framed) << what;
        const uint32_t inside = c.inside < 0 ? 0xFFFFFFu : palette(c.inside);
        if (flashing) {
          EXPECT_EQ(pixel(w, left + c.inside_h, top + 1), palette(26)) << what;
        } else {
          EXPECT_EQ(pixel(w, left + c.inside_h, top + c.inside_v), inside) << what;
        }
        if (!std::string(c.line).starts_with("#P inlet") && !std::string(c.line).starts_with("#P outlet")) {
          EXPECT_GT(colour_count(w, left + 2, top + 2, left + 40, b->b_rect.bottom - 2, 0x000000u), 5) << what;
        }
        if (flashing) {
          dump(w, "message_flashing_selected.png");
          tb_post_mouse(mouseUp, at(w, b->b_rect.left + 5, b->b_rect.top + 5), 0);
          settle();
          EXPECT_EQ(pixel(w, left + c.inside_h, top + 1), inside) << what;
        }
        freeobject((t_object *)p);
        patchers.pop_back();
        settle();
      }
    }
  }
}

// A message box with a box colour is filled with it; on a dark colour the text is light.
TEST_F(TextBoxes, MessageBoxColours) {
  struct Case {
    int16_t index;
    bool light_text;
  };
  for (const Case c : {Case{15, false}, Case{12, true}}) {
    const std::string line = "#P message 40 40 80 196617 words;\n#B color " + std::to_string(c.index) + ";\n";
    t_patcher *p = open(line);
    t_box *m = p->p_firstbox;
    t_wind *w = p->p_wind;
    RGBColor rgb;
    box_getcolor(nullptr, c.index, &rgb);
    const uint32_t fill = uint32_t(rgb.red >> 8) << 16 | uint32_t(rgb.green >> 8) << 8 | (rgb.blue >> 8);
    EXPECT_EQ(pixel(w, m->b_rect.right - 5, m->b_rect.top + 2), fill) << c.index;
    const uint32_t text = c.light_text ? 0xFFFFFFu : 0x000000u;
    EXPECT_GT(colour_count(w, m->b_rect.left + 2, m->b_rect.top + 2, m->b_rect.left + 40, m->b_rect.bottom - 2, text), 5)
        << c.index;
  }
}

// The placeholder: a dotted frame 100 by 17 with the class name in brackets.
TEST_F(TextBoxes, PlaceholderShowsItsClass) {
  t_patcher *p = open("#P user foo 30 40 120 20 7;\n");
  t_wind *w = p->p_wind;
  t_box *b = p->p_firstbox;
  EXPECT_EQ(b->b_rect.right - b->b_rect.left, 100);
  EXPECT_EQ(b->b_rect.bottom - b->b_rect.top, 17);
  dump(w, "placeholder.png");
  const int frame = colour_count(w, 30, 40, 130, 41, 0x000000u);
  EXPECT_GT(frame, 30);
  EXPECT_LT(frame, 70) << "dotted";
  EXPECT_GT(colour_count(w, 33, 42, 60, 55, 0x000000u), 10) << "(foo)";
  EXPECT_EQ(colour_count(w, 70, 42, 128, 55, 0x000000u), 0);
  ConsoleCapture cap;
  t_atom one;
  atom_setlong(&one, 1);
  typedmess((t_object *)b, gensym("int"), 1, &one);
  typedmess((t_object *)b, gensym("whatever"), 1, &one);
  EXPECT_TRUE(cap.text().empty()) << cap.text();
}

}  // namespace

namespace {

// Values reaching a shown message box on the scheduler's thread (overdrive) change its text
// while the main thread's redraws copy the text into the field: the text is changed and read
// under the kernel lock, and the field ends with the last text set.
class TextBoxesThreads : public TextBoxes {};

KEL_THREAD_TEST_F(TextBoxesThreads, SetOnTheTimerThreadWhileRedrawing) {
  t_patcher *p = open("#P message 40 40 120 196617 start;\n");
  t_box *m = p->p_firstbox;
  __atomic_store_n(&kel_overdrive, 1, __ATOMIC_RELEASE);
  std::atomic<bool> done{false};
  std::thread timer([&] {
    for (int i = 0; i < 500; i++) {
      t_atom words[2];
      atom_setsym(words, gensym("value"));
      atom_setlong(words + 1, i);
      critical_enter(nullptr);
      typedmess((t_object *)m, gensym(i % 2 ? "append" : "set"), 2, words);
      critical_exit(nullptr);
    }
    done = true;
  });
  while (!done) qelem_run();
  timer.join();
  __atomic_store_n(&kel_overdrive, 0, __ATOMIC_RELEASE);
  settle();
  EXPECT_EQ(field_text(m), "value 498 value 499");
}

}  // namespace

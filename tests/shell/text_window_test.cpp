// The text editor window and its control: a table of edits with their undo and redo, find with
// and without case, the three line-end forms, saving (a failed save keeps the old file), drawing
// checked at pixels of a PNG dump, and the find object: replace-all that ends, its case flag,
// and a target window freed while the find object lives.
#include <filesystem>
#include <string>
#include <vector>

#include "console_capture.h"
#include "file_size_limit.h"
#include "kel/kel_ed.h"
#include "kel/kel_path.h"
#include "platform/toolbox/png_write.h"
#include "platform/toolbox/textcontrol.h"
#include "shell/windows/text_window.h"
#include "temp_folder.h"
#include "toolbox/memory.h"
#include "toolbox/scrap.h"
#include "wind_fixture.h"

namespace {

// Turns the temp folder's path into the short folder id that the open and save calls take. The
// slash is added so that the string ends as a folder; name is only scratch space and is dropped. A
// failed lookup marks the test as failed but does not stop it.
short folder_id(const TempFolder &dir) {
  short path = 0;
  char name[1024];
  EXPECT_EQ(path_frompathname((dir.path() + "/").c_str(), &path, name), 0);
  return path;
}

// Editors made through editor() go into eds and are freed after the test. type, key and tell are
// public because the functions in the edit table, which stand outside the class, call them.
class TextWindow : public WindTest {
 protected:
  // Find flags, search text and target live in shared state, so each test starts by clearing them.
  void SetUp() override {
    WindTest::SetUp();
    find_reset();
  }
  // Some tests free or close their editors themselves and leave the pointer in eds, so each
  // pointer is checked before it is freed. The windows must go before the base class takes the
  // toolbox down.
  void TearDown() override {
    for (t_ed *e : eds)
      if (object_isvalid(e)) freeobject((t_object *)e);
    eds.clear();
    find_reset();
    WindTest::TearDown();
  }
  // ed_settext takes the text as a pointer to a pointer with a length, so the string is copied to
  // get writable characters with an address. The copy ends with this call while the editor lives
  // on.
  t_ed *editor(const std::string &text) {
    t_ed *e = ed_new(nullptr);
    eds.push_back(e);
    std::string copy = text;
    char *p = copy.data();
    ed_settext(e, &p, t_atom_long(copy.size()));
    return e;
  }
  static std::string text(t_ed *e) { return textctl_text(ed_control(e)); }

 public:
  // Sends one key-down event per character through the window's own event entry, so the keys take
  // the window's path into the control. The cast to uint8_t keeps a character above 127 from
  // becoming a huge sign-extended message. An empty string sends nothing.
  static void type(t_ed *e, const std::string &keys) {
    for (char c : keys) {
      EventRecord ev{};
      ev.what = keyDown;
      ev.message = uint8_t(c);
      wind_event(ed_wind(e), &ev, 0, 0);
    }
  }
  // For keys that need a code or a modifier. The tests use cmdKey for what they call Ctrl.
  static void key(t_ed *e, int c, uint16_t mods = 0) {
    EventRecord ev{};
    ev.what = keyDown;
    ev.message = uint32_t(c);
    ev.modifiers = mods;
    wind_event(ed_wind(e), &ev, 0, 0);
  }
  static void tell(t_ed *e, const char *msg) { object_method(e, gensym(msg)); }
 protected:
  // The editor writes the menu item into the caller's buffer. The buffer starts empty, so an empty
  // result means that there is nothing to undo.
  static std::string undoitem(t_ed *e) {
    char buf[256] = "";
    object_method(e, gensym("undoitem"), buf);
    return buf;
  }
  static std::string redoitem(t_ed *e) {
    char buf[256] = "";
    object_method(e, gensym("redoitem"), buf);
    return buf;
  }
  static void select(t_ed *e, size_t a, size_t b) { textctl_setsel(ed_control(e), a, b); }
  static std::pair<size_t, size_t> sel(t_ed *e) {
    size_t a, b;
    textctl_getsel(ed_control(e), &a, &b);
    return {a, b};
  }
  std::vector<t_ed *> eds;
};

// One row of the edit table. sela and selb are both the selection before the edit and the one that
// undo has to bring back. act is a plain function pointer, so the lambdas in the table can't
// capture anything.
struct EditCase {
  const char *name;
  const char *before;
  size_t sela, selb;
  void (*act)(t_ed *);
  const char *after;
  const char *undoname;  // the Undo item after the edit
};

// The scrap is emptied first so that nothing left by an earlier case can be pasted. The type code
// is the one the cut test reads back.
void paste_hello(t_ed *e) {
  ZeroScrap();
  PutScrap(5, 0x54455854, "hello");
  object_method(e, gensym("paste"));
}

// A row may press several keys that must still undo as one change: two backspaces at 5 turn "hello
// world" into "hel world", and one undo restores both letters. In the drag row the target 11
// counts in the text before the move, so "hello " leaves 0 to 6 and lands after "world".
const EditCase kEdits[] = {
    {"typing at the end", "hello world", 11, 11, [](t_ed *e) { TextWindow::type(e, "!!"); }, "hello world!!", "Undo Typing"},
    {"typing over a selection", "hello world", 0, 5, [](t_ed *e) { TextWindow::type(e, "bye"); }, "bye world", "Undo Typing"},
    {"return starts a line", "hello world", 5, 6, [](t_ed *e) { TextWindow::key(e, 13); }, "hello\nworld", "Undo Typing"},
    {"backspace twice", "hello world", 5, 5, [](t_ed *e) { TextWindow::key(e, 8), TextWindow::key(e, 8); }, "hel world", "Undo Delete"},
    {"forward delete", "hello world", 0, 0, [](t_ed *e) { TextWindow::key(e, 0x7F), TextWindow::key(e, 0x7F); }, "llo world", "Undo Delete"},
    {"backspace on a selection", "hello world", 5, 11, [](t_ed *e) { TextWindow::key(e, 8); }, "hello", "Undo Delete"},
    {"ctrl backspace takes a word", "hello world", 11, 11, [](t_ed *e) { TextWindow::key(e, 8, cmdKey); }, "hello ", "Undo Delete"},
    {"clear", "hello world", 0, 6, [](t_ed *e) { TextWindow::tell(e, "clr"); }, "world", "Undo Delete"},
    {"cut", "hello world", 5, 11, [](t_ed *e) { TextWindow::tell(e, "cut"); }, "hello", "Undo Cut"},
    {"paste", "hello world", 11, 11, paste_hello, "hello worldhello", "Undo Paste"},
    {"drag a word", "hello world", 0, 6, [](t_ed *e) { textctl_movesel(ed_control(e), 11); }, "worldhello ", "Undo Drag"},
};

// Takes each row through edit, undo and redo, checking the text and the menu items at each stage.
// A new editor per row keeps one row's undo history out of the next.
TEST_F(TextWindow, EditsUndoAndRedoByKind) {
  for (const EditCase &c : kEdits) {
    SCOPED_TRACE(c.name);
    t_ed *e = editor(c.before);
    select(e, c.sela, c.selb);
    EXPECT_EQ(undoitem(e), "");
    c.act(e);
    EXPECT_EQ(text(e), c.after);
    EXPECT_EQ(undoitem(e), c.undoname);
    EXPECT_TRUE(ed_wind(e)->w_dirty);
    tell(e, "undo");
    EXPECT_EQ(text(e), c.before);
    EXPECT_EQ(sel(e), std::make_pair(c.sela, c.selb));  // the selection before the edit
    // Adding 5 skips "Undo ", so "Undo Typing" has to come back as "Redo Typing".
    EXPECT_EQ(redoitem(e), std::string("Redo ") + (c.undoname + 5));
    tell(e, "redo");
    EXPECT_EQ(text(e), c.after);
    // Redo uses up its entry and hands the change back to undo, under the same name as before.
    EXPECT_EQ(redoitem(e), "");
    EXPECT_EQ(undoitem(e), c.undoname);
  }
}

// A new editor's control has no buffer yet: the first insertion makes one.
TEST_F(TextWindow, TextPutIntoANewEditor) {
  // Made by hand because editor() would set a text first and so hide the case.
  t_ed *e = ed_new(nullptr);
  eds.push_back(e);
  textctl_replacesel(ed_control(e), "abc", 3, textkind_paste, false);
  EXPECT_EQ(text(e), "abc");
}

TEST_F(TextWindow, CutPutsTheSelectionOnTheScrap) {
  t_ed *e = editor("alpha beta");
  select(e, 6, 10);
  tell(e, "cut");
  Handle h = NewHandle(0);
  int32_t off = 0;
  // GetScrap answers the number of bytes and fills the handle, which starts at size 0. The check
  // is an ASSERT because the next line reads four bytes from the handle.
  ASSERT_EQ(GetScrap(h, 0x54455854, &off), 4);
  // The bytes in the handle carry no ending zero, so the length is given.
  EXPECT_EQ(std::string(*h, 4), "beta");
  DisposeHandle(h);
  int16_t state[64] = {};
  object_method(e, gensym("chkmenu"), state);
  EXPECT_EQ(state[0], 0);  // nothing selected after the cut
  EXPECT_EQ(state[1], 1);  // text to paste
}

// Three letters typed in a row make one undo step. Moving the caret closes that step, so the first
// undo takes away only "X" and the second takes "abc" as a whole.
TEST_F(TextWindow, TypingJoinsOneChangeUntilTheCaretMoves) {
  t_ed *e = editor("");
  type(e, "abc");
  key(e, 28);  // left: the next typing is a change of its own
  type(e, "X");
  EXPECT_EQ(text(e), "abXc");
  tell(e, "undo");
  EXPECT_EQ(text(e), "abc");
  tell(e, "undo");
  EXPECT_EQ(text(e), "");
  EXPECT_EQ(undoitem(e), "");
}

// Loading a text must leave the window unmarked and the undo history empty. Otherwise closing an
// untouched document would count as losing changes.
TEST_F(TextWindow, SetTextIsNotAnEditButTypingIs) {
  t_ed *e = editor("some text");
  EXPECT_FALSE(ed_wind(e)->w_dirty);
  EXPECT_EQ(undoitem(e), "");
  type(e, "x");
  EXPECT_TRUE(ed_wind(e)->w_dirty);
}

// The control holds each line end as one line feed, whatever form came in, so offsets and line
// numbers agree for all three.
TEST_F(TextWindow, LineEndsOfAllThreeFormsReadAsOne) {
  for (const char *form : {"one\ntwo\nthree\n", "one\rtwo\rthree\r", "one\r\ntwo\r\nthree\r\n"}) {
    SCOPED_TRACE(form);
    t_ed *e = editor(form);
    EXPECT_EQ(text(e), "one\ntwo\nthree\n");
    // Three line ends make four lines, as the last one opens an empty line.
    EXPECT_EQ(textctl_linecount(ed_control(e)), 4);
    EXPECT_EQ(textctl_linestart(ed_control(e), 2), 8u);
  }
  // Read from files, and written back with line feeds.
  TempFolder dir;
  const short path = folder_id(dir);
  dir.write("cr.txt", "a\rb\rc");
  dir.write("crlf.txt", "a\r\nb\r\nc");
  dir.write("lf.txt", "a\nb\nc");
  for (const char *name : {"cr.txt", "crlf.txt", "lf.txt"}) {
    SCOPED_TRACE(name);
    t_ed *e = ed_openfile(name, path);
    ASSERT_NE(e, nullptr);
    eds.push_back(e);
    EXPECT_EQ(text(e), "a\nb\nc");
    EXPECT_STREQ(ed_wind(e)->w_title, name);
    // Nothing was typed, yet the save writes the file, which is how the other two forms become
    // line feeds on disk.
    EXPECT_EQ(wind_save(ed_wind(e)), 0);
    EXPECT_EQ(dir.read(name), "a\nb\nc");
  }
}

// The save must be all or nothing: while it can't finish, the file on disk, the changed mark and
// the folder's contents stay as they were.
TEST_F(TextWindow, AFailedSaveKeepsTheOldFile) {
  TempFolder dir;
  const short path = folder_id(dir);
  dir.write("keep.txt", "old contents");
  t_ed *e = ed_openfile("keep.txt", path);
  ASSERT_NE(e, nullptr);
  eds.push_back(e);
  select(e, 12, 12);
  // 12 old characters and 5000 new ones make 5012, far over the limit of 100 set for the save, so
  // the write breaks off partway.
  type(e, std::string(5000, 'x'));
  ConsoleCapture cap;
  int r = 0;
  with_file_size_limit(100, [&] { r = wind_save(ed_wind(e)); });
  EXPECT_NE(r, 0);
  EXPECT_NE(cap.text().find("keep.txt: error"), std::string::npos);
  // Still marked as changed, so the user is not led to think that the text is on disk.
  EXPECT_TRUE(ed_wind(e)->w_dirty);
  EXPECT_EQ(dir.read("keep.txt"), "old contents");
  // A save that writes to a second file and then swaps it in would leave that file behind here if
  // it did not clean up.
  for (const auto &entry : std::filesystem::directory_iterator(dir.path())) EXPECT_EQ(entry.path().filename(), "keep.txt");
  // With room the same save writes the whole text.
  EXPECT_EQ(wind_save(ed_wind(e)), 0);
  EXPECT_EQ(dir.read("keep.txt"), "old contents" + std::string(5000, 'x'));
  EXPECT_FALSE(ed_wind(e)->w_dirty);
}

// An object that an editor reports to. The t_object has to come first so that the struct can be
// passed as an object. The log is a pointer because object_alloc runs no constructors; the vector
// belongs to the test and must outlive the owner.
struct Owner {
  t_object ob;
  std::vector<std::string> *log;
  long saves;  // what "edsave" answers
};
// The text arrives as a handle with a count, so the string is built from n and not from an ending
// zero.
void *owner_edclose(Owner *x, char **h, t_atom_long n) {
  x->log->push_back("edclose " + std::string(*h, size_t(n)));
  return nullptr;
}
void *owner_edeval(Owner *x, char **h, t_atom_long n) {
  x->log->push_back("edeval " + std::string(*h, size_t(n)) + " " + std::to_string(n));
  return nullptr;
}
// The answer decides who writes: nonzero means that the owner has saved the text and the editor
// writes no file, 0 makes the editor write it too.
void *owner_edsave(Owner *x, char **h, t_atom_long n, const char *name, short) {
  x->log->push_back("edsave " + std::string(*h, size_t(n)) + " " + name);
  return (void *)x->saves;
}
// The static makes the class once, on first use, since each later call would otherwise register
// the same name again. A_CANT marks methods that take raw C arguments, so they are called directly
// and not by typed messages.
t_class *owner_class() {
  static t_class *c = [] {
    t_class *k = class_new("edowner", nullptr, nullptr, sizeof(Owner), nullptr, 0);
    class_addmethod(k, (method)owner_edclose, "edclose", A_CANT, 0);
    class_addmethod(k, (method)owner_edeval, "edeval", A_CANT, 0);
    class_addmethod(k, (method)owner_edsave, "edsave", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

// This editor is not put in eds, because the test closes it itself.
TEST_F(TextWindow, TheOwnerGetsTheSelectionOnReturnAndTheTextOnClose) {
  std::vector<std::string> got;
  auto *o = (Owner *)object_alloc(owner_class());
  o->log = &got;
  o->saves = 1;
  t_ed *e = ed_new(o);
  std::string t = "print hello";
  char *p = t.data();
  ed_settext(e, &p, t_atom_long(t.size()));
  select(e, 6, 11);
  // Characters 6 to 11 are "hello", so the owner gets that text and the length 5.
  key(e, 13);
  select(e, 3, 3);
  key(e, 3);  // Enter with no selection sends nothing
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], "edeval hello 5");
  // An owner that saves: no file is written by the editor.
  TempFolder dir;
  const short path = folder_id(dir);
  // Gives the window a name and folder without writing anything, so that the save has a place to
  // go and does not need to ask.
  wind_filename(ed_wind(e), "mine.txt", path, -1);
  EXPECT_EQ(wind_save(ed_wind(e)), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "mine.txt"));
  o->saves = 0;  // one that does not: the editor writes it as well
  EXPECT_EQ(wind_save(ed_wind(e)), 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "mine.txt"));
  got.clear();
  // Closing sends the text to the owner and then frees the editor, so only object_isvalid may be
  // used on e afterwards.
  wind_close(ed_wind(e));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].substr(0, 8), "edclose ");
  EXPECT_FALSE(object_isvalid(e));
  // The owner goes last, because closing the editor still calls into it.
  freeobject(&o->ob);
}

// --- find ---

struct FindCase {
  const char *name;
  const char *text;
  size_t from;
  const char *needle;
  bool ignorecase;
  long found;
};
// In "One two ONE one" the words start at 0, 4, 8 and 12. With case only 12 matches "one"; without
// case a search from 1 misses the word at 0 and stops at 8. A search from 13 gives -1, so
// textctl_find itself does not wrap. In the row with "abcd" only two characters are left for a
// needle of four.
const FindCase kFinds[] = {
    {"exact", "One two ONE one", 0, "one", false, 12},
    {"ignoring case", "One two ONE one", 0, "one", true, 0},
    {"ignoring case from the middle", "One two ONE one", 1, "oNe", true, 8},
    {"none below", "One two ONE one", 13, "one", true, -1},
    {"longer than the rest", "abc", 1, "abcd", true, -1},
    {"across lines", "ab\ncd", 0, "b\nc", false, 1},
};

TEST_F(TextWindow, FindWithAndWithoutCase) {
  for (const FindCase &c : kFinds) {
    SCOPED_TRACE(c.name);
    t_ed *e = editor(c.text);
    // The gap may stand anywhere: before the start, inside the text and at the end.
    for (size_t caret : {size_t(0), size_t(2), textctl_length(ed_control(e))}) {
      // The caret moves but the expected result stays the same: the search starts at from and
      // takes no notice of the selection.
      select(e, caret, caret);
      type(e, "");
      EXPECT_EQ(textctl_find(ed_control(e), c.needle, strlen(c.needle), c.from, c.ignorecase), c.found);
    }
  }
}

// Sends a message to the find object as the dialog's boxes do.
void send(t_object *fw, const char *msg, std::vector<t_atom> args = {}) {
  typedmess(fw, gensym(msg), short(args.size()), args.data());
}
// The text becomes a single symbol in a list of one, so even a text with spaces would arrive as
// one argument.
std::vector<t_atom> words(const char *s) {
  t_atom a;
  atom_setsym(&a, gensym(s));
  return {a};
}
// Makes the find object by sending its name as a message to the object bound to _sym_N. The caller
// owns the result and frees it.
t_object *make_findwindow() { return (t_object *)typedmess(_sym_N->s_thing, gensym("findwindow"), 0, nullptr); }

// Each find goes on from the selection that the last one left, so the order of these calls
// matters.
TEST_F(TextWindow, FindWindowHonoursItsCaseFlagAndWrap) {
  t_ed *e = editor("Cat cat CAT");
  t_object *fw = make_findwindow();
  ASSERT_NE(fw, nullptr);
  // atom_setlong needs the address of an atom, so a small lambda builds the one argument in place.
  send(fw, "ignorecase", {[] { t_atom a; atom_setlong(&a, 0); return a; }()});
  // "Cat" at 0 differs in case, so the first match is the one at 4.
  send(fw, "find", words("cat"));
  EXPECT_EQ(sel(e), std::make_pair(size_t(4), size_t(7)));
  send(fw, "find", words("cat"));  // no more below, no wrap: unchanged
  EXPECT_EQ(sel(e), std::make_pair(size_t(4), size_t(7)));
  send(fw, "wrap", {[] { t_atom a; atom_setlong(&a, 1); return a; }()});
  send(fw, "ignorecase", {[] { t_atom a; atom_setlong(&a, 1); return a; }()});
  // The flags changed but the selection is still 4 to 7, so the search goes on below it and now
  // accepts "CAT" at 8.
  send(fw, "find", words("cat"));
  EXPECT_EQ(sel(e), std::make_pair(size_t(8), size_t(11)));
  send(fw, "find", words("cat"));  // wraps to the first from the top
  EXPECT_EQ(sel(e), std::make_pair(size_t(0), size_t(3)));
  freeobject(fw);
}

// Each "a" becomes "aa", which holds the search text again. The search must go on after the text
// just put in, and with wrap on it must also not go round a second time, or it would never end.
TEST_F(TextWindow, ReplaceAllEndsWhenTheReplacementHoldsTheSearchText) {
  for (int wrap : {0, 1}) {
    SCOPED_TRACE(wrap);
    // The flags, the search text and the target of the first round would otherwise carry over into
    // the second.
    find_reset();
    t_ed *e = editor("a b a b a");
    t_object *fw = make_findwindow();
    t_atom w;
    atom_setlong(&w, wrap);
    send(fw, "wrap", {w});
    // The search text is set beforehand, as replaceall carries only the replacement.
    send(fw, "enterfind", words("a"));
    send(fw, "replaceall", words("aa"));
    EXPECT_EQ(text(e), "aa b aa b aa");
    EXPECT_TRUE(ed_wind(e)->w_dirty);
    freeobject(fw);
    // Freed here so that the next round has just one text window. The pointer stays in eds, and
    // TearDown skips it.
    freeobject((t_object *)e);
  }
}

// The find state holds a pointer to its target window, and freeing that window must clear it. No
// other editor is open, so each later message has nothing to work on and must do nothing.
TEST_F(TextWindow, FindWindowIsSafeWhenItsTargetIsFreed) {
  t_ed *e = editor("target text");
  t_object *fw = make_findwindow();
  send(fw, "find", words("text"));
  // Without a target set at this point the rest of the test would prove nothing.
  ASSERT_EQ(find_state()->ftarget, ed_wind(e));
  freeobject((t_object *)e);  // the window goes while the find object lives
  send(fw, "find", words("text"));
  send(fw, "replace", words("x"));
  send(fw, "replaceall", words("y"));
  send(fw, "bang");
  EXPECT_EQ(find_state()->ftarget, nullptr);
  freeobject(fw);
}

// --- drawing ---

TEST_F(TextWindow, DrawsTheTextTheSelectionAndTheCaret) {
  t_ed *e = editor("MMMM\nsecond line");
  // The first line and its line end take 5 characters, so 5 to 11 is "second".
  select(e, 5, 11);
  // Drawing waits for an update event, so the events must run before the pixels are read.
  dispatch_all();
  WindowPtr w = (WindowPtr)ed_wind(e)->w_syswind;
  const std::string png = std::string(::testing::TempDir()) + "text_window.png";
  ASSERT_EQ(tb_port_write_png(w, png.c_str()), noErr);
  const PixMap *pm = *((CGrafPtr)w)->portPixMap;
  // Reads one pixel from the port's memory: v rows down, then 4 bytes per pixel, so h = 300 is
  // byte 1200 of its row. The mask drops the top two bits of rowBytes, which are flags and not
  // part of the width. The first byte of a pixel is skipped; red, green and blue follow.
  auto rgb = [&](int h, int v) {
    const auto *px = reinterpret_cast<const uint8_t *>(pm->baseAddr) + size_t(v) * size_t(pm->rowBytes & 0x3FFF) + size_t(h) * 4;
    return uint32_t(px[1]) << 16 | uint32_t(px[2]) << 8 | px[3];
  };
  const int lh = textctl_lineheight(ed_control(e));
  // Ink on the first line (MMMM), none to its right.
  int ink = 0;
  // Only pure black counts, so smoothed letter edges are left out. The low bound of 10 lets the
  // test hold for different fonts.
  for (int v = 0; v < lh; v++)
    for (int h = 0; h < 40; h++) ink += rgb(h, v) == 0;
  EXPECT_GT(ink, 10);
  EXPECT_EQ(rgb(300, lh / 2), 0xFFFFFFu);
  // The selection's highlight behind "second" on the second line, white past it.
  int hilite = 0;
  // Read one pixel row below the top of the second line, where letters cover little of the
  // highlight.
  for (int h = 0; h < 30; h++) hilite += rgb(h, lh + 1) == 0xB4D5FEu;
  EXPECT_GT(hilite, 5);
  EXPECT_EQ(rgb(400, lh + lh / 2), 0xFFFFFFu);
}

// Checks the area waiting to be redrawn and not the pixels, so the events must not run between the
// typing and the reading of the region.
TEST_F(TextWindow, TypingAtTheEndRedrawsOnlyItsLine) {
  std::string many;
  for (int i = 0; i < 40; i++) many += "line " + std::to_string(i) + "\n";
  t_ed *e = editor(many);
  // Clears the first full redraw. The second call below does the same for the scroll to the end,
  // so that only the typed letter's area is left.
  dispatch_all();
  key(e, 4, cmdKey);  // the end of the text
  dispatch_all();
  WindowPtr w = (WindowPtr)ed_wind(e)->w_syswind;
  // The text ends with a line feed, so the caret stands on an empty last line, number 40 counting
  // from 0.
  const long line = textctl_lineof(ed_control(e), textctl_length(ed_control(e)));
  type(e, "z");
  // Adds the newly marked area to the window's update region, where its box can be read.
  tbx::window_merge_update(reinterpret_cast<WindowPeek>(w));
  const Rect box = (**reinterpret_cast<WindowPeek>(w)->updateRgn).rgnBBox;
  const int lh = textctl_lineheight(ed_control(e));
  Rect global = wind_globalrect(ed_wind(e));
  const long top = textctl_topline(ed_control(e));
  // The region is in global coordinates, so the window's top is taken off. What remains is the
  // line's distance from the first visible line, times the line height.
  EXPECT_EQ(box.top - global.top, (line - top) * lh);
  EXPECT_EQ(box.bottom - box.top, lh);
}

}  // namespace

namespace {

// The lines of a control after edits anywhere are the lines a fresh layout of its text makes.
TEST_F(TextWindow, LinesAfterEditsMatchAFreshLayout) {
  std::string words;
  for (int i = 0; i < 300; i++) words += (i % 41 == 0) ? "\n" : (i % 5 == 0 ? "longerword " : "ab cd ");
  t_ed *e = editor(words);
  // Its text is set anew at each step, so its lines come from a whole layout and serve as the
  // expected result.
  t_ed *fresh = editor("");
  TextControl *tc = ed_control(e);
  bool wrapped = false;
  // A fixed seed gives the same edits on each run, so the step number in a failure is enough to
  // find it again.
  uint32_t seed = 12345;
  // Unsigned arithmetic may overflow here without harm. The shift drops the lowest bits, which
  // repeat quickly in a generator of this kind.
  auto rnd = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  const char *inserts[] = {"x", " ", "\n", "wordwordwordwordwordwordwordwordwordwordwordwordwordwordword", "a b\nc"};
  for (int step = 0; step < 300; step++) {
    const size_t n = textctl_length(tc);
    // a may equal n, so edits at the very end occur as well. b lies up to 11 characters further on
    // and is held to the end of the text.
    const size_t a = rnd(uint32_t(n + 1)), b = std::min(n, a + rnd(12));
    // Each third step works on the range a to b, the others on a bare caret at a.
    textctl_setsel(tc, a, (step % 3) ? a : b);
    const char *ins = inserts[rnd(5)];
    // Each fourth step is a backspace. At step 3 it meets a range and deletes that; at step 7 it
    // meets a caret and deletes one character.
    if (step % 4 == 3)
      textctl_key(tc, 8, 0);
    else
      textctl_replacesel(tc, ins, strlen(ins), textkind_paste, false);
    if (step % 50 == 49) textctl_undo(tc);
    const std::string t = textctl_text(tc);
    textctl_settext(ed_control(fresh), t.data(), t.size());
    // Stops the test if the counts differ, as the loop below uses the same line numbers on both
    // controls.
    ASSERT_EQ(textctl_linecount(tc), textctl_linecount(ed_control(fresh))) << "step " << step;
    // More lines than line feeds plus one means that some line was broken by width. The test asks
    // for this at the end, as without wrapping the comparison would show little.
    wrapped = wrapped || textctl_linecount(tc) > long(std::count(t.begin(), t.end(), '\n')) + 1;
    for (long l = 0; l < textctl_linecount(tc); l++)
      ASSERT_EQ(textctl_linestart(tc, l), textctl_linestart(ed_control(fresh), l)) << "step " << step << " line " << l;
  }
  EXPECT_TRUE(wrapped);
}

// One paragraph of many wrapped lines of words of many lengths, as prose has: edits at its
// start, middle and end, of every kind, leave the lines a fresh layout makes. An edit lays out
// again from the line before its own until the breaks meet the old ones again (at the end of
// the paragraph at the latest), so typing at the end lays out a line or two, not the paragraph.
TEST_F(TextWindow, EditsInALongParagraphLayOutOnlyNearTheEdit) {
  std::string para;
  uint32_t seed = 777;
  // Words of 1 to 11 letters, about 7 characters each with the space, give some 42000 characters
  // without a line end.
  for (int i = 0; i < 6000; i++) {
    seed = seed * 1103515245u + 12345u;
    para += std::string(1 + (seed >> 16) % 11, char('a' + (seed >> 8) % 26)) + " ";
  }
  t_ed *e = editor(para);
  t_ed *fresh = editor("");
  TextControl *tc = ed_control(e);
  ASSERT_GT(textctl_linecount(tc), 200);
  struct Edit {
    const char *name;
    double at;  // place in the text, 0 .. 1
    size_t remove;
    const char *insert;
    // False only means that the amount of work is not checked; the lines are compared in either
    // case.
    bool near;  // laid out again only near the edit
  } const edits[] = {
      {"a letter at the end", 1.0, 0, "x", true},
      {"a space at the end", 1.0, 0, " ", true},
      {"a letter at the start", 0.0, 0, "y", false},
      {"a word in the middle", 0.5, 0, "inserted ", false},
      {"a long word in the middle", 0.5, 0, "wordwordwordwordwordwordwordwordwordwordwordwordwordwordwordword", false},
      {"a deletion in the middle", 0.5, 9, "", false},
      {"a space joining two lines' words", 0.3, 1, "", false},
      {"a line break in the middle", 0.6, 0, "\n", false},
      {"the line break taken out", 0.6, 1, "", false},
      {"a letter at the end again", 1.0, 0, "z", true},
  };
  for (const Edit &ed : edits) {
    SCOPED_TRACE(ed.name);
    const size_t n = textctl_length(tc);
    // Turns the fraction into an offset in the text as it is now, since each edit works on what
    // the last one left.
    size_t at = std::min(n, size_t(ed.at * double(n)));
    // The fraction could miss by one after the insertion: 0.6 of 41999 gives 25199, but 0.6 of
    // 42000 gives 25200. The paragraph has only this one line feed, so it is looked up.
    if (std::string(ed.name) == "the line break taken out") at = textctl_text(tc).find('\n');
    // textctl_laidout is a running total, so the work of one edit is the difference between two
    // readings.
    const size_t work = textctl_laidout(tc);
    textctl_setsel(tc, at, std::min(n, at + ed.remove));
    textctl_replacesel(tc, ed.insert, strlen(ed.insert), textkind_paste, false);
    if (ed.near) {
      // Laying out the whole paragraph would go far over this bound.
      EXPECT_LT(textctl_laidout(tc) - work, 2000u);
    }
    const std::string t = textctl_text(tc);
    textctl_settext(ed_control(fresh), t.data(), t.size());
    ASSERT_EQ(textctl_linecount(tc), textctl_linecount(ed_control(fresh)));
    for (long l = 0; l < textctl_linecount(tc); l++)
      ASSERT_EQ(textctl_linestart(tc, l), textctl_linestart(ed_control(fresh), l)) << "line " << l;
  }
  // Typing at the end of the paragraph, key after key.
  key(e, 4, cmdKey);
  const size_t work = textctl_laidout(tc);
  type(e, "more words typed at the end");
  // The text has 27 characters, each allowed 400, or 10800 in all. That is less than a single
  // layout of the whole paragraph would take.
  EXPECT_LT(textctl_laidout(tc) - work, 27u * 400u);
}

}  // namespace

namespace {

// The same document is written under two names that differ only in the suffix. With the suffix the
// text opens as an untitled window with no file, so a save can't put plain text over the binary
// file.
TEST_F(TextWindow, ABinaryDocumentShowsItsTextAndIsNotWrittenOverUnderItsName) {
  TempFolder dir;
  const short path = folder_id(dir);
  t_binbuf *b = binbuf_new();
  std::string doc = "#N vpatcher 10 10 200 200; #P pop;";
  char *p = doc.data();
  binbuf_text(b, &p, t_atom_long(doc.size()));
  ASSERT_EQ(binbuf_write(b, "doc.zzz", path, 1), 0);
  ASSERT_EQ(binbuf_write(b, "doc", path, 1), 0);
  freeobject((t_object *)b);
  const std::string before = dir.read("doc.zzz");
  t_ed *e = ed_openfile("doc.zzz", path);
  ASSERT_NE(e, nullptr);
  eds.push_back(e);
  EXPECT_NE(text(e).find("vpatcher 10 10 200 200"), std::string::npos);
  EXPECT_STREQ(ed_wind(e)->w_title, "Untitled");
  EXPECT_FALSE(ed_wind(e)->w_hasfile);
  EXPECT_EQ(dir.read("doc.zzz"), before);
  t_ed *named = ed_openfile("doc", path);  // no suffix: the name stays
  ASSERT_NE(named, nullptr);
  eds.push_back(named);
  EXPECT_STREQ(ed_wind(named)->w_title, "doc");
  EXPECT_TRUE(ed_wind(named)->w_hasfile);
  // Set up before the open that fails, so that the error line is caught.
  ConsoleCapture cap;
  EXPECT_EQ(ed_openfile("missing.txt", path), nullptr);
  EXPECT_NE(cap.text().find("missing.txt: can't open, error"), std::string::npos);
}

// wind_event answers 1 when the editor takes a key and 0 when it leaves it to the menus. The same
// event is used again with only the key changed, so cmdKey stays set throughout.
TEST_F(TextWindow, CtrlKeysGoToTheMenusExceptDeletingAndMoving) {
  t_ed *e = editor("one two");
  select(e, 7, 7);
  EventRecord ev{};
  ev.what = keyDown;
  ev.modifiers = cmdKey;
  ev.message = 'z';
  EXPECT_EQ(wind_event(ed_wind(e), &ev, 0, 0), 0);  // not taken: the menus have it
  EXPECT_EQ(text(e), "one two");
  ev.message = 8;
  EXPECT_EQ(wind_event(ed_wind(e), &ev, 0, 0), 1);
  // From the end at 7 a whole word goes, which leaves the caret at 4 for the next key.
  EXPECT_EQ(text(e), "one ");
  ev.message = 28;  // a word to the left
  EXPECT_EQ(wind_event(ed_wind(e), &ev, 0, 0), 1);
  EXPECT_EQ(sel(e), std::make_pair(size_t(0), size_t(0)));
}

TEST_F(TextWindow, KeysScrollTheViewAndTheScrollBarFollows) {
  std::string many;
  for (int i = 0; i < 200; i++) many += "line " + std::to_string(i) + "\n";
  t_ed *e = editor(many);
  TextControl *tc = ed_control(e);
  // 200 lines and the empty one after the last line end.
  EXPECT_EQ(ed_wind(e)->w_vscrollmax, 201);
  EXPECT_EQ(textctl_topline(tc), 0);
  key(e, 12);  // a page down
  key(e, 12);
  const long page = textctl_pagelines(tc);
  size_t a, b;
  textctl_getsel(tc, &a, &b);
  EXPECT_EQ(textctl_lineof(tc, a), 2 * page);
  EXPECT_EQ(textctl_topline(tc), 2 * page - page + 1);
  EXPECT_EQ(ed_wind(e)->w_vscroll, textctl_topline(tc));
  // The scroll bar moves the view.
  wind_setsval(ed_wind(e), 0, 50);
  object_method(e, gensym("scroll"));
  EXPECT_EQ(textctl_topline(tc), 50);
}

TEST_F(TextWindow, ANarrowerWindowWrapsTheLinesAnew) {
  // Two long words with one space, so the line has a natural place to break.
  const std::string two = std::string(10, 'w') + " " + std::string(10, 'w');
  t_ed *e = editor(two);
  TextControl *tc = ed_control(e);
  EXPECT_EQ(textctl_linecount(tc), 1);
  // Makes the window 80 pixels wide. The sum is an int and is cast back to the 16 bits of a window
  // edge.
  wind_setrect(ed_wind(e), ed_wind(e)->w_left, ed_wind(e)->w_top, int16_t(ed_wind(e)->w_left + 80), ed_wind(e)->w_bottom);
  wind_syncrect(ed_wind(e));
  EXPECT_GE(textctl_linecount(tc), 2);
  // Wrapping moves only the line starts; no line feed gets into the text.
  EXPECT_EQ(textctl_text(tc), two);
  // A bigger font wraps sooner still.
  const long lines = textctl_linecount(tc);
  // The method is called with raw arguments, so the numbers are widened to pointer size first.
  object_method(e, gensym("font"), (void *)(intptr_t)24, (void *)(intptr_t)-1);
  EXPECT_GT(textctl_linecount(tc), lines);
}

}  // namespace

namespace {

// A global point on the first line of the text, at the place of an offset in it.
Point point_at_offset(t_ed *e, size_t offset) {
  TextControl *tc = ed_control(e);
  const int v = textctl_lineheight(tc) / 2;
  for (int h = 0; h < 500; h++)
    if (textctl_offsetat(tc, Point{int16_t(v), int16_t(h)}) == offset) {
      // The control works in window coordinates but mouse events carry global ones, so the
      // window's corner is added.
      const Rect g = wind_globalrect(ed_wind(e));
      return Point{int16_t(g.top + v), int16_t(g.left + h)};
    }
  return Point{0, 0};
}

// The place of the press decides what follows: outside the selection it starts a new one, inside
// it picks the selection up. Each event is handled before the next point is worked out.
TEST_F(TextWindow, MouseSelectsAndDragsTheSelectionAsAChange) {
  t_ed *e = editor("hello world");
  dispatch_all();
  // Press before "world" and release at the end: the word is selected.
  tb_post_mouse(mouseDown, point_at_offset(e, 6), 0);
  dispatch_all();
  tb_post_mouse(mouseUp, point_at_offset(e, 11), 0);
  dispatch_all();
  EXPECT_EQ(sel(e), std::make_pair(size_t(6), size_t(11)));
  // Press inside the selection and release at the start: the word moves there.
  tb_post_mouse(mouseDown, point_at_offset(e, 8), 0);
  dispatch_all();
  tb_post_mouse(mouseUp, point_at_offset(e, 0), 0);
  dispatch_all();
  // "world" goes in before offset 0 and leaves "hello " behind it, the space included. Undo takes
  // back the removal and the insertion together.
  EXPECT_EQ(text(e), "worldhello ");
  EXPECT_EQ(undoitem(e), "Undo Drag");
  tell(e, "undo");
  EXPECT_EQ(text(e), "hello world");
}

TEST_F(TextWindow, AMessageBufferShowsAsText) {
  t_binbuf *b = binbuf_new();
  std::string s = "1 2 three; four";
  char *p = s.data();
  binbuf_text(b, &p, t_atom_long(s.size()));
  t_ed *e = ed_openbinbuf(b);
  ASSERT_NE(e, nullptr);
  eds.push_back(e);
  std::string shown = text(e);
  // Looked for in parts, so the test does not depend on how the buffer's text puts spaces or line
  // ends around the semicolon.
  EXPECT_NE(shown.find("1 2 three"), std::string::npos);
  EXPECT_NE(shown.find("four"), std::string::npos);
  EXPECT_FALSE(ed_wind(e)->w_dirty);
  freeobject((t_object *)b);
}

}  // namespace

namespace {

TEST_F(TextWindow, FindGoesOnInTheNextWindowWithMultiOn) {
  // The order matters: the window made last is in front, and the search starts there.
  t_ed *back = editor("a match below");
  t_ed *front = editor("nothing here");
  ASSERT_EQ(wind_front(), ed_wind(front));
  t_object *fw = make_findwindow();
  t_atom on;
  atom_setlong(&on, 1);
  send(fw, "multi", {on});
  // The front window has no match, so the search goes on to the other one, where "match" covers 2
  // to 7.
  send(fw, "find", words("match"));
  EXPECT_EQ(find_state()->ftarget, ed_wind(back));
  EXPECT_EQ(sel(back), std::make_pair(size_t(2), size_t(7)));
  EXPECT_EQ(wind_front(), ed_wind(back));  // brought to the front
  // The window that was searched in vain keeps its selection.
  EXPECT_EQ(sel(front), std::make_pair(size_t(0), size_t(0)));
  freeobject(fw);
}

}  // namespace

namespace {

// Writes down what reaches it, with its tag.
struct Recorder {
  t_object ob;
  // All recorders of a test share one log, which is what shows the order between outlets.
  std::vector<std::string> *log;
  const char *tag;
};
void rec_note(Recorder *x, const std::string &s) { x->log->push_back(std::string(x->tag) + " " + s); }
void *rec_int(Recorder *x, t_atom_long n) {
  rec_note(x, "int " + std::to_string(n));
  return nullptr;
}
void *rec_list(Recorder *x, t_symbol *, short argc, t_atom *argv) {
  std::string s = "list";
  for (short i = 0; i < argc; i++) s += " " + std::to_string(atom_getlong(&argv[i]));
  rec_note(x, s);
  return nullptr;
}
// Takes the messages that have no method of their own and notes only their name. The title and the
// class arrive this way, as a message named "Notes" or "text".
void *rec_anything(Recorder *x, t_symbol *s, short, t_atom *) {
  rec_note(x, s->s_name);
  return nullptr;
}
// The class is made once and shared; the recorder belongs to the caller, who frees it.
Recorder *recorder(std::vector<std::string> *log, const char *tag) {
  static t_class *cls = [] {
    t_class *k = class_new("findrecorder", nullptr, nullptr, sizeof(Recorder), nullptr, 0);
    class_addmethod(k, (method)rec_int, "int", A_LONG, 0);
    class_addmethod(k, (method)rec_list, "list", A_GIMME, 0);
    class_addmethod(k, (method)rec_anything, "anything", A_GIMME, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  auto *r = (Recorder *)object_alloc(cls);
  r->log = log;
  r->tag = tag;
  return r;
}

TEST_F(TextWindow, BangReportsTheTargetRightToLeft) {
  std::vector<std::string> got;
  t_object *fw = make_findwindow();
  std::vector<Recorder *> recs;
  const char *tags[] = {"class", "title", "selected", "options"};
  t_outlet *o = fw->o_outlet;
  // Follows the chain of outlets and connects one recorder to each, in the order of the tags. A
  // chain that is too short stops the test before a null outlet is used.
  for (const char *tag : tags) {
    ASSERT_NE(o, nullptr);
    recs.push_back(recorder(&got, tag));
    outlet_add(o, recs.back());
    o = o->o_next;
  }
  send(fw, "bang");
  EXPECT_EQ(got, (std::vector<std::string>{"options list 0 0 0 0",
                                           "selected int 0", "title <none>", "class <none>"}));
  got.clear();
  t_ed *e = editor("some words");
  wind_settitle(ed_wind(e), "Notes", 0);
  select(e, 0, 4);
  t_atom one;
  atom_setlong(&one, 1);
  send(fw, "wrap", {one});
  send(fw, "multi", {one});
  send(fw, "bang");
  // wrap shows as the first number of the list and multi as the third. Four selected characters
  // turn the "selected" value to 1.
  EXPECT_EQ(got, (std::vector<std::string>{"options list 1 0 1 0", "selected int 1", "title Notes", "class text"}));
  freeobject(fw);
  for (Recorder *r : recs) freeobject(&r->ob);
}

}  // namespace

namespace {

// The patcher holds a comment with the very text searched for, and it is in front, so a search
// that did not skip it would stop there and never reach the editor.
TEST_F(TextWindow, TheDialogsOwnPatcherIsNeverSearched) {
  t_ed *e = editor("find me");
  const std::string doc = "max v2;\n#N vpatcher 20 20 300 300;\n#P comment 10 10 100 9 find me;\n#N findwindow;\n#P pop;\n";
  t_patcher *p = patcher_loadtext(doc.data(), t_atom_long(doc.size()));
  ASSERT_NE(p, nullptr);
  patcher_wvis(p);
  dispatch_all();
  // The findwindow line ran while this patcher was loading, which ties the find state to it as the
  // dialog.
  ASSERT_EQ(find_state()->fpatcher, (void *)p);
  ASSERT_EQ(wind_front(), p->p_wind);
  t_object *fw = make_findwindow();  // made outside a load: the dialog is still the one above
  // Puts the dialog back by hand, so that the check does not rest on what making a second find
  // object does to the shared state.
  find_state()->fpatcher = p;
  t_atom one;
  atom_setlong(&one, 1);
  send(fw, "multi", {one});
  send(fw, "find", words("me"));
  EXPECT_EQ(find_state()->ftarget, ed_wind(e));
  EXPECT_EQ(sel(e), std::make_pair(size_t(5), size_t(7)));
  freeobject(fw);
  freeobject((t_object *)p);
  // Lets the events left by the closed patcher window run before the fixture takes things down.
  dispatch_all();
}

}  // namespace

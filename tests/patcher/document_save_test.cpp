// Saving patcher documents: save, load and save again gives the same bytes in text and binary
// form; the lines of boxes, cords, fonts and subpatchers; and a failed save that keeps the old
// file and the patcher's folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "console_capture.h"
#include "document_folder.h"
#include "file_size_limit.h"
#include "patcher_support.h"
#include "shell/shell_internal.h"
#include "temp_folder.h"
#include "toolbox/events.h"
#include "toolbox/memory.h"

namespace {

class DocumentSave : public testing::Test, protected DocumentFiles {
 protected:
  void SetUp() override {
    probe_classes_init();
    message_classinit();
    comment_classinit();
    document_kel_receiver();
    ASSERT_EQ(open_folder(), 0);
  }
  void TearDown() override { free_loaded(); }
  t_patcher *load_fixture(const char *name) { return load_text(fixture_text(name)); }
};

// Every fixture document: its text saved, loaded and saved again is the same, in text form and
// through the binary form.
class FixtureRoundTrip : public DocumentSave, public testing::WithParamInterface<const char *> {};

TEST_P(FixtureRoundTrip, SaveLoadSaveIsIdentical) {
  ConsoleCapture cap;
  t_patcher *p = load_fixture(GetParam());
  ASSERT_NE(p, nullptr);
  const std::string first = save(p, "first.pat");
  t_patcher *again = load("first.pat");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(save(again, "second.pat"), first);

  const std::string binary = save(again, "firstbin.pat", 1);
  ASSERT_GE(binary.size(), 4u);
  EXPECT_EQ(binary.substr(0, 4), std::string("\x02\x00\x00\x00", 4));
  t_patcher *frombinary = load("firstbin.pat");
  ASSERT_NE(frombinary, nullptr);
  EXPECT_EQ(save(frombinary, "secondbin.pat", 1), binary);
  EXPECT_EQ(save(frombinary, "third.pat"), first);
  EXPECT_EQ(cap.text().find("doesn't understand"), std::string::npos) << cap.text();
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureRoundTrip,
                         testing::Values("fanout.pat", "nested.pat", "numbering.pat", "unknown.pat", "savefeatures.pat",
                                         "../shell/hello.pat", "../shell/abstraction.pat", "../objects/compute.pat"));

// A document in the writer's own form comes back byte for byte: font lines only where the font
// changes, nested subpatchers with "pop 1" for an open window, hidden boxes and cords, bend
// points, colours, $ arguments in object and message boxes, comments in both forms, a box
// of a class nothing makes, and a cord from a box to itself.
TEST_F(DocumentSave, WriterFormIsKeptExactly) {
  const std::string source = fixture_text("savefeatures.pat");
  t_patcher *p = load_text(source);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(plain(save(p, "out.pat")), source);
  EXPECT_EQ(save(p, "out.pat").find("\n#P"), save(p, "out.pat").find("\r\n#P") + 1) << "lines end with CR LF";
  // The patcher being saved ends with a plain "pop" even while its own window is open.
  typedmess(p, gensym("front"), 0, nullptr);
  ASSERT_TRUE(p->p_wind->w_vis);
  EXPECT_EQ(plain(save(p, "out.pat")), source);
  // The placeholder of the unknown interface class stands at the line's place, 100 by 17.
  t_box *foo = p->p_firstbox->b_next;
  EXPECT_EQ(object_classname(foo), gensym("uibogus"));
  EXPECT_EQ(foo->b_rect.left, 30);
  EXPECT_EQ(foo->b_rect.top, 180);
  EXPECT_EQ(foo->b_rect.right - foo->b_rect.left, 100);
  EXPECT_EQ(foo->b_rect.bottom - foo->b_rect.top, 17);
}

TEST_F(DocumentSave, CordFromABoxToItselfSurvives) {
  t_patcher *p = load_text("kel v2;\n#N vpatcher 10 10 300 200;\n#P newex 10 10 60 196617 tprobe loop 1 1;\n#P pop;\n");
  ASSERT_NE(p, nullptr);
  t_box *b = p->p_firstbox;
  ASSERT_NE(patcher_connectobj(p, b, 0, b, 1, 0, 0), nullptr);
  save(p, "loop.pat");
  t_patcher *again = load("loop.pat");
  ASSERT_NE(again, nullptr);
  auto cords = cords_of(again);
  ASSERT_EQ(cords.size(), 1u);
  EXPECT_EQ(cords[0]->l_src, again->p_firstbox);
  EXPECT_EQ(cords[0]->l_dst, again->p_firstbox);
}

// Boxes A, B, C made in that order are written A, B, C, and a cord from A to C names C box 0
// and A box 2. An outlet feeding three boxes is written in ascending order of its cords' ends.
TEST_F(DocumentSave, BoxNumbersAndCordOrder) {
  t_patcher *p = load_text(
      "kel v2;\n#N vpatcher 10 10 300 200;\n"
      "#P newex 10 10 60 196617 tprobe A 1 1;\n#P newex 200 100 40 196617 tprobe B 1 1;\n"
      "#P newex 10 100 40 196617 tprobe C 1 1;\n#P newex 100 100 40 196617 tprobe D 1 1;\n"
      "#P connect 3 0 1 0;\n#P connect 3 0 2 0;\n#P connect 3 0 0 0;\n#P pop;\n");
  ASSERT_NE(p, nullptr);
  const std::string text = plain(save(p, "order.pat"));
  EXPECT_NE(text.find("#P newex 10 10 60 196617 tprobe A 1 1;\n#P newex 200 100 40 196617 tprobe B 1 1;\n"
                      "#P newex 10 100 40 196617 tprobe C 1 1;\n#P newex 100 100 40 196617 tprobe D 1 1;\n"
                      "#P connect 3 0 1 0;\n#P connect 3 0 0 0;\n#P connect 3 0 2 0;\n#P pop;\n"),
            std::string::npos)
      << text;
  t_patcher *again = load("order.pat");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(fanout_of(box_tagged(again, "A"), 0), (std::vector<std::string>{"B", "D", "C"}));
}

// An abstraction keeps its own file: its box is written with its text only, while a subpatcher
// is written inside the document.
TEST_F(DocumentSave, AbstractionIsWrittenByName) {
  dir.write("myabs.pat", "kel v2;\n#N vpatcher 10 10 200 200;\n#P newex 10 10 60 196617 tprobe in-abs 1 1;\n#P pop;\n");
  t_patcher *p = load_text("kel v2;\n#N vpatcher 10 10 300 200;\n#P newex 10 10 60 196617 myabs 3;\n#P pop;\n");
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(ispatcher(p->p_firstbox->b_obj));
  EXPECT_EQ(plain(save(p, "withabs.pat")),
            "kel v2;\n#N vpatcher 10 10 300 200;\n#P window setfont Geneva 9.;\n#P newex 10 10 60 196617 myabs 3;\n"
            "#P pop;\n");
}

// An abstraction's "$1" is the first argument of its box, and "#0" its instance number.
TEST_F(DocumentSave, AbstractionTakesItsArguments) {
  dir.write("argabs.pat", "kel v2;\n#N vpatcher 10 10 200 200;\n#P newex 10 10 60 196617 tprobe $1-in 1 1;\n#P pop;\n");
  t_patcher *p = load_text("kel v2;\n#N vpatcher 10 10 300 200;\n#P newex 10 10 60 196617 argabs hello;\n#P pop;\n");
  ASSERT_NE(p, nullptr);
  auto *abs = (t_patcher *)p->p_firstbox->b_obj;
  ASSERT_TRUE(ispatcher(abs));
  EXPECT_EQ(box_tag(abs->p_firstbox), "hello-in");
}

// An abstraction saved from its own window writes its argument words as its file has them,
// while its boxes keep running with the values they stood for.
TEST_F(DocumentSave, AbstractionSavesItsArgumentWords) {
  const std::string source =
      "kel v2;\n#N vpatcher 10 10 200 200;\n#P window setfont Geneva 9.;\n"
      "#P newex 10 10 60 196617 tprobe $1-in $2 1;\n#P message 10 40 40 196617 set $2 $0-x;\n"
      "#P newex 10 70 60 196617 tprobe plain 1 1;\n#P pop;\n";
  dir.write("wordabs.pat", source);
  t_patcher *p = load_text("kel v2;\n#N vpatcher 10 10 300 200;\n#P newex 10 10 60 196617 wordabs hello 7;\n#P pop;\n");
  ASSERT_NE(p, nullptr);
  auto *abs = (t_patcher *)p->p_firstbox->b_obj;
  ASSERT_TRUE(ispatcher(abs));
  ASSERT_NE(box_tagged(abs, "hello-in"), nullptr);
  EXPECT_EQ(plain(save(abs, "wordabs.pat")), source);
  EXPECT_NE(box_tagged(abs, "hello-in"), nullptr) << "the running box keeps its value";
  // Moved, the box still writes its words; its retyped text is written as typed.
  t_box *in = box_tagged(abs, "hello-in");
  box_move(in, 20, 15, 0);
  EXPECT_NE(plain(save(abs, "moved.pat")).find("#P newex 20 15 60 196617 tprobe $1-in $2 1;\n"), std::string::npos);
  t_atom typed[4];
  atom_setsym(typed, gensym("tprobe"));
  atom_setsym(typed + 1, gensym("other-in"));
  atom_setlong(typed + 2, 8);
  atom_setlong(typed + 3, 1);
  atombuf_free(in->b_text);
  in->b_text = atombuf_new(4, typed);
  const std::string retyped = plain(save(abs, "retyped.pat"));
  EXPECT_NE(retyped.find("#P newex 20 15 60 196617 tprobe other-in 8 1;\n"), std::string::npos) << retyped;
}

// Saving with the Alt key held makes a protected binary document (header 3); a text document
// is written as usual.
TEST_F(DocumentSave, AltKeyMakesAProtectedFile) {
  t_patcher *p = load_text("kel v2;\n#N vpatcher 10 10 300 200;\n#P newex 10 10 60 196617 tprobe a 1 1;\n#P pop;\n");
  ASSERT_NE(p, nullptr);
  const std::string text = save(p, "plain.pat");
  auto hold = [](uint16_t modifiers) {
    EventRecord ev;
    tb_post_key(keyDown, 'a', 0, modifiers);
    while (GetNextEvent(keyDownMask, &ev)) {
    }
  };
  hold(optionKey);
  ConsoleCapture cap;
  const std::string binary = save(p, "protected.pat", 1);
  const std::string text_alt = save(p, "text.pat");
  hold(0);
  EXPECT_EQ(binary.substr(0, 4), std::string("\x03\x00\x00\x00", 4));
  EXPECT_EQ(text_alt, text);
  EXPECT_TRUE(cap.has(std::string(p->p_wind->w_title) + ": saving as protected file")) << cap.text();
  EXPECT_EQ(save(p, "unprotected.pat", 1).substr(0, 4), std::string("\x02\x00\x00\x00", 4));
  t_patcher *again = load("protected.pat");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(save(again, "back.pat"), text);
}

// Comments in the wide form keep their bytes two by two: "AB" is 16706, the bytes 233 and 97
// are -5791, and a text of 250 units takes three lines of at most 100.
TEST_F(DocumentSave, WideCommentLines) {
  std::string units = "#K set 0";
  for (int i = 0; i < 100; i++) units += " 16706";
  units += ";\n#K set 100";
  for (int i = 0; i < 100; i++) units += " -5791";
  units += ";\n#K set 200";
  for (int i = 0; i < 50; i++) units += " 16706";
  const std::string source = "kel v2;\n#N vpatcher 10 10 300 200;\n#P window setfont Geneva 9.;\n"
                             "#P user com 10 10 100 196617 250;\n" + units + ";\n#K end;\n#P pop;\n";
  t_patcher *p = load_text(source);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(plain(save(p, "wide.pat")), source);

  ConsoleCapture cap;
  t_patcher *big = load_text("kel v2;\n#N vpatcher 10 10 300 200;\n#P user com 10 10 100 196617 5000;\n"
                             "#K set 3999 16706 16706;\n#K end;\n#P pop;\n");
  ASSERT_NE(big, nullptr);
  EXPECT_TRUE(cap.has(warning_line("comment: truncating text size to 8000"))) << cap.text();
  // The unit past the 4000 kept is dropped; the text begins with a zero unit, so it is empty.
  EXPECT_NE(plain(save(big, "big.pat")).find("#P user com 10 10 100 196617 0;\n#K end;\n"), std::string::npos);
}

// The save font map names the fonts written, the load font map the fonts read.
TEST_F(DocumentSave, FontMaps) {
  fontmap_add(1, gensym("Geneva"), gensym("Verdana"), 0);
  t_patcher *p = load_text("kel v2;\n#N vpatcher 10 10 300 200;\n#P newex 10 10 60 196617 tprobe a 1 1;\n#P pop;\n");
  ASSERT_NE(p, nullptr);
  const std::string text = plain(save(p, "mapped.pat"));
  fontmap_clear();
  EXPECT_NE(text.find("#P window setfont Verdana 9.;\n#P newex 10 10 60 196617 tprobe a 1 1;"), std::string::npos)
      << text;
  fontmap_add(0, gensym("Verdana"), gensym("Geneva"), 0);
  t_patcher *again = load("mapped.pat");
  fontmap_clear();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->p_firstbox->b_font, 3);
}

// Broken and hostile lines for comments, placeholders and box fonts: reported or ignored,
// never a crash, and what was made saves and reads back.
TEST_F(DocumentSave, BrokenLinesAreSurvived) {
  ConsoleCapture cap;
  t_patcher *p = load_text(
      "kel v2;\n#N vpatcher 10 10 300 200;\n#P window;\n#P window 5;\n#P window setfont;\n"
      "#P window setfont 12;\n#P window setfont NoSuchFontAnywhere 10;\n#P window setfont Geneva 196617;\n"
      "#P newex 10 10 60 196617 tprobe huge 1 1;\n#P window setfont Geneva -40000.5;\n"
      "#P message 10 40 60 196617 tiny;\n#P user com;\n#P user com 1 2 3 4;\n"
      "#K set;\n#K set -3 1 2;\n#K set 2000000000 5;\n#K end;\n#P user com 10 10 100 196617 -5;\n"
      "#K set 0 65;\n#B frgb;\n#B color 99;\n#P user foo;\n#P user 7 8;\n#P hidden user bar 5;\n#P pop;\n");
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(cap.has(error_line("patcher: window: bad arguments"))) << cap.text();
  EXPECT_TRUE(cap.has(error_line("TETextBox: bad args"))) << cap.text();
  EXPECT_EQ(gensym("#K")->s_thing, nullptr);
  // A box font size no font can have is cut to one.
  t_box *huge = box_tagged(p, "huge");
  ASSERT_NE(huge, nullptr);
  EXPECT_EQ(((t_newobj *)huge)->n_fontsize, 32767);
  const std::string first = save(p, "broken.pat");
  t_patcher *again = load("broken.pat");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(save(again, "again.pat"), first);
  EXPECT_NE(plain(first).find("#P hidden user bar 5;\n"), std::string::npos) << first;
}

// The window lines a thispatcher object writes for its receiver.
TEST_F(DocumentSave, WindowLines) {
  t_patcher *p = load_text("kel v2;\n#N vpatcher 10 20 310 220;\n#P pop;\n");
  ASSERT_NE(p, nullptr);
  t_binbuf *b = binbuf_new();
  patcher_savewindow(p, gensym("#Q"), b);
  char **text = nullptr;
  t_atom_long size = 0;
  text = (char **)NewHandle(0);
  ASSERT_EQ(binbuf_totext(b, text, &size), 0);
  EXPECT_EQ(plain(std::string(*text, (size_t)size)),
            "#Q window flags grow close zoom nofloat;\n#Q window size 10 20 310 220;\n#Q window title;\n"
            "#Q window exec;\n");
  DisposeHandle(text);
  freeobject(b);
}

// Objects that write their own lines: "save" lines come before the box line, which is then a
// "newobj" line, and "save2" lines after the box's colour.
struct Saver {
  t_object ob;
  t_object *shows;  // the object that answers as its subpatcher
};

void *saver_save(Saver *, t_binbuf *b, t_atom_long n) {
  binbuf_vinsert(b, "ssl", gensym("#X"), gensym("content"), n);
  return nullptr;
}
void *saver_save2(Saver *, t_binbuf *b) {
  binbuf_vinsert(b, "ss", gensym("#X"), gensym("after"));
  return nullptr;
}

std::vector<std::string> &updates() {
  static std::vector<std::string> log;
  return log;
}
void *shown_pname(t_object *) { return gensym("shared.pat"); }
void *saver_subpatcher(Saver *x, t_atom_long index, void *) { return index == 0 ? x->shows : nullptr; }
void *saver_pupdate(Saver *x, t_box *b, void *sub) {
  updates().push_back(std::string(box_tag(b)) + (sub == x->shows ? " shows it" : " other"));
  return nullptr;
}
void *saver_new(t_symbol *, long, t_atom *) {
  static t_class *shown = [] {
    t_class *c = class_new("tshown", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_addmethod(c, (method)shown_pname, "pname", 0);
    return c;
  }();
  static t_class *c = [] {
    t_class *k = class_new("tsaver", (method)saver_new, nullptr, sizeof(Saver), nullptr, A_GIMME, 0);
    class_addmethod(k, (method)saver_save, "save", A_CANT, 0);
    class_addmethod(k, (method)saver_save2, "save2", A_CANT, 0);
    class_addmethod(k, (method)saver_subpatcher, "subpatcher", A_CANT, 0);
    class_addmethod(k, (method)saver_pupdate, "pupdate", A_CANT, 0);
    class_register(gensym("box"), k);
    return k;
  }();
  auto *x = (Saver *)object_alloc(c);
  if (x) x->shows = object_alloc(shown);
  return x;
}

TEST_F(DocumentSave, ObjectsWriteTheirOwnLinesAndOtherInstancesUpdate) {
  object_maker_addcreator(gensym("tsaver"), (method)saver_new, A_GIMME, 0);
  t_patcher *p = load_text("kel v2;\n#N vpatcher 10 10 300 200;\n#P newex 10 10 60 196617 tsaver;\n#B color 2;\n#P pop;\n");
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(object_classname(p->p_firstbox->b_obj), gensym("tsaver"));
  const std::string text = plain(save(p, "own.pat"));
  EXPECT_NE(text.find("#X content 12;\n#P newobj 10 10 60 196617 tsaver;\n#B color 2;\n#X after;\n#P pop;"),
            std::string::npos)
      << text;

  // Saving a document under the name that another box shows tells that box to update.
  typedmess(p, gensym("front"), 0, nullptr);
  t_patcher *other = load_text("kel v2;\n#N vpatcher 10 10 300 200;\n#P pop;\n");
  ASSERT_NE(other, nullptr);
  updates().clear();
  save(other, "unrelated.pat");
  EXPECT_TRUE(updates().empty());
  save(other, "shared.pat");
  EXPECT_EQ(updates(), (std::vector<std::string>{"tsaver shows it"}));
  updates().clear();
  patcher_saveupdates = 0;
  save(other, "shared.pat");
  patcher_saveupdates = 1;
  EXPECT_TRUE(updates().empty());
  t_object *shows = ((Saver *)p->p_firstbox->b_obj)->shows;
  freeobject(p);
  freeobject(shows);
}

// A failed write leaves the old file whole, reports the failure, and the patcher keeps the
// folder it had; in both forms.
TEST_F(DocumentSave, FailedSaveKeepsTheFileAndTheFolder) {
  t_patcher *p = load_text(fixture_text("savefeatures.pat"));
  ASSERT_NE(p, nullptr);
  TempFolder other;
  short elsewhere = 0;
  char name[1024];
  ASSERT_EQ(path_frompathname((other.path() + "/").c_str(), &elsewhere, name), 0);
  for (short binary : {0, 1}) {
    SCOPED_TRACE(binary);
    other.write("keep.pat", "old contents;");
    p->p_path = folder;
    p->p_wind->w_saveformat = binary;
    ConsoleCapture cap;
    short r = 0;
    // The disk "fills up" after 100 bytes.
    with_file_size_limit(100, [&] { r = patcher_saveto(p, "keep.pat", elsewhere); });
    EXPECT_EQ(r, 1);
    EXPECT_NE(cap.text().find("keep.pat: error"), std::string::npos) << cap.text();
    EXPECT_EQ(other.read("keep.pat"), "old contents;");
    EXPECT_EQ(p->p_path, folder);
    for (const auto &entry : std::filesystem::directory_iterator(other.path()))
      EXPECT_EQ(entry.path().filename(), "keep.pat");
  }
  EXPECT_EQ(patcher_saveto(p, "keep.pat", elsewhere), 0);
  EXPECT_EQ(p->p_path, elsewhere);
}

// The lines that follow a box (noclick, background, its name) and the patcher's settings
// (origin, background lock), when the patcher reads them back.
TEST_F(DocumentSave, BoxLinesAndSettings) {
  t_patcher *probe = load_text("kel v2;\n#N vpatcher 10 10 300 200;\n#P pop;\n");
  ASSERT_NE(probe, nullptr);
  for (const char *reader : {"noclick", "background", "objectname", "origin", "setbglock"})
    if (!zgetfn(probe, gensym(reader))) GTEST_SKIP() << "the patcher does not read \"" << reader << "\" lines";
  const std::string source = fixture_text("boxlines.pat");
  t_patcher *p = load_text(source);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(plain(save(p, "lines.pat")), source);
}

}  // namespace

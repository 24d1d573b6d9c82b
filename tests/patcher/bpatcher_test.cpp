// The embedded-patcher box: contents loaded from a file with arguments or read from the owner's
// document, shifted by the box's place and offsets, drawn inside the box in the owner's window
// (kept as a PNG to look at), clicks routed to the boxes inside, their own loadbang, saving back
// byte for byte, reloading and freeing while the contents are busy, and broken lines.
#include <filesystem>
#include <string>

#include "../shell/wind_fixture.h"
#include "console_capture.h"
#include "document_folder.h"
#include "kel/kel_qelem.h"
#include "patcher/patcher_internal.h"
#include "platform/toolbox/png_write.h"
#include "toolbox/memory.h"

namespace {

// The box a test object acts on from inside the contents, and what it asks of it.
t_box *target_box = nullptr;
const char *target_action = "";

// "tbpact": its bang sends the action ("eval", "delete", "args") to the target box.
struct Actor {
  t_object ob;
};
t_class *actor_class = nullptr;

void *actor_new(t_symbol *, long, t_atom *) {
  auto *x = (Actor *)object_alloc(actor_class);
  return x;
}

void *actor_bang(Actor *) {
  if (!target_box || !object_isvalid(target_box)) return nullptr;
  const std::string action = target_action;
  if (action == "delete") {
    patcher_deleteobj(target_box->b_patcher, target_box);
  } else if (action == "eval") {
    if (method m = zgetfn((t_object *)target_box, gensym("eval"))) m(target_box);
  } else if (action == "replace") {
    t_atom a;
    atom_setsym(&a, gensym("bpother.pat"));
    typedmess((t_object *)target_box, gensym("replace"), 1, &a);
  }
  probe_log().push_back("acted " + action);
  return nullptr;
}

void actor_classinit() {
  if (actor_class) return;
  actor_class = class_new("tbpact", nullptr, nullptr, sizeof(Actor), nullptr, 0);
  class_addmethod(actor_class, (method)actor_bang, "bang", 0);
  class_register(gensym("box"), actor_class);
  object_maker_addcreator(gensym("tbpact"), (method)actor_new, A_GIMME, 0);
}

// A box of the contents whose key method writes down what it got.
struct KeyBox {
  t_box box;
};
std::vector<std::string> keys_seen;
void *keybox_key(KeyBox *, t_atom_long c, t_atom_long, t_atom_long) {
  keys_seen.push_back(std::to_string(c));
  return nullptr;
}
t_class *keybox_class() {
  static t_class *c = [] {
    t_class *k = class_new("tbpkeybox", nullptr, (method)box_free, sizeof(KeyBox), nullptr, 0);
    class_addmethod(k, (method)keybox_key, "key", A_CANT, 0);
    class_register(gensym("box"), k);
    return k;
  }();
  return c;
}

// A box of the contents that writes down its clicks and double clicks with their points.
std::vector<std::string> clicks_seen;
void *clickbox_click(KeyBox *, Point pt, t_atom_long) {
  clicks_seen.push_back("click " + std::to_string(pt.h) + " " + std::to_string(pt.v));
  return nullptr;
}
void *clickbox_dblclick(KeyBox *, Point pt, t_atom_long) {
  clicks_seen.push_back("dblclick " + std::to_string(pt.h) + " " + std::to_string(pt.v));
  return nullptr;
}
void *clickbox_bidleout(KeyBox *, Point pt, t_atom_long modifiers) {
  clicks_seen.push_back("bidleout " + std::to_string(pt.h) + " " + std::to_string(modifiers));
  return nullptr;
}
t_class *clickbox_class() {
  static t_class *c = [] {
    t_class *k = class_new("tbpclickbox", nullptr, (method)box_free, sizeof(KeyBox), nullptr, 0);
    class_addmethod(k, (method)clickbox_bidleout, "bidleout", A_CANT, 0);
    class_addmethod(k, (method)clickbox_click, "click", A_CANT, 0);
    class_addmethod(k, (method)clickbox_dblclick, "dblclick", A_CANT, 0);
    class_register(gensym("box"), k);
    return k;
  }();
  return c;
}

t_patcher *contents_of(t_box *b) {
  t_atom_long i = 0;
  void *sub = object_subpatcher((t_object *)b, &i, nullptr);
  return ispatcher(sub) ? (t_patcher *)sub : nullptr;
}

int count(const std::vector<std::string> &log, const std::string &line) {
  int n = 0;
  for (const std::string &s : log) n += s == line;
  return n;
}

class Bpatcher : public WindTest, protected DocumentFiles {
 protected:
  void SetUp() override {
    WindTest::SetUp();
    message_classinit();
    comment_classinit();
    inoutbox_classinit();
    probe_classes_init();
    actor_classinit();
    probe_log().clear();
    document_kel_receiver();
    kel_doeventtimerproc();  // a new pass of the event timer
    ASSERT_EQ(open_folder(), 0);
    dir.write("bpcontents.pat", fixture_text("bpcontents.pat"));
    target_box = nullptr;
  }
  void TearDown() override {
    free_loaded();
    settle();
    target_box = nullptr;
    EXPECT_EQ(gensym("#BP")->s_thing, nullptr);
    WindTest::TearDown();
  }
  static void settle() {
    while (qelem_run()) {
    }
    dispatch_all();
    while (qelem_run()) {
    }
  }
  // The fixture document loaded from the folder.
  t_patcher *load_main() {
    dir.write("bpatcher.pat", fixture_text("bpatcher.pat"));
    return load("bpatcher.pat");
  }
  // Shown in its window and drawn.
  static void show(t_patcher *p) {
    patcher_wvis(p);
    settle();
  }
  static void click_at(t_wind *w, int h, int v) {
    tb_post_mouse(mouseDown, at(w, h, v), 0);
    tb_post_mouse(mouseUp, at(w, h, v), 0);
    settle();
  }
  static void bang(t_box *b) { typedmess(box_object(b), gensym("bang"), 0, nullptr); }
};

// The file's contents take the box's arguments, run (a message through the box reaches them),
// sit at their stored places shifted by the box's place and offsets, and the document saves
// back byte for byte.
TEST_F(Bpatcher, FileContentsRunWithArgumentsAndSaveBackByteForByte) {
  t_patcher *p = load_main();
  ASSERT_NE(p, nullptr);
  t_box *hello = patcher_boxat(p, 2), *bp = patcher_boxat(p, 1), *embedded = patcher_boxat(p, 0);
  ASSERT_TRUE(isbpatcher(bp));
  ASSERT_TRUE(isbpatcher(embedded));
  t_patcher *c = contents_of(bp);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->p_box, bp);
  ASSERT_NE(box_tagged(c, "bp-in"), nullptr) << "#1 is the box's first argument";
  probe_log().clear();
  bang(hello);
  EXPECT_EQ(probe_log(), std::vector<std::string>{"hello bp-in"});

  // Box at (100, 50), offsets (-10, -20): the message stored at (40, 70) is at (130, 100).
  t_box *ping = patcher_boxat(c, 1);
  EXPECT_EQ(ping->b_rect.left, 130);
  EXPECT_EQ(ping->b_rect.top, 100);
  t_patcher *e = contents_of(embedded);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(patcher_boxat(e, 1)->b_rect.left, 30);
  EXPECT_EQ(patcher_boxat(e, 1)->b_rect.top, 210);

  const std::string saved = save(p, "saved.pat");
  EXPECT_EQ(plain(saved), fixture_text("bpatcher.pat"));
  t_patcher *again = load("saved.pat");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(save(again, "again.pat"), saved);
  // The contents stay where they were shown.
  EXPECT_EQ(ping->b_rect.left, 130);
}

// "pwrite" writes the contents back to their file at their stored places; "pstate" answers the
// box's line, with "none" for a box without a file.
TEST_F(Bpatcher, WritesItsFileAndAnswersItsState) {
  t_patcher *p = load_main();
  ASSERT_NE(p, nullptr);
  t_box *bp = patcher_boxat(p, 1), *embedded = patcher_boxat(p, 0);
  t_box *ping = patcher_boxat(contents_of(bp), 1);
  dir.write("bpcontents.pat", "");
  method pwrite = zgetfn((t_object *)bp, gensym("pwrite"));
  ASSERT_NE(pwrite, nullptr);
  pwrite(bp);
  const std::string written = plain(dir.read("bpcontents.pat"));
  EXPECT_NE(written.find("#N vpatcher 20 20 220 170;\n"), std::string::npos) << written;
  EXPECT_NE(written.find("#P inlet 15 5 15 0;\n"), std::string::npos) << written;
  EXPECT_NE(written.find("#P message 40 70 40 196617 ping;\n"), std::string::npos) << written;
  EXPECT_EQ(ping->b_rect.left, 130);

  struct {
    t_box *box;
    const char *line;
  } states[] = {{bp, "bpatcher 100 50 150 100 -10 -20 bpcontents.pat 1 bp 7;"},
                {embedded, "bpatcher 20 200 120 80 0 0 none 3;"}};
  for (const auto &k : states) {
    t_binbuf *b = binbuf_new();
    zgetfn((t_object *)k.box, gensym("pstate"))(k.box, b);
    Handle h = NewHandle(0);
    t_atom_long size = 0;
    binbuf_totext(b, h, &size);
    std::string line(*h, (size_t)size);
    DisposeHandle(h);
    freeobject((t_object *)b);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == '\0')) line.pop_back();
    EXPECT_EQ(line, k.line);
  }
}

// The file written back from a box with arguments holds the argument words as they were
// written, not the box's values; the contents keep running with the values.
TEST_F(Bpatcher, WritingTheFileKeepsItsArgumentWords) {
  const std::string words =
      "kel v2;\n#N vpatcher 20 20 220 170;\n#P window setfont Geneva 9.;\n"
      "#P newex 15 40 60 196617 tprobe $1-in $2 0;\n#P message 40 70 60 196617 set $1 $0-x;\n"
      "#P newex 120 40 80 196617 tprobe $1-lb 0 0;\n#P pop;\n";
  dir.write("argwords.pat", words);
  t_patcher *p = load_text(
      "kel v2;\n#N vpatcher 10 10 400 300;\n#P bpatcher 100 50 150 100 -10 -20 argwords.pat 1 one 5;\n#P pop;\n");
  ASSERT_NE(p, nullptr);
  t_box *bp = patcher_boxat(p, 0);
  ASSERT_TRUE(isbpatcher(bp));
  ASSERT_NE(box_tagged(contents_of(bp), "one-in"), nullptr);
  dir.write("argwords.pat", "");
  zgetfn((t_object *)bp, gensym("pwrite"))(bp);
  EXPECT_EQ(plain(dir.read("argwords.pat")), words);
  EXPECT_NE(box_tagged(contents_of(bp), "one-in"), nullptr) << "the running box keeps its value";
  // Saved from the contents' own window, the words are kept as well.
  ASSERT_EQ(patcher_saveto(contents_of(bp), "fromwindow.pat", folder), 0);
  const std::string saved = plain(dir.read("fromwindow.pat"));
  EXPECT_NE(saved.find(" tprobe $1-in $2 0;\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find(" set $1 $0-x;\n"), std::string::npos) << saved;
}

// Moving the box moves its contents with it at the next drawing; the offsets scroll them; the
// document still holds the contents at their stored places.
TEST_F(Bpatcher, MovingAndOffsetsShiftTheContentsButNotWhatIsSaved) {
  t_patcher *p = load_main();
  ASSERT_NE(p, nullptr);
  show(p);
  t_box *bp = patcher_boxat(p, 1), *embedded = patcher_boxat(p, 0);
  t_box *ping = patcher_boxat(contents_of(bp), 1), *inner = patcher_boxat(contents_of(embedded), 1);
  patcher_moveobj(p, embedded, 50, 200, 0);
  patcher_moveobj(p, bp, 130, 50, 0);
  settle();
  EXPECT_EQ(ping->b_rect.left, 160);
  EXPECT_EQ(inner->b_rect.left, 60);
  send_text(bp, "xoffset 0");
  EXPECT_EQ(ping->b_rect.left, 170);
  EXPECT_EQ(ping->b_rect.top, 100);
  const std::string text = plain(save(p, "moved.pat"));
  EXPECT_NE(text.find("#P bpatcher 130 50 150 100 0 -20 bpcontents.pat 1 bp 7;\n"), std::string::npos) << text;
  EXPECT_NE(text.find("#P bpatcher 50 200 120 80 0 0 3;\n#N vpatcher 10 10 130 90;\n#P window setfont Geneva 9.;\n"
                      "#P message 10 10 40 196617 inner;\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(inner->b_rect.left, 60) << "forward again after the save";
}

// Each contents patcher gets its loadbang once, in the load of the document that holds it.
TEST_F(Bpatcher, ContentsGetTheirOwnLoadbangOnce) {
  t_patcher *p = load_main();
  ASSERT_NE(p, nullptr);
  for (const char *line : {"loadbang bp-in", "loadbang bp-lb", "loadbang emb"})
    EXPECT_EQ(count(probe_log(), line), 1) << line;
  typedmess((t_object *)p, gensym("loadbang"), 0, nullptr);
  EXPECT_EQ(count(probe_log(), "loadbang bp-in"), 1) << "once per pass";
  kel_doeventtimerproc();
  typedmess((t_object *)p, gensym("loadbang"), 0, nullptr);
  EXPECT_EQ(count(probe_log(), "loadbang bp-in"), 2) << "the owner's loadbang reaches the contents";
  EXPECT_EQ(count(probe_log(), "loadbang emb"), 2);
}

// In the owner's window the contents are drawn inside the box, cut at its edges; the frame of a
// framed box is drawn around them.
TEST_F(Bpatcher, ContentsAreDrawnInsideTheBox) {
  t_patcher *p = load_main();
  ASSERT_NE(p, nullptr);
  show(p);
  t_wind *w = p->p_wind;
  ASSERT_TRUE(w && w->w_vis);
  const std::filesystem::path out = std::filesystem::path(KEL_BINARY_DIR) / "test-output";
  std::filesystem::create_directories(out);
  ASSERT_EQ(tb_port_write_png((GrafPtr)w->w_syswind, (out / "bpatcher.png").c_str()), noErr);

  // The box's frame: (100, 50)-(250, 150).
  EXPECT_EQ(pixel(w, 100, 120), 0x000000u);
  EXPECT_EQ(pixel(w, 249, 120), 0x000000u);
  EXPECT_EQ(pixel(w, 180, 50), 0x000000u);
  // "ping" at (130, 100)-(170, 115): its frame and its text.
  EXPECT_EQ(pixel(w, 130, 107), 0x000000u);
  EXPECT_GT(ink(w, 133, 102, 168, 113), 10);
  // The probe at (210, 70)-(290, 87) crosses the right edge: drawn up to it, nothing beyond.
  EXPECT_EQ(pixel(w, 215, 70), 0x000000u);
  EXPECT_EQ(ink(w, 251, 60, 300, 95), 0);
  // The inlet box at (105, 35)-(120, 50) lies above the box: not drawn.
  EXPECT_EQ(ink(w, 104, 30, 122, 45), 0);
  // The embedded box's contents: "inner" at (30, 210).
  EXPECT_EQ(pixel(w, 30, 217), 0x000000u);
}

// The contents of a box hidden in its locked patcher never draw, not even when a box of theirs
// redraws itself: their drawing area is empty.
TEST_F(Bpatcher, HiddenBoxContentsNeverDraw) {
  const std::string text = fixture_text("bpatcher.pat");
  const std::string hidden = std::string(text).replace(text.find("#P bpatcher 100"), 11, "#P hidden bpatcher");
  t_patcher *p = load_text(hidden, "hidden.pat");
  ASSERT_NE(p, nullptr);
  show(p);
  t_box *bp = patcher_boxat(p, 1);
  ASSERT_TRUE(bp->b_flagsb & BOXB_HIDDENLOCKED);
  t_box *ping = patcher_boxat(contents_of(bp), 1);
  EXPECT_EQ(ink(p->p_wind, 101, 51, 249, 149), 0);
  // What the contents' redraws may draw in: nothing.
  GrafPtr saved = nullptr;
  ASSERT_TRUE(patcher_port(contents_of(bp), &saved));
  const Rect area = patcher_contentrect(contents_of(bp));
  MacSetPort(saved);
  EXPECT_TRUE(area.right <= area.left || area.bottom <= area.top);
  (void)ping;
  EXPECT_EQ(ink(p->p_wind, 101, 51, 249, 149), 0);
}

// A click on a box of the contents reaches it; keys then go to the box of the contents that
// took the focus.
TEST_F(Bpatcher, ClicksAndKeysReachTheBoxesInside) {
  t_patcher *p = load_main();
  ASSERT_NE(p, nullptr);
  show(p);
  t_box *bp = patcher_boxat(p, 1);
  probe_log().clear();
  click_at(p->p_wind, 150, 107);  // "ping"
  EXPECT_EQ(probe_log(), std::vector<std::string>{"ping bp-in"});
  click_at(p->p_wind, 40, 217);  // "inner" in the embedded box
  EXPECT_EQ(count(probe_log(), "inner emb"), 1);

  t_patcher *c = contents_of(bp);
  auto *k = (KeyBox *)object_alloc(keybox_class());
  // Made in the window's coordinates, as the contents are.
  box_new(&k->box, c, BOXNEW_FOCUSCLICK, 180, 100, 205, 115);
  keys_seen.clear();
  click_at(p->p_wind, 190, 107);
  EXPECT_EQ(c->p_hilited, &k->box);
  EXPECT_EQ(p->p_hilited, bp);
  tb_post_key(keyDown, 'q', 12, 0);
  settle();
  EXPECT_EQ(keys_seen, std::vector<std::string>{"113"});
  click_at(p->p_wind, 300, 250);  // nothing there
  EXPECT_EQ(p->p_hilited, nullptr);
}

// A box inside the contents of another: its contents follow both boxes, are drawn inside both,
// take clicks through both, and the document saves back byte for byte, drawn or not.
TEST_F(Bpatcher, NestedBoxesFollowBothAndSaveBack) {
  const std::string text =
      "kel v2;\n#N vpatcher 40 40 440 340;\n#P bpatcher 100 50 200 150 0 0 3;\n#N vpatcher 10 10 210 160;\n"
      "#P bpatcher 20 20 100 80 5 5 3;\n#N vpatcher 10 10 110 90;\n#P window setfont Geneva 9.;\n"
      "#P message 10 10 40 196617 deep;\n#P newex 10 40 60 196617 tprobe deep 1 0;\n#P connect 1 0 0 0;\n"
      "#P pop;\n#BP pop 0;\n#P pop;\n#BP pop 0;\n#P pop;\n";
  t_patcher *p = load_text(text, "nested.pat");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(plain(save(p, "unshown.pat")), text);
  show(p);
  t_box *outer = p->p_firstbox;
  t_box *inner = contents_of(outer)->p_firstbox;
  t_box *deep = patcher_boxat(contents_of(inner), 1);
  // (10, 10) + the inner box (20, 20) and its offsets (5, 5) + the outer box (100, 50).
  EXPECT_EQ(deep->b_rect.left, 135);
  EXPECT_EQ(deep->b_rect.top, 85);
  probe_log().clear();
  click_at(p->p_wind, 145, 92);
  EXPECT_EQ(probe_log(), std::vector<std::string>{"deep deep"});
  EXPECT_EQ(pixel(p->p_wind, 135, 92), 0x000000u);
  EXPECT_EQ(plain(save(p, "shown.pat")), text);
  EXPECT_EQ(deep->b_rect.left, 135);
}

// Cmd+Shift drags scroll the contents by the pointer's moves; a box freed during the drag ends it.
TEST_F(Bpatcher, CmdShiftDragScrollsTheContents) {
  t_patcher *p = load_main();
  ASSERT_NE(p, nullptr);
  show(p);
  t_wind *w = p->p_wind;
  t_box *bp = patcher_boxat(p, 1);
  t_box *ping = patcher_boxat(contents_of(bp), 1);
  probe_log().clear();
  tb_post_mouse(mouseDown, at(w, 200, 130), cmdKey | shiftKey);
  tb_post_mouse(mouseUp, at(w, 215, 140), cmdKey | shiftKey);
  settle();
  EXPECT_EQ(ping->b_rect.left, 145);
  EXPECT_EQ(ping->b_rect.top, 110);
  EXPECT_EQ(probe_log(), std::vector<std::string>{}) << "no click reached the contents";
  EXPECT_NE(plain(save(p, "scrolled.pat")).find("#P bpatcher 100 50 150 100 5 -10 bpcontents.pat 1 bp 7;\n"),
            std::string::npos);

  send_text(bp, "noscroll 1");
  click_at(w, 165, 117);  // "ping", now at (145, 110)
  EXPECT_EQ(ping->b_rect.left, 145);
  tb_post_mouse(mouseDown, at(w, 165, 117), cmdKey | shiftKey);
  tb_post_mouse(mouseUp, at(w, 185, 117), cmdKey | shiftKey);
  settle();
  EXPECT_EQ(ping->b_rect.left, 145) << "a box that does not scroll takes the click";
  EXPECT_EQ(count(probe_log(), "ping bp-in"), 2);

  send_text(bp, "noscroll 0");
  const Point release = at(w, 230, 140);
  tb_post_mouse(mouseDown, at(w, 200, 130), cmdKey | shiftKey);
  dispatch_all();
  freeobject((t_object *)p);
  tb_post_mouse(mouseUp, release, cmdKey | shiftKey);
  settle();
}

// A reload asked from inside the contents (a message of theirs) waits until they are done; the
// cords at the box come back, and the new contents get their loadbang.
TEST_F(Bpatcher, ReloadFromInsideTheContentsWaits) {
  dir.write("bpcontents.pat",
            "kel v2;\n#N vpatcher 20 20 220 170;\n#P inlet 15 5 15 0;\n#P newex 15 40 60 196617 tprobe $1-in 1 0;\n"
            "#P message 40 70 40 196617 bang;\n#P newex 40 100 40 196617 tbpact;\n#P connect 3 0 2 0;\n"
            "#P connect 1 0 0 0;\n#P pop;\n");
  dir.write("bpother.pat", "kel v2;\n#N vpatcher 0 0 100 100;\n#P inlet 5 5 15 0;\n"
                           "#P newex 5 40 60 196617 tprobe other 1 0;\n#P connect 1 0 0 0;\n#P pop;\n");
  t_patcher *p = load_main();
  ASSERT_NE(p, nullptr);
  t_box *hello = patcher_boxat(p, 2), *bp = patcher_boxat(p, 1);
  target_box = bp;
  struct Step {
    const char *action, *loadbang, *through;
  } steps[] = {{"eval", "loadbang bp-in", "hello bp-in"}, {"replace", "loadbang other", "hello other"}};
  for (const Step &step : steps) {
    target_action = step.action;
    probe_log().clear();
    t_patcher *c = contents_of(bp);
    ASSERT_NE(c, nullptr);
    bang(patcher_boxat(c, 1));  // the message box, whose bang reaches the actor
    EXPECT_EQ(probe_log(), std::vector<std::string>{std::string("acted ") + step.action})
        << "nothing loaded while the message runs";
    settle();
    EXPECT_EQ(count(probe_log(), step.loadbang), 1) << step.action;
    ASSERT_NE(contents_of(bp), nullptr) << step.action;
    probe_log().clear();
    bang(hello);
    EXPECT_EQ(probe_log(), std::vector<std::string>{step.through}) << step.action << ": the cord into the box is back";
  }
  const std::string text = plain(save(p, "replaced.pat"));
  EXPECT_NE(text.find("#P bpatcher 100 50 150 100 -10 -20 bpother.pat 1;\n"), std::string::npos) << text;
}

// Deleting the box from inside its contents, or freeing the owner while a reload waits, never
// touches a freed patcher.
TEST_F(Bpatcher, FreedWhileItsContentsAreBusy) {
  dir.write("bpcontents.pat",
            "kel v2;\n#N vpatcher 20 20 220 170;\n#P message 40 70 40 196617 bang;\n#P newex 40 100 40 196617 tbpact;\n"
            "#P connect 1 0 0 0;\n#P pop;\n");
  t_patcher *p = load_main();
  ASSERT_NE(p, nullptr);
  show(p);
  t_box *bp = patcher_boxat(p, 1);
  target_box = bp;
  target_action = "delete";
  click_at(p->p_wind, 140, 107);  // the message: its actor deletes the box it stands in
  EXPECT_EQ(count(probe_log(), "acted delete"), 1);
  EXPECT_FALSE(object_isvalid(bp));
  EXPECT_EQ(boxes_of(p).size(), 2u);
  settle();

  t_patcher *q = load_main();
  ASSERT_NE(q, nullptr);
  t_box *bq = patcher_boxat(q, 1);
  typedmess((t_object *)bq, gensym("eval"), 0, nullptr);
  freeobject((t_object *)q);
  settle();  // the reload that waited is gone with the box
}

// "args": eleven atoms keep the first ten and reload; the stored atoms again reload nothing.
TEST_F(Bpatcher, ArgsKeepTenAndReloadOnlyOnChange) {
  t_patcher *p = load_main();
  ASSERT_NE(p, nullptr);
  t_box *bp = patcher_boxat(p, 1);
  probe_log().clear();
  send_text(bp, "args bp 7");
  settle();
  EXPECT_EQ(probe_log(), std::vector<std::string>{}) << "the same arguments reload nothing";
  send_text(bp, "args x 1 2 3 4 5 6 7 8 9 10");
  settle();
  t_patcher *now = contents_of(bp);
  ASSERT_NE(now, nullptr);
  EXPECT_NE(box_tagged(now, "x-in"), nullptr);
  EXPECT_EQ(count(probe_log(), "loadbang x-in"), 1);
  const std::string text = plain(save(p, "args.pat"));
  EXPECT_NE(text.find("bpcontents.pat 1 x 1 2 3 4 5 6 7 8 9;\n"), std::string::npos) << text;
}

// Broken lines: a console error in the system's own words and no crash; a box whose file is
// missing keeps the name in the document.
struct BrokenCase {
  const char *name;
  const char *line;
  const char *error;  // "" for none
  const char *saved;  // the box line written back, "" for no box
};

class BpatcherBroken : public Bpatcher, public testing::WithParamInterface<BrokenCase> {};

TEST_P(BpatcherBroken, ConsoleErrorAndNoCrash) {
  const BrokenCase &k = GetParam();
  ConsoleCapture cap;
  t_patcher *p = load_text(std::string("kel v2;\n#N vpatcher 10 10 300 300;\n") + k.line + "#P pop;\n");
  ASSERT_NE(p, nullptr);
  if (*k.error)
    EXPECT_TRUE(cap.has(error_line(k.error))) << cap.text();
  else
    EXPECT_EQ(cap.text(), "");
  if (!*k.saved) {
    EXPECT_EQ(p->p_firstbox, nullptr);
    return;
  }
  ASSERT_TRUE(isbpatcher(p->p_firstbox));
  EXPECT_EQ(contents_of(p->p_firstbox), nullptr);
  const std::string text = plain(save(p, "broken.pat"));
  EXPECT_NE(text.find(k.saved), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BpatcherBroken,
    testing::Values(
        BrokenCase{"Missing", "#P bpatcher 1 2 3 4 5;\n", "patcher: bpatcher: missing arguments", ""},
        BrokenCase{"NotNumbers", "#P bpatcher 1 2 a 4 5 6;\n", "patcher: bpatcher: missing arguments", ""},
        BrokenCase{"NoFile", "#P bpatcher 10 10 100 100 0 0 nosuch.pat 0 a;\n", "bpatcher: can't find nosuch.pat",
                   "#P bpatcher 10 10 100 100 0 0 nosuch.pat 0 a;\n"},
        BrokenCase{"PathName", "#P bpatcher 10 10 100 100 0 0 ../bpcontents.pat 0;\n",
                   "bpatcher: can't find ../bpcontents.pat", "#P bpatcher 10 10 100 100 0 0 ../bpcontents.pat 0;\n"},
        BrokenCase{"Empty", "#P bpatcher 10 10 100 100 0 0 0;\n", "", "#P bpatcher 10 10 100 100 0 0 0;\n"},
        BrokenCase{"EmbedWithoutDescription", "#P bpatcher 10 10 100 100 0 0 2;\n#BP pop 0;\n", "",
                   "#P bpatcher 10 10 100 100 0 0 2;\n"},
        BrokenCase{"HiddenNumbers", "#P hidden bpatcher 10 10 100 100 3 4 5 a b;\n", "",
                   "#P hidden bpatcher 10 10 100 100 3 4 5 a b;\n"}),
    [](const testing::TestParamInfo<BrokenCase> &i) { return std::string(i.param.name); });

// A document cut short inside an embedded description leaves no binding to a freed box.
TEST_F(Bpatcher, DescriptionCutShortLeavesNoBinding) {
  ConsoleCapture cap;
  t_patcher *p = load_text("kel v2;\n#N vpatcher 10 10 300 300;\n#P bpatcher 10 10 100 100 0 0 2;\n"
                           "#N vpatcher 0 0 50 50;\n#P newex 5 5 40 196617 tprobe cut 0 0;\n");
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(gensym("#BP")->s_thing, nullptr);
  t_patcher *q = load_text("kel v2;\n#N vpatcher 10 10 300 300;\n#BP pop 0;\n#P pop;\n");
  ASSERT_NE(q, nullptr);
}

// Writing one box's contents to their file makes every other box showing that file load it
// again, later, with its cords kept; the box that wrote keeps its contents, and a box freed
// before the load comes is simply gone.
TEST_F(Bpatcher, WritingTheFileReloadsTheOtherBoxes) {
  dir.write("bpshared.pat", "kel v2;\n#N vpatcher 20 20 220 170;\n#P inlet 15 5 15 0;\n"
                            "#P newex 15 40 60 196617 tprobe shared-in 1 0;\n#P message 40 70 40 196617 ping;\n"
                            "#P newex 120 40 80 196617 tprobe shared-lb 0 0;\n#P connect 3 0 2 0;\n"
                            "#P connect 1 0 2 0;\n#P pop;\n");
  const std::string three = "kel v2;\n#N vpatcher 40 40 440 340;\n#P message 20 20 50 196617 hello;\n"
                            "#P bpatcher 100 50 150 100 0 0 bpshared.pat 1;\n"
                            "#P bpatcher 100 170 150 100 0 0 bpshared.pat 1;\n"
                            "#P bpatcher 260 50 150 100 0 0 bpshared.pat 1;\n"
                            "#P connect 3 0 1 0;\n#P pop;\n";
  t_patcher *p = load_text(three, "three.pat");
  ASSERT_NE(p, nullptr);
  show(p);
  t_box *hello = patcher_boxat(p, 3), *first = patcher_boxat(p, 2), *second = patcher_boxat(p, 1),
        *third = patcher_boxat(p, 0);
  t_patcher *c1 = contents_of(first), *c2 = contents_of(second);
  ASSERT_TRUE(c1 && c2 && contents_of(third));
  // A new box in the first one's contents, written to the file.
  send_text(c1, "script new added newex 160 120 60 196617 tprobe added 0 0");
  ASSERT_NE(box_tagged(c1, "added"), nullptr);
  probe_log().clear();
  zgetfn((t_object *)first, gensym("pwrite"))(first);
  EXPECT_NE(dir.read("bpshared.pat").find("tprobe added"), std::string::npos);
  EXPECT_EQ(contents_of(second), c2) << "nothing loads while the save runs";
  freeobject((t_object *)third);
  settle();
  EXPECT_EQ(contents_of(first), c1) << "the box that wrote keeps its contents";
  t_patcher *now = contents_of(second);
  ASSERT_NE(now, nullptr);
  ASSERT_NE(box_tagged(now, "added"), nullptr);
  EXPECT_EQ(count(probe_log(), "loadbang shared-lb"), 1) << "one box loaded again";
  // The message stored at (40, 70) sits where the box shows it.
  EXPECT_EQ(patcher_boxat(now, 2)->b_rect.left, 140);
  EXPECT_EQ(patcher_boxat(now, 2)->b_rect.top, 240);
  probe_log().clear();
  bang(hello);
  EXPECT_EQ(probe_log(), std::vector<std::string>{"hello shared-in"}) << "the cord into the box is back";
}

// The context menu offers to open the file of contents loaded from one, and opens it in a window
// of its own; embedded contents offer nothing.
TEST_F(Bpatcher, ContextMenuOpensTheOriginal) {
  t_patcher *p = load_main();
  ASSERT_NE(p, nullptr);
  show(p);
  t_box *bp = patcher_boxat(p, 1), *embedded = patcher_boxat(p, 0);
  method m = zgetfn((t_object *)bp, gensym("contextmenu"));
  ASSERT_NE(m, nullptr);
  int16_t state = 0;
  char item[256] = "";
  m(embedded, &state, item);
  EXPECT_EQ(state, 0);
  state = 1;
  m(embedded, &state, item);  // never offered: nothing opens
  EXPECT_EQ(p->p_wind, wind_front());
  state = 0;
  m(bp, &state, item);
  EXPECT_EQ(state, 1);
  EXPECT_STREQ(item, "Open Original 'bpcontents.pat'");
  m(bp, &state, item);
  settle();
  t_wind *front = wind_front();
  ASSERT_NE(front, nullptr);
  ASSERT_NE(front, p->p_wind);
  ASSERT_TRUE(ispatcher(front->w_owner));
  auto *original = (t_patcher *)front->w_owner;
  made.push_back((t_object *)original);
  EXPECT_EQ(original->p_box, nullptr);
  EXPECT_EQ(boxes_of(original).size(), 4u);
  EXPECT_EQ(box_tagged(original, "bp-in"), nullptr) << "the file alone, without the box's arguments";
  EXPECT_NE(original, contents_of(bp));
}

// "info" asks the window layer for the box's inspector.
TEST_F(Bpatcher, InfoOpensTheInspector) {
  t_patcher *p = load_main();
  ASSERT_NE(p, nullptr);
  t_box *bp = patcher_boxat(p, 1);
  static std::vector<std::pair<t_object *, t_box *>> asked;
  asked.clear();
  auto saved = patcher_inspector;
  patcher_inspector = [](t_object *x, t_patcher *, t_box *b) { asked.push_back({x, b}); };
  zgetfn((t_object *)bp, gensym("info"))(bp);
  patcher_inspector = saved;
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].first, (t_object *)bp);
  EXPECT_EQ(asked[0].second, bp);
}

// "boxvis": a box of the contents shows when it meets the box's inside, partly when it crosses
// its edge; not while the box is hidden in its locked patcher; a box inside the contents of
// another is also cut by the outer one. Boxes that do not show are not drawn.
struct VisCase {
  t_boxrect r;
  int visible, partly;
};

TEST_F(Bpatcher, BoxvisAnswersForTheContents) {
  t_patcher *p = load_main();
  ASSERT_NE(p, nullptr);
  t_box *bp = patcher_boxat(p, 1);  // framed, (100, 50)-(250, 150): inside (101, 51)-(249, 149)
  method m = zgetfn((t_object *)bp, gensym("boxvis"));
  ASSERT_NE(m, nullptr);
  const VisCase cases[] = {{{60, 110, 80, 150}, 1, 0},   {{140, 200, 160, 260}, 1, 1},
                           {{30, 110, 51, 150}, 0, 0},   {{60, 249, 80, 300}, 0, 0},
                           {{20, 90, 200, 300}, 1, 1},   {{148, 110, 160, 120}, 1, 1}};
  for (const VisCase &k : cases) {
    int16_t visible = -1, partly = -1;
    m(bp, &k.r, &visible, &partly);
    EXPECT_EQ(visible, k.visible) << k.r.left << " " << k.r.top;
    EXPECT_EQ(partly, k.partly) << k.r.left << " " << k.r.top;
  }
  // The probe of the contents at (210, 70) crosses the right edge; the inlet box lies above.
  t_patcher *c = contents_of(bp);
  show(p);
  EXPECT_EQ(box_visible(box_tagged(c, "bp-lb")), 1);
  EXPECT_EQ(box_visible(patcher_boxat(c, 3)), 0) << "the inlet box above the box";
  bp->b_flagsb |= BOXB_HIDDENLOCKED;
  int16_t visible = -1, partly = -1;
  m(bp, &cases[0].r, &visible, &partly);
  EXPECT_EQ(visible, 0);
  EXPECT_EQ(box_visible(box_tagged(c, "bp-lb")), 0);
  bp->b_flagsb &= (uint16_t)~BOXB_HIDDENLOCKED;
}

TEST_F(Bpatcher, BoxvisOfNestedBoxesIsCutByBoth) {
  dir.write("bpinner.pat", "kel v2;\n#N vpatcher 0 0 100 100;\n#P newex 5 5 60 196617 tprobe deep 0 0;\n#P pop;\n");
  dir.write("bpouter.pat",
            "kel v2;\n#N vpatcher 0 0 200 200;\n#P bpatcher 60 10 100 60 0 0 bpinner.pat 0;\n#P pop;\n");
  t_patcher *p = load_text("kel v2;\n#N vpatcher 40 40 440 340;\n#P bpatcher 10 10 100 100 0 0 bpouter.pat 0;\n"
                           "#P pop;\n",
                           "nested.pat");
  ASSERT_NE(p, nullptr);
  t_box *outer = p->p_firstbox;
  t_patcher *oc = contents_of(outer);
  ASSERT_NE(oc, nullptr);
  t_box *inner = oc->p_firstbox;
  ASSERT_TRUE(isbpatcher(inner));
  // The inner box is at (70, 20)-(170, 80); the outer one's inside ends at 110.
  method m = zgetfn((t_object *)inner, gensym("boxvis"));
  const VisCase cases[] = {{{25, 75, 40, 100}, 1, 0}, {{25, 120, 40, 160}, 0, 0}, {{25, 100, 40, 130}, 1, 1}};
  for (const VisCase &k : cases) {
    int16_t visible = -1, partly = -1;
    m(inner, &k.r, &visible, &partly);
    EXPECT_EQ(visible, k.visible) << k.r.left;
    EXPECT_EQ(partly, k.partly) << k.r.left;
  }
  p->p_obscured = 1;
  int16_t visible = -1, partly = -1;
  m(inner, &cases[0].r, &visible, &partly);
  EXPECT_EQ(visible, 0) << "an obscured owner shows nothing";
  p->p_obscured = 0;
}

// The default box of the class: 100 by 100 at the point, no offsets, no file; typed as an
// object box's text it makes no object.
TEST_F(Bpatcher, DefaultBoxIsEmptyAndSquare) {
  t_patcher *p = load_text("kel v2;\n#N vpatcher 40 40 440 340;\n#P pop;\n", "empty.pat");
  ASSERT_NE(p, nullptr);
  send_text(p, "script newdefault made 30 40 bpatcher");
  t_box *b = patcher_getnamedbox(p, gensym("made"));
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(isbpatcher(b));
  EXPECT_EQ(contents_of(b), nullptr);
  EXPECT_EQ(b->b_rect.left, 30);
  EXPECT_EQ(b->b_rect.top, 40);
  EXPECT_EQ(b->b_rect.right, 130);
  EXPECT_EQ(b->b_rect.bottom, 140);
  const std::string text = plain(save(p, "default.pat"));
  EXPECT_NE(text.find("#P bpatcher 30 40 100 100 0 0 0;\n"), std::string::npos) << text;

  // Retyped as "bpatcher", an object box keeps no object and answers the class's name.
  send_text(p, "script new typed newex 10 200 60 196617 tprobe typed 0 0");
  t_box *typed = patcher_getnamedbox(p, gensym("typed"));
  ASSERT_NE(typed, nullptr);
  t_atom word;
  atom_setsym(&word, gensym("bpatcher"));
  atombuf_free(typed->b_text);
  typed->b_text = atombuf_new(1, &word);
  EXPECT_EQ(newex_eval((t_newobj *)typed, 1), (void *)gensym("bpatcher"));
  EXPECT_EQ(typed->b_obj, nullptr);
}

// A double click on the box reaches the box of the contents under it as a double click, with
// the point.
TEST_F(Bpatcher, DoubleClicksReachTheBoxesInside) {
  t_patcher *p = load_main();
  ASSERT_NE(p, nullptr);
  show(p);
  t_box *bp = patcher_boxat(p, 1);
  t_patcher *c = contents_of(bp);
  auto *k = (KeyBox *)object_alloc(clickbox_class());
  box_new(&k->box, c, 0, 180, 100, 205, 115);
  clicks_seen.clear();
  using ClickFn = void *(*)(void *, Point, t_atom_long, t_atom_long);
  auto click = (ClickFn)zgetfn((t_object *)p, gensym("click"));
  click(p, pt(190, 107), 1, 0);
  click(p, pt(191, 108), 0, 0);
  EXPECT_EQ(clicks_seen, (std::vector<std::string>{"dblclick 190 107", "click 191 108"}));
}

// The box of the contents under the mouse hears "bidleout" when the embedded box stops showing
// them, and only once; while the mouse moves over it, never.
TEST_F(Bpatcher, HidingTheBoxTellsTheBoxUnderTheMouse) {
  t_patcher *p = load_main();
  ASSERT_NE(p, nullptr);
  show(p);
  t_box *bp = patcher_boxat(p, 1);
  t_patcher *c = contents_of(bp);
  auto *k = (KeyBox *)object_alloc(clickbox_class());
  box_new(&k->box, c, 0, 180, 100, 205, 115);
  clicks_seen.clear();
  using CursorFn = void *(*)(void *, Point, t_atom_long, t_atom_long);
  auto cursor = (CursorFn)zgetfn((t_object *)p, gensym("cursor"));
  cursor(p, pt(190, 107), 0, 1);
  cursor(p, pt(192, 108), 0, 1);
  EXPECT_TRUE(clicks_seen.empty()) << "the mouse stays over the box";
  zgetfn((t_object *)bp, gensym("invis"))(bp);
  EXPECT_EQ(clicks_seen, std::vector<std::string>{"bidleout -1 -1"});
  cursor(p, pt(300, 250), 0, 1);
  EXPECT_EQ(clicks_seen.size(), 1u) << "forgotten";
}

}  // namespace

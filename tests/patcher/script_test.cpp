// Scripting patchers: named boxes made, connected, moved, hidden, deleted and replaced by
// "script" messages, boxes found by path, and pvar objects watching names.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console_capture.h"
#include "patcher_support.h"

namespace {

// Loads small patchers, sends them "script" messages written as text, and compares names, list
// order, cords, console lines and the probe log with what is expected. Each test stores its
// patcher in p, which the fixture frees before it runs the queue. Deletion and replacement take
// two steps: the box leaves the patcher at once, and its memory goes when qelem_run is called, so
// many tests check both before and after that call. The pvar tests build on the same fixture.
class Script : public testing::Test {
 protected:
  void SetUp() override {
    probe_classes_init();
    probe_log().clear();
    kel_doeventtimerproc();
  }
  void TearDown() override {
    // A test that frees the patcher itself has to set p to null, or it would be freed twice here.
    if (p) freeobject(p);
    qelem_run();
  }
  t_patcher *p = nullptr;

  // Reads the document; the loadbangs it sent are left out of the log.
  t_patcher *load(const char *name) {
    t_patcher *made = load_fixture(name);
    probe_log().clear();
    return made;
  }

  t_box *box(const char *name) { return patcher_getnamedbox(p, gensym(name)); }
  std::string name_of(t_box *b) {
    t_symbol *s = nullptr;
    // An unnamed box gives an empty string, so tests can compare the result directly.
    return patcher_boxname(p, b, &s) ? s->s_name : "";
  }
  // The cords as "src:outlet>dst" with the boxes' tags.
  std::vector<std::string> cords() {
    std::vector<std::string> out;
    for (t_patchline *l : cords_of(p)) {
      // A cord holds a pointer to its outlet, not a number, so the number is found by counting
      // from the source's first outlet. A cord from a's second outlet to c reads "a:1>c".
      int n = 0;
      for (t_outlet *o = l->l_src->b_ob.o_outlet; o && o != l->l_outlet; o = o->o_next) n++;
      out.push_back(box_tag(l->l_src) + ":" + std::to_string(n) + ">" + box_tag(l->l_dst));
    }
    // Sorted so that comparisons do not depend on the order in which the patcher keeps its cords.
    std::sort(out.begin(), out.end());
    return out;
  }
  // Left in list order, unlike cords(), because that order is the layer order the tests check.
  std::vector<std::string> tags() {
    std::vector<std::string> out;
    for (t_box *b : boxes_of(p)) out.push_back(box_tag(b));
    return out;
  }
};

TEST_F(Script, DocumentNamesAndUniqueNames) {
  p = load("names.pat");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(box_tag(box("x")), "x");
  EXPECT_EQ(box_tag(box("x[1]")), "second");
  EXPECT_EQ(patcher_getnamedbox(p, _sym_nothing), nullptr);
  // The head of the list is the newest box, so the suffix went to the later of the two.
  EXPECT_EQ(name_of(boxes_of(p)[0]), "x[1]");
}

TEST_F(Script, NewNamesTheBoxOnce) {
  p = load("script.pat");
  ASSERT_NE(p, nullptr);
  ConsoleCapture console;
  send_text(p, "script new n newex 10 200 50 196617 tprobe first");
  // A name in use does not stop the box from being made: it is reported, and the new box stays
  // unnamed while the first keeps the name.
  send_text(p, "script new n newex 10 220 50 196617 tprobe second");
  EXPECT_EQ(console.lines(), std::vector<std::string>{error_line("n: name already in use")});
  EXPECT_EQ(box_tag(box("n")), "first");
  EXPECT_EQ(box_tag(boxes_of(p)[0]), "second");
  EXPECT_EQ(name_of(boxes_of(p)[0]), "");
}

struct ReportCase {
  const char *message;
  std::vector<std::string> console;
};

// All rows run on one patcher, so their order matters: the last one creates x, and the earlier "no
// variable x" row needs it missing. An empty list means the message is refused or ignored without
// a console line.
TEST_F(Script, ReportsAndSilentRefusals) {
  const ReportCase cases[] = {
      {"script move x 10 10", {error_line("script: move: no variable x")}},
      {"script move a 10", {}},
      {"script move a 10 ten", {}},
      {"script 5 a", {}},
      {"script", {}},
      {"script frobnicate a", {error_line("patcher: unknown script keyword frobnicate")}},
      {"script nth z tprobe 0", {error_line("script: instance 0 of tprobe not found")}},
      {"script nth z tprobe 4", {error_line("script: instance 4 of tprobe not found")}},
      {"script connect a 0 nobody 0", {error_line("script: connect: no variable nobody")}},
      {"script disconnect a 0 c 0", {error_line("disconnect: unable to find connection")}},
      {"script disconnect a 5 c 0", {error_line("disconnect: no outlet 5")}},
      {"script connectcolor a 0 b 7", {error_line("connectcolor: no inlet 7")}},
      {"script comment anything at all", {}},
      {"script replace x newex 10 10 50 196617 tprobe made", {error_line("script: replace: no variable x")}},
  };
  p = load("script.pat");
  ASSERT_NE(p, nullptr);
  for (const ReportCase &c : cases) {
    // A fresh capture for each row keeps one message's output from counting for the next.
    ConsoleCapture console;
    send_text(p, c.message);
    EXPECT_EQ(console.lines(), c.console) << c.message;
  }
  // The failed replace acted as "new".
  EXPECT_EQ(box_tag(box("x")), "made");
  // None of the refused connects and disconnects may have touched the two cords of the fixture.
  EXPECT_EQ(cords(), (std::vector<std::string>{"a:0>b", "a:1>c"}));
}

TEST_F(Script, ConnectDisconnectAndColour) {
  p = load("script.pat");
  ASSERT_NE(p, nullptr);
  // The optional last number is the new cord's colour, checked as 3 below and then changed to 5 by
  // connectcolor.
  send_text(p, "script connect b 0 c 0 3");
  EXPECT_EQ(cords(), (std::vector<std::string>{"a:0>b", "a:1>c", "b:0>c"}));
  EXPECT_EQ(cords_of(p)[0]->l_color, 3);
  send_text(p, "script connectcolor b 0 c 0 5");
  EXPECT_EQ(cords_of(p)[0]->l_color, 5);
  // Sends a real bang through b, so the outlet's own connections are checked as well as the
  // patcher's cord list.
  EXPECT_EQ(fanout_of(box("b"), 0), std::vector<std::string>{"c"});
  send_text(p, "script disconnect b 0 c 0");
  EXPECT_EQ(cords(), (std::vector<std::string>{"a:0>b", "a:1>c"}));
  EXPECT_TRUE(fanout_of(box("b"), 0).empty());
}

TEST_F(Script, MoveSizeHideLayerAndOrder) {
  p = load("script.pat");
  ASSERT_NE(p, nullptr);
  send_text(p, "script move c 300 20");
  EXPECT_EQ(box("c")->b_rect.left, 300);
  EXPECT_EQ(box("c")->b_rect.top, 20);
  // Offsets are relative and may be negative: 300 - 50 gives 250 and 20 + 10 gives 30.
  send_text(p, "script offset c -50 10");
  EXPECT_EQ(box("c")->b_rect.left, 250);
  EXPECT_EQ(box("c")->b_rect.top, 30);
  // With the flag at 1 the distance is measured from a's right and bottom edges, which puts c 5
  // pixels beyond that corner.
  send_text(p, "script offsetfrom c a 1 5 5");
  EXPECT_EQ(box("c")->b_rect.left, box("a")->b_rect.right + 5);
  EXPECT_EQ(box("c")->b_rect.top, box("a")->b_rect.bottom + 5);
  // The cord into c ends at c's new place.
  for (t_patchline *l : cords_of(p))
    if (l->l_dst == box("c")) {
      // The last point of a cord lies one pixel above the top of the box it enters.
      EXPECT_EQ(l->l_y[l->l_last], box("c")->b_rect.top - 1);
    }
  send_text(p, "script size c 90 30");
  EXPECT_EQ(box("c")->b_rect.right - box("c")->b_rect.left, 90);
  EXPECT_EQ(box("c")->b_rect.bottom - box("c")->b_rect.top, 30);
  send_text(p, "script hide b");
  EXPECT_TRUE(box("b")->b_flagsb & BOXB_HIDDENLOCKED);
  send_text(p, "script show b");
  EXPECT_FALSE(box("b")->b_flagsb & BOXB_HIDDENLOCKED);
  send_text(p, "script ignoreclick a");
  EXPECT_TRUE(box("a")->b_flagsc & BOXC_NOCLICK);
  send_text(p, "script respondtoclick a");
  EXPECT_FALSE(box("a")->b_flagsc & BOXC_NOCLICK);
  send_text(p, "script background a 1");
  EXPECT_TRUE(box("a")->b_flagsc & BOXC_BACKGROUND);
  send_text(p, "script background a 0");
  EXPECT_FALSE(box("a")->b_flagsc & BOXC_BACKGROUND);
  // The list runs from the back (head) to the front (end).
  EXPECT_EQ(tags(), (std::vector<std::string>{"c", "b", "a"}));
  send_text(p, "script bringtofront c");
  EXPECT_EQ(tags(), (std::vector<std::string>{"b", "a", "c"}));
  send_text(p, "script sendtoback a");
  EXPECT_EQ(tags(), (std::vector<std::string>{"a", "b", "c"}));
  // Changing the layer must not leave the moved boxes selected.
  for (t_box *b : boxes_of(p)) EXPECT_FALSE(b->b_flagsa & BOXA_SELECTED);
  // Numbered cord lines find the boxes in their new order.
  EXPECT_EQ(patcher_boxat(p, 0), box("a"));
}

TEST_F(Script, NthClassSelectedAndHidden) {
  p = load("script.pat");
  ASSERT_NE(p, nullptr);
  t_box *b = box("b");
  // Instances count from 1, which is why 0 is reported as not found elsewhere. Of the three
  // probes, 2 is the middle one, b.
  send_text(p, "script nth second tprobe 2");
  EXPECT_EQ(box("second"), b);
  EXPECT_EQ(box("b"), nullptr);
  // "class" matches the whole text; the box already named keeps only one name.
  send_text(p, "script class found tprobe a 1 2");
  EXPECT_EQ(box("found"), boxes_of(p)[2]);
  EXPECT_EQ(box("a"), nullptr);
  // Only the start of the text "tprobe a 1 2", so it matches nothing and no name is given.
  send_text(p, "script class none tprobe a 1");
  EXPECT_EQ(box("none"), nullptr);
  ConsoleCapture console;
  // With nothing selected the message neither names a box nor prints a line.
  send_text(p, "script selected s");
  EXPECT_TRUE(console.lines().empty());
  t_box *c = box("c");
  c->b_flagsa |= BOXA_SELECTED;
  send_text(p, "script selected s");
  EXPECT_EQ(console.lines(), std::vector<std::string>{"made variable s"});
  EXPECT_EQ(box("s"), c);
  send_text(p, "script hidden new h newex 10 10 50 196617 tprobe h");
  EXPECT_TRUE(box("h")->b_flagsb & BOXB_HIDDENLOCKED);
  // The prefix is shared state, so it has to be back at 0 or later boxes would be made hidden too.
  EXPECT_EQ(box_hiddenprefix, 0);
  // A long run of "hidden" words is one.
  std::string many = "script";
  for (int i = 0; i < 100000; i++) many += " hidden";
  send_text(p, many + " new h2 newex 10 10 50 196617 tprobe h2");
  EXPECT_EQ(box_hiddenprefix, 0);
  // Takes only a position before the class name, without the two further numbers that newex has
  // there.
  send_text(p, "script newdefault nd 30 40 tprobe zz");
  ASSERT_NE(box("nd"), nullptr);
  EXPECT_EQ(box_tag(box("nd")), "zz");
  EXPECT_EQ(box("nd")->b_rect.left, 30);
  EXPECT_EQ(box("nd")->b_rect.top, 40);
}

TEST_F(Script, SendAndSendbox) {
  p = load("script.pat");
  ASSERT_NE(p, nullptr);
  // The form of the rest picks the message: one number goes as int, several as a list, and a word
  // as its own selector. With nothing after the name, nothing is sent.
  send_text(p, "script send a 7");
  send_text(p, "script send a 1 2");
  send_text(p, "script send a bang");
  send_text(p, "script send a");
  EXPECT_EQ(probe_log(), (std::vector<std::string>{"int a 7", "list a 1 2", "bang a"}));
  // sendbox reaches the box itself: an object box takes a colour.
  send_text(p, "script sendbox a color 3");
  // The colour sits in the upper bits of b_flagsa, so it is shifted down before comparing.
  EXPECT_EQ(box("a")->b_flagsa >> BOXA_COLORSHIFT, 3);
  // Still three lines: had the probe itself received "color", its catch-all method would have
  // logged it.
  EXPECT_EQ(probe_log().size(), 3u);
}

TEST_F(Script, ReplaceKeepsPlaceNameAndCords) {
  p = load("script.pat");
  ASSERT_NE(p, nullptr);
  t_box *old = box("b");
  // Gives b an outgoing cord besides the incoming one, so the replacement has to take over both
  // directions.
  send_text(p, "script connect b 0 c 0");
  send_text(p, "script replace b newex 10 100 60 196617 tprobe b2 2 1");
  t_box *made = box("b");
  ASSERT_NE(made, nullptr);
  EXPECT_NE(made, old);
  // The new box stands in the middle, where b was, and not at the head where new boxes go.
  EXPECT_EQ(tags(), (std::vector<std::string>{"c", "b2", "a"}));
  EXPECT_EQ(cords(), (std::vector<std::string>{"a:0>b2", "a:1>c", "b2:0>c"}));
  EXPECT_EQ(fanout_of(box("a"), 0), std::vector<std::string>{"b2"});
  // The old box is freed once the queue runs.
  EXPECT_TRUE(object_isvalid(old));
  qelem_run();
  EXPECT_FALSE(object_isvalid(old));
}

TEST_F(Script, ReplaceThatMakesNothingKeepsTheOldBox) {
  // An unknown class, too few arguments and an unknown maker. In each case the old box must keep
  // its name, place and cords.
  const char *messages[] = {
      "script replace b newex 10 100 60 196617 nosuchclass",
      "script replace b newex 10",
      "script replace b nosuchmaker 1 2",
  };
  p = load("script.pat");
  ASSERT_NE(p, nullptr);
  t_box *old = box("b");
  for (const char *m : messages) {
    send_text(p, m);
    EXPECT_EQ(box("b"), old) << m;
    EXPECT_EQ(tags(), (std::vector<std::string>{"c", "b", "a"})) << m;
    EXPECT_EQ(cords(), (std::vector<std::string>{"a:0>b", "a:1>c"})) << m;
  }
  // Running the queue shows that no failed attempt left the old box waiting to be freed.
  qelem_run();
  EXPECT_TRUE(object_isvalid(old));
}

TEST_F(Script, DeleteLeavesAtOnceAndFreesLater) {
  p = load("script.pat");
  ASSERT_NE(p, nullptr);
  t_box *c = box("c");
  send_text(p, "script delete c");
  // Name, list place, cords and delivery are all gone before the queue runs; only the memory
  // remains until then.
  EXPECT_EQ(box("c"), nullptr);
  EXPECT_EQ(tags(), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(cords(), (std::vector<std::string>{"a:0>b"}));
  EXPECT_TRUE(fanout_of(box("a"), 1).empty());
  // The name is free again at once.
  send_text(p, "script new c newex 10 10 50 196617 tprobe c2");
  EXPECT_EQ(box_tag(box("c")), "c2");
  qelem_run();
  EXPECT_FALSE(object_isvalid(c));
}

// Boxes whose own objects ask for their deletion or replacement while their message runs,
// inside a fan-out that goes on to another box afterwards.
TEST_F(Script, SelfDeleteAndReplaceFromInsideTheirOwnMessage) {
  p = load("selfdelete.pat");
  ASSERT_NE(p, nullptr);
  t_box *self = box("me"), *swap = box("other");
  // Index 3 is the oldest box, the trigger. Both scripts run while this one bang is still going
  // through its cords.
  outlet_bang(boxes_of(p)[3]->b_ob.o_outlet);
  // The "done" lines are written by objects whose boxes have already left the patcher, and the
  // walk still reaches the box after them.
  EXPECT_EQ(probe_log(), (std::vector<std::string>{"done self", "done swap", "bang after"}));
  EXPECT_EQ(tags(), (std::vector<std::string>{"after", "new", "trigger"}));
  EXPECT_EQ(box_tag(box("other")), "new");
  // Both must stay valid here because their own methods were running when they were removed.
  EXPECT_TRUE(object_isvalid(self) && object_isvalid(swap));
  qelem_run();
  EXPECT_FALSE(object_isvalid(self));
  EXPECT_FALSE(object_isvalid(swap));
}

TEST_F(Script, DeletedBoxesGoWithTheirPatcher) {
  p = load("script.pat");
  ASSERT_NE(p, nullptr);
  t_box *b = box("b");
  send_text(p, "script delete b");
  // Freed before the queue has run, so the patcher itself has to free the box that was waiting.
  freeobject(p);
  p = nullptr;
  EXPECT_FALSE(object_isvalid(b));
  // The queue must not reach for the box again now that it went with its patcher.
  qelem_run();
}

TEST_F(Script, ResolveByPath) {
  p = load("names.pat");
  ASSERT_NE(p, nullptr);
  t_box *sub = box("sub");
  ASSERT_TRUE(ispatcher(sub->b_obj));
  auto *inner = (t_patcher *)sub->b_obj;
  t_box *osc = patcher_getnamedbox(inner, gensym("osc"));
  ASSERT_NE(osc, nullptr);
  struct Case {
    t_patcher *where;
    const char *path;
    t_box *found;
  };
  // One, two or three colons separate alike, and a path without any finds the box itself. "parent"
  // works only from the inner patcher, and a head such as x, which is no patcher, leads nowhere. A
  // null patcher finds nothing.
  const Case cases[] = {
      {p, "x", box("x")},         {p, "sub::osc", osc},     {p, "sub:osc", osc},
      {p, "sub:::osc", osc},      {p, "sub", sub},          {inner, "parent::x", box("x")},
      {p, "parent::x", nullptr},  {p, "global::x", nullptr}, {p, "nobody::x", nullptr},
      {p, "x::nothing", nullptr}, {p, "sub::nobody", nullptr}, {p, "x.2::osc", nullptr},
      {nullptr, "x", nullptr},
  };
  for (const Case &c : cases) EXPECT_EQ(patcher_resolvebox(c.where, gensym(c.path), nullptr), c.found) << c.path;
  // The same path gives the object inside the box here, not the box.
  EXPECT_EQ(patcher_resolveobj(p, gensym("sub::osc"), nullptr), osc->b_obj);
  // A head past what a path part holds is refused.
  EXPECT_EQ(patcher_resolvebox(p, gensym((std::string(600, 'h') + "::x").c_str()), nullptr), nullptr);
}

TEST_F(Script, ObjectnameOnAnEmptyPatcherAndRenaming) {
  // The objectname line has no box before it to name, and the document must still load.
  p = load_text("kel v2;\n#N vpatcher 0 0 100 100;\n#P objectname lonely;\n#P pop;\n");
  ASSERT_NE(p, nullptr);
  send_text(p, "script new a newex 10 10 50 196617 tprobe a");
  t_box *a = box("a");
  // Returns 1 when the box gets the name. The empty symbol below takes the name away and returns
  // 0.
  EXPECT_EQ(patcher_setboxname(p, a, gensym("renamed")), 1);
  EXPECT_EQ(box("a"), nullptr);
  EXPECT_EQ(box("renamed"), a);
  EXPECT_EQ(patcher_setboxname(p, a, _sym_nothing), 0);
  EXPECT_EQ(box("renamed"), nullptr);
  // A free name comes back unchanged; once a box has taken it, the next request gives "u[1]".
  EXPECT_EQ(std::string(patcher_uniqueboxname(p, a, gensym("u"))->s_name), "u");
  send_text(p, "script new u newex 10 10 50 196617 tprobe b");
  EXPECT_EQ(std::string(patcher_uniqueboxname(p, boxes_of(p)[0], gensym("u"))->s_name), "u[1]");
}

class Pvar : public Script {};

TEST_F(Pvar, PassesOutletsAndForwardsMessages) {
  // Cord lines number the boxes from the newest, so "connect 1 1 0 0" runs from the second outlet
  // of the pvar (box 1) to the probe "out" (box 0).
  p = load_text(
      "kel v2;\n#N vpatcher 0 0 200 200;\n#P newex 10 10 60 196617 tprobe n 0 3;\n#P objectname n;\n"
      "#P newex 10 50 60 196617 pvar n 2;\n#P newex 10 90 60 196617 tprobe out 1 1;\n"
      "#P connect 1 1 0 0;\n#P pop;\n");
  ASSERT_NE(p, nullptr);
  probe_log().clear();
  t_object *pvar = boxes_of(p)[1]->b_obj;
  ASSERT_EQ(object_classname(pvar), gensym("pvar"));
  // Output of n's outlet 1 passes through the pvar's outlet 1.
  t_outlet *o = box("n")->b_ob.o_outlet->o_next;
  outlet_bang(o);
  EXPECT_EQ(probe_log(), std::vector<std::string>{"bang out"});
  // The assist method is fetched and called directly. The 2 asks about an outlet and the 1 is its
  // index from 0, which the text shows as "output 2".
  char text[256] = "";
  ((void *(*)(void *, void *, t_atom_long, t_atom_long, char *))zgetfn(pvar, gensym("assist")))(pvar, nullptr, 2, 1,
                                                                                                text);
  EXPECT_STREQ(text, "Object n (Connected) output 2 (In Use)");
  probe_log().clear();
  send_text(pvar, "int 4");
  EXPECT_EQ(probe_log(), std::vector<std::string>{"int n 4"});
  // Renaming the watched box disconnects the pvar.
  patcher_setboxname(p, box("n"), gensym("m"));
  probe_log().clear();
  // The same outlet of the box now called m: the pvar follows the name, not the box, so nothing
  // may arrive.
  outlet_bang(o);
  EXPECT_TRUE(probe_log().empty());
  // Naming it back connects it again; deleting the box leaves the pvar without harm.
  patcher_setboxname(p, box("m"), gensym("n"));
  outlet_bang(o);
  EXPECT_EQ(probe_log(), std::vector<std::string>{"bang out"});
  // setname moves it to another box.
  send_text(p, "script new m newex 10 130 60 196617 tprobe m 0 2");
  send_text(pvar, "setname m");
  probe_log().clear();
  // This outlet belongs to n, which is no longer watched. The single "bang out" expected below
  // must come from m's second outlet.
  outlet_bang(o);
  outlet_bang(box("m")->b_ob.o_outlet->o_next);
  send_text(pvar, "int 6");
  EXPECT_EQ(probe_log(), (std::vector<std::string>{"bang out", "int m 6"}));
  send_text(pvar, "setname n");
  send_text(p, "script delete n");
  qelem_run();
  // The watched box has been freed by now, so the message has nowhere to go. The test asks only
  // that sending it does no harm.
  send_text(pvar, "int 5");
}

TEST_F(Pvar, PendingUntilLoadbangAndBadCount) {
  ConsoleCapture console;
  // The first pvar comes before the box it names, so the name cannot be found when it is made, and
  // the connection has to follow once the document is read.
  p = load_text(
      "kel v2;\n#N vpatcher 0 0 200 200;\n#P newex 10 50 60 196617 pvar later;\n#P newex 10 50 60 196617 pvar x -2;\n"
      "#P newex 10 10 60 196617 tprobe later 0 1;\n#P objectname later;\n#P pop;\n");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(console.lines(), std::vector<std::string>{error_line("pvar: bad outlet count argument")});
  // The list holds the newest box first, so the first pvar is at index 2. The bad outlet count did
  // not cost the second pvar its box.
  t_object *pvar = boxes_of(p)[2]->b_obj;
  char text[256] = "";
  ((void *(*)(void *, void *, t_atom_long, t_atom_long, char *))zgetfn(pvar, gensym("assist")))(pvar, nullptr, 1, 0,
                                                                                                text);
  EXPECT_STREQ(text, "Messages for Object later (Connected)");
}

}  // namespace

namespace {

// Script lines in a document run as it is read; the box deleted there is freed with its patcher.
TEST_F(Script, ScriptLinesInADocument) {
  // Set up before loading because the script lines report errors while the document is being read.
  ConsoleCapture console;
  // The path climbs out of the patcher fixture folder that fixture_text puts in front of it.
  p = load("../../fuzz/seeds/document/script.pat");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(box("tp"), nullptr);
  // "nth" took the name a from the print box; the last line gave it to the loadbang box.
  EXPECT_EQ(tags(), (std::vector<std::string>{"loadbang", "print", "pvar"}));
  ASSERT_NE(box("d"), nullptr);
  ASSERT_EQ(box("d")->b_text->a_argc, 2);
  EXPECT_EQ(box("d")->b_text->a_argv[1].a_w.w_sym, gensym("b"));
  ASSERT_NE(box("a"), nullptr);
  EXPECT_EQ(box_tag(box("a")), "loadbang");
  EXPECT_TRUE(box("a")->b_flagsb & BOXB_HIDDENLOCKED);
  EXPECT_EQ(box("a")->b_rect.left, 5);
  EXPECT_TRUE(console.has(error_line("nosuchclass: No such object")));
}

}  // namespace

// The patcher's own messages: titles, enabling, colours, layers, embedding, the editing
// messages a locked patcher ignores, and the preset lookup.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console_capture.h"
#include "patcher_support.h"

namespace {

class PatcherMessages : public testing::Test {
 protected:
  void SetUp() override {
    probe_classes_init();
    kel_doeventtimerproc();
    p = load_fixture("script.pat");
    // Cleared after the load, so that what the probes log while loading doesn't count in the
    // tests.
    probe_log().clear();
  }
  void TearDown() override {
    // Null when the test's patcher is already gone, as after "dispose".
    if (p) freeobject(p);
    qelem_run();
  }
  t_patcher *p = nullptr;
};

// The cases run on one patcher, each title replacing the last. The title keeps the text as sent,
// while "pname" answers without the brackets, so a lone "[" gives an empty name.
TEST_F(PatcherMessages, TitlesAndNames) {
  ASSERT_NE(p, nullptr);
  struct Case {
    const char *message;
    const char *title;
    const char *pname;
  };
  const Case cases[] = {
      {"p", "sub patch", "sub patch"},
      {"p foo bar", "foo bar", "foo bar"},
      {"patcher a 1 2", "a 1 2", "a 1 2"},
      {"p [abc]", "[abc]", "abc"},
      {"p [[abc]]", "[[abc]]", "abc"},
      {"p [", "[", ""},
  };
  for (const Case &c : cases) {
    send_text(p, c.message);
    EXPECT_STREQ(p->p_wind->w_title, c.title) << c.message;
    EXPECT_EQ(std::string(((t_symbol *)send_text(p, "pname"))->s_name), c.pname) << c.message;
  }
  // Trailing blanks of the atoms' texts go.
  t_atom a[2];
  // Blanks inside the title stay: the two after x and the joining one make three, while the two
  // after y are dropped.
  atom_setsym(a, gensym("x  "));
  atom_setsym(a + 1, gensym("y  "));
  typedmess(p, gensym("p"), 2, a);
  EXPECT_STREQ(p->p_wind->w_title, "x   y");
  // The loader names the document, its folder and its form.
  send_text(p, "filename doc.pat -2 1");
  EXPECT_STREQ(p->p_wind->w_title, "doc.pat");
  EXPECT_EQ(p->p_wind->w_path, -2);
  EXPECT_EQ(p->p_wind->w_saveformat, 1);
  EXPECT_TRUE(p->p_wind->w_hasfile);
}

TEST_F(PatcherMessages, RockAndSetrockEnableEveryObject) {
  ASSERT_NE(p, nullptr);
  auto rock = zgetfn(p, gensym("rock"));
  // Each call flips p_enabled, 1 to 0 and back to 1, and tells the probes the new state in the
  // order c, b, a.
  rock(p);
  rock(p);
  EXPECT_EQ(probe_log(), (std::vector<std::string>{"enable c 0", "enable b 0", "enable a 0", "enable c 1", "enable b 1",
                                                   "enable a 1"}));
  EXPECT_EQ(p->p_enabled, 1);
  probe_log().clear();
  ((void *(*)(void *, t_atom_long, t_atom_long))zgetfn(p, gensym("setrock")))(p, 0, 1);
  EXPECT_EQ(probe_log().size(), 3u);
  EXPECT_EQ(p->p_enabled, 0);
}

TEST_F(PatcherMessages, ColoursLayersAndOrigin) {
  ASSERT_NE(p, nullptr);
  send_text(p, "brgb 255 0 0");
  // A colour part of 0 to 255 is kept in the high byte of a 16-bit value: 255 * 256 = 0xFF00.
  EXPECT_EQ(p->p_brgb[0], 0xFF00);
  EXPECT_EQ(p->p_brgb[1], 0);
  EXPECT_EQ(p->p_brgb[2], 0);
  send_text(p, "background");
  send_text(p, "noclick");
  // Both messages mark the box at the head of the list, the one made last, and leave the next one
  // alone.
  EXPECT_TRUE(p->p_firstbox->b_flagsc & BOXC_BACKGROUND);
  EXPECT_TRUE(p->p_firstbox->b_flagsc & BOXC_NOCLICK);
  EXPECT_FALSE(p->p_firstbox->b_next->b_flagsc & (BOXC_BACKGROUND | BOXC_NOCLICK));
  send_text(p, "setbglock 3");
  // 3 is stored as 1 and 2 as 0, so the lock follows the lowest bit, not whether the number is
  // zero.
  EXPECT_EQ(p->p_bglock, 1);
  send_text(p, "setbglock 2");
  EXPECT_EQ(p->p_bglock, 0);
  send_text(p, "origin 12 -4");  // x, y: the record keeps the vertical origin first
  EXPECT_EQ(p->p_origin[0], -4);
  EXPECT_EQ(p->p_origin[1], 12);
}

TEST_F(PatcherMessages, IgnoredMessagesDoAndSayNothing) {
  ASSERT_NE(p, nullptr);
  ConsoleCapture console;
  // "dispose" only queues the free, so p can still be used until qelem_run below.
  for (const char *m : {"write", "writeas", "flush 1 2", "dispose"}) send_text(p, m);
  for (const char *m : {"lock", "dirty", "clean", "selectall", "dup"}) zgetfn(p, gensym(m))(p);
  EXPECT_TRUE(console.lines().empty());
  patcher_dirty(p);
  patcher_selectbox(p, p->p_firstbox);
  // The answer 0 shows that the select before it had no effect.
  EXPECT_EQ(patcher_deselectbox(p, p->p_firstbox), 0);
  // "dispose" frees a top-level patcher when the queue runs.
  t_patcher *q = p;
  qelem_run();
  EXPECT_FALSE(object_isvalid(q));
  // Keeps TearDown from freeing the patcher a second time.
  p = nullptr;
}

TEST_F(PatcherMessages, ImbedOnceAndTakeTheOwnFileMark) {
  ASSERT_NE(p, nullptr);
  p->p_ownfile = 1;
  // patcher_new binds #P to the new patcher. The earlier binding is put back so that inner doesn't
  // stay the target.
  t_object *bound = _sym_P->s_thing;
  t_patcher *inner = patcher_new(0, 0, 100, 100, 0);
  _sym_P->s_thing = bound;
  ASSERT_NE(inner, nullptr);
  // The newobj line boxes the newest object, so inner has to be set as that before the line is
  // sent.
  newest_object_set(&inner->p_ob);
  send_text(p, "newobj 10 200 50 196617 p inner");
  ASSERT_EQ(p->p_firstbox->b_obj, &inner->p_ob);
  EXPECT_EQ(inner->p_box, p->p_firstbox);
  EXPECT_EQ(inner->p_ownfile, 1);
  EXPECT_TRUE(inner->p_wind->w_fixedtitle);
  ConsoleCapture console;
  ((void *(*)(void *, t_box *))zgetfn(inner, gensym("imbed")))(inner, p->p_firstbox->b_next);
  // The second imbed names another box. It is refused with an error and inner stays in its first
  // box.
  EXPECT_EQ(console.lines(), std::vector<std::string>{error_line("patcher: already in a box")});
  EXPECT_EQ(inner->p_box, p->p_firstbox);
}

TEST_F(PatcherMessages, PatcherFileNamesTheDocument) {
  ASSERT_NE(p, nullptr);
  auto patcherfile = (void *(*)(void *, char *, int16_t *))zgetfn(p, gensym("patcherfile"));
  // Filled beforehand, so that an empty answer can be told from a buffer left untouched.
  char name[256] = "stale";
  int16_t path = 0;
  // The answer is the title without its brackets, with the window's folder beside it.
  send_text(p, "p [[doc.pat]]");
  p->p_wind->w_path = -3;
  patcherfile(p, name, &path);
  EXPECT_STREQ(name, "doc.pat");
  EXPECT_EQ(path, -3);
  // A subpatcher without a file of its own answers with no name.
  t_patcher *inner = (t_patcher *)load_fixture("names.pat");
  ASSERT_NE(inner, nullptr);
  auto *sub = (t_patcher *)patcher_getnamedbox(inner, gensym("sub"))->b_obj;
  std::strcpy(name, "stale");
  patcherfile(sub, name, &path);
  EXPECT_STREQ(name, "");
  freeobject(inner);
}

TEST_F(PatcherMessages, PresetLookup) {
  ASSERT_NE(p, nullptr);
  t_symbol *name = gensym("tprobe");
  EXPECT_EQ(patcher_findpresetobject(-1, &name, p, 0, 0), nullptr);
  // Number 1 is the second box of the list, counted from 0 at the head; the -1 above finds
  // nothing.
  EXPECT_EQ(patcher_findpresetobject(1, &name, p, 0, 0), p->p_firstbox->b_next->b_obj);
  // A box elsewhere in the list is found by its place.
  name = gensym("tprobe");
  EXPECT_EQ(patcher_findpresetobject(7, &name, p, 100, 100), p->p_firstbox->b_obj);
  ConsoleCapture console;
  name = gensym("toggle");
  EXPECT_EQ(patcher_findpresetobject(0, &name, p, 0, 0), nullptr);
  EXPECT_EQ(console.lines(), std::vector<std::string>{"no toggle object for preset"});
}

}  // namespace

namespace {

// Runs without the fixture, so it sets up the probe classes and frees the patcher itself.
TEST(PatcherEvents, ActivationCloseAndFree) {
  probe_classes_init();
  t_patcher *p = load_fixture("events.pat");
  ASSERT_NE(p, nullptr);
  auto activate = [&](t_atom_long state) {
    ((void *(*)(void *, t_atom_long))zgetfn(p, gensym("activate")))(p, state);
  };
  // Brings the patcher to a known inactive state before the log is cleared.
  activate(0);
  probe_log().clear();
  activate(1);
  // Already active, so this adds nothing to the log: only changes are reported.
  activate(1);
  activate(0);
  EXPECT_EQ(probe_log(), (std::vector<std::string>{"int heard 1", "int heard 0"}));
  probe_log().clear();
  // The flag swallows one activation and is cleared by it.
  p->p_flags |= PATCHER_SKIPONCE;
  activate(1);
  EXPECT_TRUE(probe_log().empty());
  EXPECT_FALSE(p->p_flags & PATCHER_SKIPONCE);
  zgetfn(p, gensym("invis"))(p);
  EXPECT_EQ(probe_log(), std::vector<std::string>{"bang heard"});
  probe_log().clear();
  // Shown again so that it is freed while visible: the log then has the freebang first and after
  // it the bang that "invis" gave above.
  send_text(p, "front");
  EXPECT_TRUE(p->p_wind->w_vis);
  freeobject(p);
  EXPECT_EQ(probe_log(), (std::vector<std::string>{"freebang heard", "bang heard"}));
}

}  // namespace

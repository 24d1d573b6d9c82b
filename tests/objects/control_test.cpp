// pcontrol on the patchers it is connected to and its loads by name; opened told of handed-over
// documents; the button box, its saved line and the argument readers of box-making lines.
#include <gtest/gtest.h>

#include "console_capture.h"
#include "kel/kel.h"
#include "kel/kel_fileformat.h"
#include "kernel/kernel_internal.h"
#include "objects/objects_internal.h"
#include "objects_support.h"
#include "patcher/patcher_internal.h"
#include "temp_folder.h"
#include "toolbox/memory.h"

namespace {

using Lines = std::vector<std::string>;

t_patcher *load(const std::string &text) {
  t_patcher *p = patcher_loadtext(text.data(), (t_atom_long)text.size());
  _sym_P->s_thing = nullptr;
  return p;
}

void drain() {
  while (qelem_run() || sched_idledequeue()) {
  }
}

// The patcher a box holds, or null.
t_patcher *held(t_box *b) {
  t_atom_long i = 0;
  void *sub = object_subpatcher(box_object(b), &i, nullptr);
  return sub && ispatcher(sub) ? (t_patcher *)sub : nullptr;
}

const char *kNested =
    "#N vpatcher 10 10 410 310;\n"
    "#N vpatcher 20 20 220 220;\n"
    "#N vpatcher 30 30 230 230;\n"
    "#P pop;\n"
    "#P newobj 10 40 50 196617 p deep;\n"
    "#P pop;\n"
    "#P newobj 10 10 50 196617 p inner;\n"
    "#P newex 10 80 60 196617 pcontrol;\n"
    "#P pop;\n";

TEST(Pcontrol, EnableReachesTheConnectedPatcherAndWithTheFlagItsSubpatchers) {
  t_patcher *top = load(kNested);
  ASSERT_NE(top, nullptr);
  t_object *pc = box_object(patcher_boxat(top, 0));
  t_patcher *inner = held(patcher_boxat(top, 1));
  ASSERT_NE(inner, nullptr);
  t_patcher *deep = held(patcher_boxat(inner, 0));
  ASSERT_NE(deep, nullptr);
  // A cord into the patcher's box ends at a kernel inlet the patcher owns.
  void *in = inlet_new(inner, nullptr);
  ASSERT_EQ(outlet_add(pc->o_outlet, in), 0);

  send(pc, 0, "enable 0");
  EXPECT_EQ(inner->p_enabled, 1);  // nothing happens before the main thread's queue runs
  drain();
  EXPECT_EQ(inner->p_enabled, 0);
  EXPECT_EQ(deep->p_enabled, 1);
  send(pc, 0, "enable 1");
  send(pc, 0, "enable 0 1");
  drain();
  EXPECT_EQ(inner->p_enabled, 0);
  EXPECT_EQ(deep->p_enabled, 0);
  send(pc, 0, "enable 5 1");
  drain();
  EXPECT_EQ(inner->p_enabled, 1);
  EXPECT_EQ(deep->p_enabled, 1);

  // open and close reach the patcher as dblclick and wclose: its window shows, then hides.
  ConsoleCapture cap;
  ASSERT_NE(inner->p_wind, nullptr);
  EXPECT_FALSE(inner->p_wind->w_vis);
  send(pc, 0, "open");
  drain();
  EXPECT_TRUE(inner->p_wind->w_vis);
  send(pc, 0, "close");
  send(pc, 0, "help");
  drain();
  EXPECT_FALSE(inner->p_wind->w_vis);
  EXPECT_TRUE(cap.lines().empty());
  EXPECT_EQ(lockout_set(0), 0);
  freeobject(top);
}

TEST(Pcontrol, LoadFindsADocumentByNameAndRestoresTheLockout) {
  TempFolder tmp;
  tmp.write("pcl.pat",
            "#N vpatcher 10 10 210 210;\n"
            "#P newex 10 10 60 196617 loadbang;\n"
            "#P newex 10 40 60 196617 print pcl;\n"
            "#P connect 1 0 0 0;\n"
            "#P pop;\n");
  short folder = 0;
  char name[KEL_MAX_FILENAME];
  ASSERT_EQ(path_frompathname((tmp.path() + "/").c_str(), &folder, name), 0);
  path_setdefault(folder, 0);
  t_object *pc = make("pcontrol");
  ConsoleCapture cap;
  send(pc, 0, "load nosuchdocument.pat 1");
  send(pc, 0, "load 5");  // no name: nothing
  drain();
  EXPECT_TRUE(cap.lines().empty());
  EXPECT_EQ(lockout_set(0), 0);
  send(pc, 0, "load pcl.pat hello");
  send(pc, 0, "shroud pcl.pat again");
  drain();
  EXPECT_EQ(cap.lines(), (Lines{"pcl: bang", "pcl: bang"}));
  EXPECT_EQ(lockout_set(0), 0);
  short err = 1;
  EXPECT_EQ(loader_loadbyname("nosuchdocument", 0, nullptr, false, &err), nullptr);
  EXPECT_EQ(err, -1);
  release(pc);
  path_setdefault(0, 0);
}

TEST(Opened, WatchersOfTheTypeTakeHandedOverDocumentsNewestFirst) {
  TempFolder tmp;
  tmp.write("notes.txt", "some text\n");
  FSSpec spec;
  short isfile = 0;
  ASSERT_EQ(path_nametospec((tmp / "notes.txt").c_str(), &spec, &isfile), 0);
  const t_fourcc text = FILETYPE_TEXT, other = TB_FOURCC('J', 'P', 'E', 'G');
  EXPECT_FALSE(opened_dispatch(&spec, text));  // nobody watches yet

  t_object *any = make("opened");
  t_object *texts = make("opened TEXT");
  t_object *shorter = make("opened TE");
  watch_all(any);
  watch_all(texts);
  (void)shorter;
  EXPECT_TRUE(opened_dispatch(&spec, text));
  EXPECT_TRUE(rec_take().empty());  // the outputs wait for the queue
  drain();
  const std::string path = tmp / "notes.txt";
  // Right outlet first: type, then name, then full path; the newer object first.
  EXPECT_EQ(rec_take(), (Lines{"2 symbol TEXT", "1 symbol notes.txt", "0 symbol " + path, "2 symbol TEXT",
                               "1 symbol notes.txt", "0 symbol " + path}));
  EXPECT_TRUE(opened_dispatch(&spec, other));  // only the one without a filter
  drain();
  EXPECT_EQ(rec_take().size(), 3u);
  send(texts, 0, "bang");  // the last file again
  EXPECT_EQ(rec_take(), (Lines{"2 symbol TEXT", "1 symbol notes.txt", "0 symbol " + path}));

  ConsoleCapture cap;
  t_object *opener = make("opened TEXT nosuchpatcher");
  EXPECT_TRUE(opened_dispatch(&spec, text));
  drain();
  EXPECT_TRUE(cap.has(error_line("opened: can't open nosuchpatcher")));
  rec_take();
  release(opener);
  release(shorter);
  release(texts);
  release(any);
  EXPECT_FALSE(opened_dispatch(&spec, text));
}

// ---- button ----

std::string saved_line(t_object *x) {
  t_binbuf *b = binbuf_new();
  method psave = zgetfn(x, gensym("psave"));
  psave(x, b);
  Handle h = NewHandle(0);
  t_atom_long size = 0;
  binbuf_totext(b, h, &size);
  std::string line(*h, (size_t)size);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  DisposeHandle(h);
  freeobject(b);
  return line;
}

TEST(Button, BoxLinesMakeButtonsThatSaveTheSameLine) {
  t_patcher *p = load(
      "#N vpatcher 10 10 410 310;\n"
      "#P button 100 100 15 3;\n"
      "#P hidden button 20 30 20 0;\n"
      "#P button 40 x 21;\n"
      "#P button;\n"
      "#P pop;\n");
  ASSERT_NE(p, nullptr);
  t_object *a = box_object(patcher_boxat(p, 3)), *hidden = box_object(patcher_boxat(p, 2));
  t_object *odd = box_object(patcher_boxat(p, 1)), *bare = box_object(patcher_boxat(p, 0));
  EXPECT_EQ(saved_line(a), "#P button 100 100 15 3;");
  EXPECT_EQ(saved_line(hidden), "#P hidden button 20 30 20 0;");
  EXPECT_EQ(saved_line(odd), "#P button 50 50 21 0;");  // x and y count only together
  EXPECT_EQ(saved_line(bare), "#P button 50 50 15 0;");
  EXPECT_EQ(button_diameter(a), 10);
  EXPECT_EQ(button_diameter(hidden), 14);
  EXPECT_EQ(button_diameter(odd), 14);
  EXPECT_EQ(button_diameter(bare), 10);
  EXPECT_EQ(inlet_count(a), 1);
  EXPECT_EQ(outlet_count(a), 1);

  // Colours 0 to 15 are taken on the main thread; others are ignored.
  send(a, 0, "color 16");
  send(a, 0, "color 7");
  drain();
  EXPECT_EQ(saved_line(a), "#P button 100 100 15 7;");
  freeobject(p);
}

TEST(Button, AnyMessageBangsAndAHiddenFlashEndsAtOnce) {
  t_patcher *p = load("#N vpatcher 10 10 410 310;\n#P button 10 10 15 0;\n#P pop;\n");
  ASSERT_NE(p, nullptr);
  t_object *b = box_object(patcher_boxat(p, 0));
  watch(b, 0, "b");
  for (const char *m : {"bang", "int 3", "float 2.5", "list 1 2", "foo bar"}) send(b, 0, m);
  EXPECT_EQ(rec_take(), (Lines{"b bang", "b bang", "b bang", "b bang", "b bang"}));
  EXPECT_EQ(button_lit(b), 1);
  drain();  // no window shows it: the flash ends when its redraw runs
  EXPECT_EQ(button_lit(b), 0);
  zgetfn(b, gensym("click"))(b);  // private: the window's click
  EXPECT_EQ(rec_take(), (Lines{"b bang"}));
  EXPECT_EQ(button_lit(b), 1);
  EXPECT_EQ(button_lit((t_object *)p), -1);
  freeobject(p);
  release(nullptr);  // the recorders
}

TEST(Button, BangsWithinAFlashMakeOneFlashThatEnds150msAfterItWasDrawn) {
  clocklist_empty();
  sched_restart();
  sched_resume();
  sched_setoverdrive(0);
  sched_setpollthrottle(1000);
  sched_setlogicaltime(0);
  t_patcher *p = load("#N vpatcher 10 10 410 310;\n#P button 10 10 15 0;\n#P pop;\n");
  ASSERT_NE(p, nullptr);
  typedmess(p, gensym("front"), 0, nullptr);  // a shown window: the button may be drawn
  t_object *b = box_object(patcher_boxat(p, 0));
  auto at = [](double t) {
    sched_setlogicaltime(t);
    sched_poll();
    drain();
  };
  send(b, 0, "bang");
  drain();  // drawn at 0: the flash ends at 150
  at(50);
  send(b, 0, "bang");  // already lit: no second flash
  drain();
  at(149);
  EXPECT_EQ(button_lit(b), 1);
  at(150);
  EXPECT_EQ(button_lit(b), 0);
  send(b, 0, "bang");  // a new flash from 150
  drain();
  at(299);
  EXPECT_EQ(button_lit(b), 1);
  at(300);
  EXPECT_EQ(button_lit(b), 0);
  freeobject(p);
  clocklist_empty();
}

TEST(Button, GetpatboxNeedsABoundPatcher) {
  ConsoleCapture cap;
  EXPECT_EQ(make("vbutton nopatcher 1 2 3"), nullptr);
  EXPECT_TRUE(cap.has(error_line("getpatbox: bad patcher")));
  t_patcher *p = load("#N vpatcher 10 10 410 310;\n#P pop;\n");
  ASSERT_NE(p, nullptr);
  gensym("kel_btn_patcher")->s_thing = (t_object *)p;
  t_object *b = make("vbutton kel_btn_patcher 5 6 20 9");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(saved_line(b), "#P button 5 6 20 9;");  // the first further atom is the colour
  t_object *c = make("vbutton kel_btn_patcher");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(saved_line(c), "#P button 50 50 15 0;");
  gensym("kel_btn_patcher")->s_thing = nullptr;
  freeobject(p);
}

}  // namespace

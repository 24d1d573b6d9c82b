// The table window on the desktop: the dot plot drawn at its pixels (kept as a PNG to look at),
// the fit of the zooms to the window, and the tools driven by injected mouse events: pencil,
// line, select with the clipboard, hand, the zoom buttons and the pencil's Ctrl-click.
#include <filesystem>
#include <string>
#include <vector>

#include "binbuf_text.h"
#include "console_capture.h"
#include "kel/kel_path.h"
#include "kel/kel_qelem.h"
#include "kernel/eval_internal.h"
#include "objects/table_internal.h"
#include "platform/toolbox/png_write.h"
#include "shell/windows/insp_window.h"
#include "temp_folder.h"
#include "shell/windows/wind_drag.h"
#include "toolbox/dialogs.h"
#include "toolbox/memory.h"
#include "toolbox/scrap.h"
#include "wind_fixture.h"

namespace {

constexpr uint32_t kText = 0x54455854;  // 'TEXT'

class TableWindow : public WindTest {
 protected:
  void SetUp() override {
    WindTest::SetUp();
    wind_drag_reset();
  }
  void TearDown() override {
    wind_drag_reset();
    for (t_tablestore *s : stores) tabwind_release(s);
    stores.clear();
    settle();
    WindTest::TearDown();
  }
  // A shown, unnamed table in a window of the default size at 100, 80.
  t_tablestore *table(int size, int range = 128, int width = 210, int height = 167, short flags = 0) {
    t_tablestore *s = tabwind_get(short(TAB_SHOWN | TAB_NOASK | flags), nullptr, size, range, 100, 80,
                                  int16_t(100 + width), int16_t(80 + height), 0, 0);
    if (s) stores.push_back(s);
    settle();
    return s;
  }
  static void settle() {
    while (qelem_run()) {
    }
    dispatch_all();
    while (qelem_run()) {
    }
  }
  static std::vector<int32_t> values(t_tablestore *s) { return {tabwind_values(s), tabwind_values(s) + s->size}; }
  static void fill(t_tablestore *s, const std::vector<int32_t> &v) {
    ASSERT_TRUE(tabwind_replace(s, v.data(), t_atom_long(v.size())));
    settle();
  }
  // A pixel of the window's content as 0xRRGGBB.
  // The plot's pixel of an index and a value at zoom 1:1 with no scrolling.
  static int col(int index) { return 32 + index; }
  static int row(t_tablestore *s, int value) { return 12 + s->topvalue - value; }

  // A press, moves with a drag step after each, and a release at the last point.
  static void drag(t_wind *w, Point from, std::initializer_list<Point> path, uint16_t mods = 0) {
    tb_post_mouse(mouseDown, at(w, from.h, from.v), mods);
    dispatch_all();
    Point last = from;
    for (Point p : path) {
      tb_post_mousemove(at(w, p.h, p.v));
      wind_drag_step();
      last = p;
    }
    tb_post_mouse(mouseUp, at(w, last.h, last.v), mods);
    settle();
  }
  static void click(t_wind *w, int h, int v, uint16_t mods = 0) { drag(w, pt(h, v), {}, mods); }
  static void choose_tool(t_tablestore *s, int tool) {
    click(s->window, 11, 20 * tool + 10);
    ASSERT_EQ(s->tool, tool);
  }
  static std::string scrap_text() {
    Handle h = NewHandle(0);
    int32_t offset = 0;
    const int32_t n = GetScrap(h, kText, &offset);
    std::string t = n > 0 ? std::string(*h, size_t(n)) : std::string();
    DisposeHandle(h);
    return t;
  }
  static void put_scrap(const std::string &t) {
    ZeroScrap();
    PutScrap(int32_t(t.size()), kText, t.data());
  }
  static std::string zoomlabel(int zoom) {
    return zoom < 0 ? std::to_string(1 << -zoom) + ":1" : "1:" + std::to_string(1 << zoom);
  }

  std::vector<t_tablestore *> stores;
};

TEST_F(TableWindow, DrawsTheValuesAsDotsInADefaultPlot) {
  t_tablestore *s = table(128);
  ASSERT_TRUE(s && s->window && s->window->w_vis);
  std::vector<int32_t> v(128);
  for (int i = 0; i < 128; i++) v[size_t(i)] = i;
  fill(s, v);
  EXPECT_EQ(s->plotw, 128);
  EXPECT_EQ(s->ploth, 128);
  EXPECT_EQ(s->xzoom, 0);
  EXPECT_EQ(s->yzoom, 0);
  EXPECT_EQ(s->topvalue, 127);
  t_wind *w = s->window;
  const std::filesystem::path out = std::filesystem::path(KEL_BINARY_DIR) / "test-output";
  std::filesystem::create_directories(out);
  ASSERT_EQ(tb_port_write_png((GrafPtr)w->w_syswind, (out / "table_window.png").c_str()), noErr);
  // The diagonal's dots, white beside them, the frame one pixel outside the plot.
  for (int i : {0, 1, 64, 127}) {
    EXPECT_EQ(pixel(w, col(i), row(s, i)), 0x000000u) << i;
    EXPECT_EQ(pixel(w, col(i), row(s, (i + 40) % 128)), 0xFFFFFFu) << i;
  }
  EXPECT_EQ(pixel(w, 31, 60), 0x000000u);
  EXPECT_EQ(pixel(w, 160, 60), 0x000000u);
  EXPECT_EQ(pixel(w, 90, 11), 0x000000u);
  // The palette: the pencil (tool 3) inverted, the others not; labels under the plot.
  EXPECT_GT(ink(w, 1, 61, 21, 78), 250);
  EXPECT_LT(ink(w, 1, 41, 21, 58), 100);
  EXPECT_GT(ink(w, 32, 142, 160, 152), 5);
  // A value set from outside is drawn at once, its old dot erased.
  tabwind_setvalue(s, 10, 100);
  EXPECT_EQ(pixel(w, col(10), row(s, 100)), 0x000000u);
  EXPECT_EQ(pixel(w, col(10), row(s, 10)), 0xFFFFFFu);
}

TEST_F(TableWindow, ZoomsFitTheWindow) {
  struct Case {
    int size, range, width, height;
    int xzoom, yzoom, plotw, ploth;
  } cases[] = {
      {128, 128, 210, 167, 0, 0, 128, 128},
      {10, 128, 210, 167, -3, 0, 80, 128},  // 8 pixels a value, the first zoom with 48 columns
      {30, 128, 210, 167, -1, 0, 60, 128},
      {100000, 128, 210, 167, 0, 0, 128, 128},
      {128, 8, 210, 167, 0, -2, 128, 32},
  };
  for (const Case &c : cases) {
    t_tablestore *s = table(c.size, c.range, c.width, c.height);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->xzoom, c.xzoom) << c.size;
    EXPECT_EQ(s->yzoom, c.yzoom) << c.size;
    EXPECT_EQ(s->plotw, c.plotw) << c.size;
    EXPECT_EQ(s->ploth, c.ploth) << c.size;
    stores.pop_back();
    tabwind_release(s);
  }
  // The 10-value table: each value is 8 columns wide, its dot 8 pixels wide.
  t_tablestore *s = table(10);
  fill(s, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90});
  EXPECT_EQ(pixel(s->window, 32 + 3 * 8 + 7, row(s, 30)), 0x000000u);
  EXPECT_EQ(pixel(s->window, 32 + 3 * 8 + 8, row(s, 30)), 0xFFFFFFu);
}

TEST_F(TableWindow, PencilStoresTheValueUnderTheMouseAndDrawsLinesBetweenSteps) {
  t_tablestore *s = table(128);
  ASSERT_NE(s, nullptr);
  click(s->window, col(5), row(s, 40));
  EXPECT_EQ(values(s)[5], 40);
  EXPECT_EQ(pixel(s->window, col(5), row(s, 40)), 0x000000u);
  EXPECT_EQ(pixel(s->window, col(5), row(s, 0)), 0xFFFFFFu);
  EXPECT_TRUE(s->dirty);
  // A fast stroke: every index between two steps gets a value on the straight line.
  drag(s->window, pt(col(10), row(s, 20)), {pt(col(20), row(s, 40))});
  const std::vector<int32_t> v = values(s);
  for (int i = 10; i <= 20; i++) EXPECT_EQ(v[size_t(i)], 20 + 2 * (i - 10)) << i;
  EXPECT_EQ(v[21], 0);
  EXPECT_EQ(s->lastindex, 20);
}

TEST_F(TableWindow, LineToolContinuesFromTheLastIndex) {
  t_tablestore *s = table(128);
  ASSERT_NE(s, nullptr);
  click(s->window, col(0), row(s, 7));
  choose_tool(s, TABTOOL_LINE);
  click(s->window, col(10), row(s, 100));
  const std::vector<int32_t> v = values(s);
  EXPECT_EQ(v[0], 7);
  for (int i = 1; i <= 10; i++) EXPECT_NEAR(v[size_t(i)], 7 + 93.0 * i / 10, 1.0) << i;
  EXPECT_EQ(v[10], 100);
  EXPECT_EQ(v[11], 0);
}

TEST_F(TableWindow, SelectToolSelectsIndexesThatCopyAsText) {
  t_tablestore *s = table(128);
  ASSERT_NE(s, nullptr);
  std::vector<int32_t> v(128, 0);
  for (int i = 0; i < 12; i++) v[size_t(i)] = i + 1;
  fill(s, v);
  choose_tool(s, TABTOOL_SELECT);
  drag(s->window, pt(col(0), 60), {pt(col(6), 60), pt(col(12), 60)});
  EXPECT_EQ(s->selstart, 0);
  EXPECT_EQ(s->selend, 12);
  // The selection is inverted over the plot's full height.
  EXPECT_EQ(pixel(s->window, col(3), 50), 0x000000u);
  EXPECT_EQ(pixel(s->window, col(20), 50), 0xFFFFFFu);
  int16_t menu[32] = {};
  object_method(s, gensym("chkmenu"), menu);  // the menu's record of flags
  EXPECT_EQ(menu[0], 1);
  EXPECT_EQ(menu[12], 1);
  object_method(s, gensym("copy"));
  EXPECT_EQ(scrap_text(), "1 2 3 4 5 6 7 8 9 10\r11 12 ");
  // Shift extends from the far end: a click at 20 keeps the start.
  drag(s->window, pt(col(20), 60), {}, 0x200);
  EXPECT_EQ(s->selstart, 0);
  EXPECT_EQ(s->selend, 20);
}

TEST_F(TableWindow, PasteInsertsParsedValuesAndClearRemovesTheSelection) {
  struct Case {
    short flags;
    std::vector<int32_t> head;
  } cases[] = {{0, {5, 0, 0, 12, 9}}, {TAB_SIGNED, {5, -3, 0, 12, 9}}};
  for (const Case &c : cases) {
    t_tablestore *s = table(3, 128, 210, 167, c.flags);
    ASSERT_NE(s, nullptr);
    fill(s, {9, 8, 7});
    put_scrap("5 -3 x7 12");
    object_method(s, gensym("paste"));
    std::vector<int32_t> v = values(s);
    ASSERT_EQ(v.size(), 7u);
    EXPECT_EQ(std::vector<int32_t>(v.begin(), v.begin() + 5), c.head);
    EXPECT_EQ(s->selstart, 0);
    EXPECT_EQ(s->selend, 4);
    object_method(s, gensym("clr"));
    EXPECT_EQ(values(s), (std::vector<int32_t>{9, 8, 7}));
    object_method(s, gensym("selectall"));
    object_method(s, gensym("clr"));
    EXPECT_EQ(values(s), (std::vector<int32_t>{0}));
  }
}

TEST_F(TableWindow, HandScrollsTheDataAndTheBarsFollow) {
  t_tablestore *s = table(1000);
  ASSERT_NE(s, nullptr);
  fill(s, std::vector<int32_t>(1000, 64));
  choose_tool(s, TABTOOL_HAND);
  drag(s->window, pt(120, 60), {pt(100, 60), pt(70, 60)});
  EXPECT_EQ(s->hoffset, 50);
  EXPECT_EQ(s->voffset, 0);
  EXPECT_EQ(s->window->w_hscroll, 50);
  // Past the end the offset stops at the data's extent less the plot.
  drag(s->window, pt(150, 60), {pt(40, 60), pt(-2000, 60)});
  EXPECT_EQ(s->hoffset, 1000 - 128);
  EXPECT_EQ(pixel(s->window, col(0), row(s, 64)), 0x000000u);
  EXPECT_EQ(pixel(s->window, col(127), row(s, 64)), 0x000000u);
}

TEST_F(TableWindow, ZoomButtonsStepOneAxisWithinItsLimits) {
  t_tablestore *s = table(1000);
  ASSERT_NE(s, nullptr);
  struct Step {
    int h, v;
    int xzoom, yzoom;
  } steps[] = {
      {16, 116, 1, 0},   // x zoom-out
      {16, 116, 2, 0},
      {5, 116, 1, 0},    // x zoom-in
      {16, 139, 1, 1},   // y zoom-out: 64 rows are still more than 31
      {16, 139, 1, 2},
      {16, 139, 1, 2},   // 32 rows would be too few
      {5, 139, 1, 1},    // y zoom-in, down to 8:1
      {5, 139, 1, 0},
      {5, 139, 1, -1},
      {5, 139, 1, -2},
      {5, 139, 1, -3},
      {5, 139, 1, -3},   // at 8:1 nothing more
  };
  for (const Step &st : steps) {
    click(s->window, st.h, st.v);
    EXPECT_EQ(s->xzoom, st.xzoom) << st.h << " " << st.v;
    EXPECT_EQ(s->yzoom, st.yzoom) << st.h << " " << st.v;
  }
  EXPECT_EQ(s->topvalue, 127);
  EXPECT_EQ(s->plotw, 128);
}

TEST_F(TableWindow, PencilCtrlClickZoomsInOneStepAndCentres) {
  t_tablestore *s = table(1000);
  ASSERT_NE(s, nullptr);
  click(s->window, col(100), row(s, 64), 0x100);
  EXPECT_EQ(s->xzoom, -1);
  EXPECT_EQ(s->yzoom, -1);
  // Index 100 is at column 200, so the plot of 128 columns starts at 200 - 64.
  EXPECT_EQ(s->hoffset, 136);
  EXPECT_EQ(values(s)[100], 0);
  // Twice the pencil's double click in the palette: all zoomed in, then back to 1:1.
  click(s->window, 11, 70);
  click(s->window, 11, 70);
  EXPECT_EQ(s->xzoom, -3);
  EXPECT_EQ(s->yzoom, -3);
}

TEST_F(TableWindow, CrossHairSwitchAndReadouts) {
  t_tablestore *s = table(128);
  ASSERT_NE(s, nullptr);
  click(s->window, 11, 8);
  EXPECT_EQ(s->crosshair, 1);
  ASSERT_EQ(s->active, 1);
  using Cursor = void *(*)(void *, Point, t_atom_long, t_atom_long);
  ((Cursor)zgetfn(s, gensym("cursor")))(s, pt(col(40), row(s, 90)), 0, 1);
  EXPECT_EQ(s->rindex, 40);
  EXPECT_EQ(s->rvalue, 90);
  // The readouts' texts are drawn under the plot and right of it; the vertical cross-hair line
  // crosses the plot at the index's column.
  EXPECT_GT(ink(s->window, 32, 141, 160, 152), 10);
  EXPECT_NE(pixel(s->window, col(40), 30) == 0xFFFFFFu && pixel(s->window, col(40), 31) == 0xFFFFFFu, true);
  using Flag = void *(*)(void *, t_atom_long);
  ((Flag)zgetfn(s, gensym("activate")))(s, 0);
  EXPECT_EQ(s->rindex, TABWIND_NOREADOUT);
  EXPECT_EQ(pixel(s->window, col(40), 30), 0xFFFFFFu);
  EXPECT_EQ(pixel(s->window, col(40), 31), 0xFFFFFFu);
}

}  // namespace

namespace {

TEST_F(TableWindow, ReleasingTheTableDuringAPencilDragEndsTheDragSafely) {
  t_tablestore *s = table(128);
  ASSERT_NE(s, nullptr);
  t_wind *w = s->window;
  const Point press = at(w, col(5), row(s, 40)), step = at(w, col(9), row(s, 60)), last = at(w, col(12), row(s, 70));
  tb_post_mouse(mouseDown, press, 0);
  dispatch_all();
  ASSERT_TRUE(wind_drag_running());
  tb_post_mousemove(step);
  wind_drag_step();
  // The last user goes while the button is still down: the window goes with the store.
  stores.clear();
  tabwind_release(s);
  EXPECT_FALSE(wind_drag_running());
  tb_post_mousemove(last);
  wind_drag_step();
  tb_post_mouse(mouseUp, last, 0);
  settle();
}

}  // namespace

namespace {

TEST_F(TableWindow, TheObjectsOpenWcloseAndInfoShowAndHideTheDrawnWindow) {
  t_atom name;
  atom_setsym(&name, gensym("tw_open"));
  auto *x = (t_table *)newinstance(gensym("table"), 1, &name);
  ASSERT_NE(x, nullptr);
  t_tablestore *s = x->store;
  ASSERT_TRUE(s->window);
  settle();
  EXPECT_TRUE(s->window->w_vis);
  object_method(x, gensym("wclose"));
  settle();
  EXPECT_FALSE(s->window->w_vis);
  object_method(x, gensym("open"));
  settle();
  ASSERT_TRUE(s->window->w_vis);
  EXPECT_EQ(pixel(s->window, 31, 60), 0x000000u);  // the plot's frame is drawn
  object_method(x, gensym("wclose"));
  settle();
  object_method(x, gensym("info"));
  settle();
  EXPECT_TRUE(s->window->w_vis);
  EXPECT_EQ(s->plotw, 128);
  freeobject(&x->ob);
}

}  // namespace

namespace {

// The store's inspector: "dialog" (and a table's "info") opens the inspector document of class
// "table", titled for it; freeing the store closes it, and its "thisobject" then forwards
// nothing (AddressSanitizer would report a touch of the freed store).
TEST_F(TableWindow, DialogOpensTheStoresInspectorAndFreeingClosesIt) {
  TempFolder folder;
  folder.write("table-insp.pat",
               "#N vpatcher 300 60 520 220;\n#P newex 20 60 120 196617 thisobject;\n#P pop;\n");
  path_addnamed(PATH_LIST_SEARCH, folder.path().c_str(), 0, 0);
  inspector_init();
  t_tablestore *s = table(64);
  ASSERT_NE(s, nullptr);
  object_method(s, gensym("dialog"));
  settle();
  t_patcher *ip = inspector_find(&s->ob);
  ASSERT_NE(ip, nullptr);
  Str255 title;
  GetWTitle((WindowPtr)ip->p_wind->w_syswind, title);
  EXPECT_EQ(std::string((const char *)title + 1, title[0]), "table Inspector");
  object_method(s, gensym("dialog"));  // the same inspector again
  settle();
  EXPECT_EQ(inspector_find(&s->ob), ip);
  t_object *bridge = ip->p_firstbox ? box_object(ip->p_firstbox) : nullptr;
  ASSERT_NE(bridge, nullptr);
  t_object *gone = &s->ob;
  stores.clear();
  tabwind_release(s);
  t_atom a;
  atom_setlong(&a, 5);
  typedmess(bridge, gensym("int"), 1, &a);
  settle();
  EXPECT_EQ(inspector_find(gone), nullptr);
  EXPECT_FALSE(ispatcher(ip));
}

}  // namespace

namespace {

int16_t close_answer = 0;
int asked = 0;
int16_t answer_close(const char *) {
  asked++;
  return close_answer;
}

// A table file opened as a document: its store lives only for its shown window.
t_tablestore *document_table(const char *text) {
  tabwind_install();
  t_binbuf *b = binbuf_new();
  binbuf_settext(b, text);
  auto *s = (t_tablestore *)binbuf_evaldocument(b, 0, nullptr, nullptr);
  freeobject((t_object *)b);
  if (s) tabwind_vis(s);
  return s;
}

// Closing a table's window: while a table uses the store the window only hides, without a
// question, and the values stay; the window of a table file opened as a document is its store's
// only holder, so closing it frees the store (after the save question when the values
// changed), and nothing touches the freed store afterwards (AddressSanitizer).
TEST_F(TableWindow, ClosingTheWindowHidesAUsedStoreAndFreesOneThatLivesForTheWindow) {
  shell_hooks.advise = answer_close;
  close_answer = kQuestionCancel;
  t_tablestore *used = tabwind_get(TAB_SHOWN, nullptr, 8, 128, 100, 80, 310, 247, 0, 0);
  ASSERT_NE(used, nullptr);
  stores.push_back(used);
  settle();
  tabwind_setvalue(used, 3, 9);
  ASSERT_TRUE(used->window->w_dirty);
  EXPECT_EQ(wind_close(used->window), 0);
  settle();
  ASSERT_TRUE(tabwind_isstore(used));
  EXPECT_FALSE(used->window->w_vis);
  EXPECT_EQ(tabwind_values(used)[3], 9);

  struct Case {
    const char *what;
    bool changed;
    int16_t answer;
    bool freed;
  } const cases[] = {
      {"unchanged", false, kQuestionCancel, true},
      {"changed, cancelled", true, kQuestionCancel, false},
      {"changed, not saved", true, kQuestionNo, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    t_tablestore *s = document_table("table 5 6 7");
    ASSERT_TRUE(tabwind_isstore(s));
    settle();
    ASSERT_TRUE(s->window->w_vis);
    if (c.changed) tabwind_setvalue(s, 1, 60);
    close_answer = c.answer;
    t_wind *w = s->window;
    wind_close(w);
    settle();
    EXPECT_EQ(!tabwind_isstore(s), c.freed);
    if (c.freed) {
      for (t_wind *k = wind_front(); k; k = wind_next(k)) EXPECT_NE(k, w);
    } else {
      EXPECT_TRUE(w->w_vis);
      EXPECT_EQ(tabwind_values(s)[1], 60);
      close_answer = kQuestionNo;
      wind_close(w);
      settle();
      EXPECT_FALSE(tabwind_isstore(s));
    }
  }
}

}  // namespace

namespace {

// The last table of a store going: an unchanged store goes at once, unasked; a changed one asks
// from the queue, and answered Don't Save it goes; cancelled, it stays with its window shown and
// its name, a new table of that name takes it up again, and the question comes back when that
// one goes.
TEST_F(TableWindow, TheLastTableOfAChangedStoreAsksBeforeTheStoreGoes) {
  shell_hooks.advise = answer_close;
  t_atom name;
  atom_setsym(&name, gensym("tw_last"));
  struct Case {
    const char *what;
    bool changed;
    int16_t answer;
    int questions;
    bool freed;
  } const cases[] = {
      {"unchanged", false, kQuestionCancel, 0, true},
      {"changed, not saved", true, kQuestionNo, 1, true},
      {"changed, cancelled", true, kQuestionCancel, 1, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto *x = (t_table *)newinstance(gensym("table"), 1, &name);
    ASSERT_NE(x, nullptr);
    t_tablestore *s = x->store;
    settle();
    if (c.changed) tabwind_setvalue(s, 2, 40);
    asked = 0;
    close_answer = c.answer;
    freeobject(&x->ob);
    settle();
    EXPECT_EQ(asked, c.questions);
    EXPECT_EQ(!tabwind_isstore(s), c.freed);
    if (c.freed) continue;
    EXPECT_TRUE(s->window->w_vis);
    auto *again = (t_table *)newinstance(gensym("table"), 1, &name);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->store, s);
    EXPECT_EQ(tabwind_values(s)[2], 40);
    // In use again: closing the window only hides it, unasked.
    wind_close(s->window);
    settle();
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(tabwind_isstore(s));
    EXPECT_FALSE(s->window->w_vis);
    close_answer = kQuestionNo;
    freeobject(&again->ob);
    settle();
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(tabwind_isstore(s));
    EXPECT_EQ(gensym("tw_last")->s_thing, nullptr);
  }
}

}  // namespace

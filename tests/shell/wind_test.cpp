// The window object on the desktop: windows in front-to-back order, their places, and every
// event the run loop dispatches to them (clicks with local points, grow, zoom, close box, update,
// activate), the save question, the idle and cursor passes, live decoration changes and the
// event timer's guards, with events injected through the Toolbox's queue on a test clock.
#include <algorithm>
#include <cstdio>
#include <string>

#include "kel/kel_qelem.h"
#include "kernel/kernel_internal.h"
#include "platform/toolbox/host_internal.h"
#include "platform/toolbox/png_write.h"
#include "toolbox/controls.h"
#include "console_capture.h"
#include "patcher/patcher_internal.h"
#include "wind_fixture.h"

namespace {

using Lines = std::vector<std::string>;

uint32_t test_ticks = 1000;
uint32_t ticks() { return test_ticks; }

class Wind : public WindTest {
 protected:
  void SetUp() override {
    WindTest::SetUp();
    tbx::set_tick_source(ticks);
  }
  void TearDown() override {
    WindTest::TearDown();
    tbx::set_tick_source(nullptr);
  }
  // The titles of the shown windows, front to back.
  static std::string order() {
    std::string s;
    for (t_wind *w = wind_front(); w; w = wind_next(w)) s += w->w_title;
    return s;
  }
  // A press and a release at one place, later than the last click by more than a double click.
  static void click(Point p, uint16_t mods = 0) {
    test_ticks += 100;
    tb_post_mouse(mouseDown, p, mods);
    tb_post_mouse(mouseUp, p, mods);
    dispatch_all();
  }
  // Only the lines that hold a word.
  static Lines with(const Lines &lines, const std::string &word) {
    Lines out;
    for (const std::string &l : lines)
      if (l.find(word) != std::string::npos) out.push_back(l);
    return out;
  }
};

TEST_F(Wind, WindowsAreDesktopWindowsFrontToBack) {
  t_wind *a = make(10, 40, 210, 140, WIND_PATCHERFLAGS | WIND_SHOW, "A");
  t_wind *b = make(50, 60, 250, 160, WIND_PATCHERFLAGS | WIND_SHOW, "B");
  t_wind *c = make(100, 100, 300, 200, WIND_PATCHERFLAGS | WIND_SHOW, "C");
  EXPECT_EQ(order(), "CBA");
  EXPECT_EQ(GetWindowList(), win(c));
  EXPECT_EQ(GetNextWindow(win(c)), win(b));
  EXPECT_EQ(GetWRefCon(win(a)), (intptr_t)a);
  EXPECT_EQ(wind_fromhwnd(wind_gethwnd(b)), b);
  // The rectangle is relative to the frame's client area, below the menu bar.
  EXPECT_EQ(win(a)->qdGlobal.h, 10);
  EXPECT_EQ(win(a)->qdGlobal.v, 40 + kMenuBarHeight);
  EXPECT_EQ(win(a)->portRect.right, 200);
  EXPECT_EQ(win(a)->portRect.bottom, 100);
  Str255 t;
  GetWTitle(win(b), t);
  EXPECT_EQ(std::string((char *)t + 1, t[0]), "B");

  wind_vis(a);  // a shown window comes to the front
  EXPECT_EQ(order(), "ACB");
  wind_invis(b);
  EXPECT_EQ(order(), "AC");
  EXPECT_EQ(b->w_syswind, nullptr);
  EXPECT_EQ(b->w_right, 250);  // kept while hidden
  wind_backvis(b);              // behind the front window
  EXPECT_EQ(order(), "ABC");
  // A patcher's title shows without its brackets only for patchers; others show it as it is.
  wind_settitle(c, "[sub]", 0);
  GetWTitle(win(c), t);
  EXPECT_EQ(std::string((char *)t + 1, t[0]), "[sub]");
}

TEST_F(Wind, StaggeredWindowsTakeTheLeastUsedPlace) {
  std::vector<t_wind *> ws;
  for (int i = 0; i < 13; i++) ws.push_back(make(0, 0, 200, 100, WIND_PATCHERFLAGS));
  for (int i = 0; i < 13; i++) {
    const int slot = i % 12;
    EXPECT_EQ(ws[size_t(i)]->w_staggerslot, slot) << i;
    EXPECT_EQ(ws[size_t(i)]->w_left, slot * 10 + 5) << i;
    EXPECT_EQ(ws[size_t(i)]->w_top, slot * 15 + 40) << i;
    EXPECT_EQ(ws[size_t(i)]->w_right - ws[size_t(i)]->w_left, 200) << i;
  }
  wind_invis(ws[3]);  // hiding gives the place back
  EXPECT_EQ(ws[3]->w_staggerslot, 127);
  EXPECT_EQ(make(0, 0, 200, 100, WIND_PATCHERFLAGS)->w_staggerslot, 3);
  // A size larger than the frame's client area is cut to fit.
  t_wind *big = make(0, 0, 3000, 3000, WIND_PATCHERFLAGS);
  EXPECT_EQ(big->w_right - big->w_left, 1024 - 110);
  EXPECT_EQ(big->w_bottom - big->w_top, 768 - kMenuBarHeight - 95);
}

TEST_F(Wind, PlacementKeepsWindowsOnTheDesktop) {
  const int client = 768 - kMenuBarHeight;
  struct Case {
    int l, t, r, b;
    t_atom_long flags;
    int el, et, ew, eh;
  } cases[] = {
      {10, 10, 110, 60, 0, 10, 10, 100, 50},
      {2000, 10, 2100, 110, 0, 1024 - 50, 10, 100, 100},      // left at most 50 from the right
      {10, 900, 110, 1000, 0, 10, client - 50, 100, 100},     // top likewise
      {10, 10, 3010, 110, 0, 10, 10, 1014, 100},              // wider than the area
      {10, 10, 110, 3010, 0, 10, 10, 100, client - 38 - 10},  // taller, with a title bar
      {10, 10, 110, 3010, WIND_NOTITLE, 10, 10, 100, client - 23 - 10},
      {10, 10, 110, 3010, WIND_FLOATING, 10, 10, 100, 768 - 38 - 10},  // the whole desktop
  };
  for (const Case &c : cases) {
    t_wind *w = make(c.l, c.t, c.r, c.b, c.flags);
    EXPECT_EQ(w->w_left, c.el) << c.l << "," << c.t;
    EXPECT_EQ(w->w_top, c.et) << c.l << "," << c.t;
    EXPECT_EQ(w->w_right - w->w_left, c.ew) << c.l << "," << c.t;
    EXPECT_EQ(w->w_bottom - w->w_top, c.eh) << c.l << "," << c.t;
  }
}

TEST_F(Wind, HiddenWindowsHoldNoPixelsAndShownOnesFitTheDesktop) {
  t_wind *w = make(10, 40, 30000, 30030, WIND_PATCHERFLAGS);
  EXPECT_EQ(w->w_syswind, nullptr);
  EXPECT_EQ(GetWindowList(), nullptr);
  wind_vis(w);
  ASSERT_NE(win(w), nullptr);
  const PixMap &pm = win(w)->qdPixMap;
  EXPECT_LE(pm.bounds.right - pm.bounds.left, 1024);
  EXPECT_LE(pm.bounds.bottom - pm.bounds.top, 768);
  wind_invis(w);
  EXPECT_EQ(GetWindowList(), nullptr);  // hidden again: its pixels went with its window
  // A size given while hidden, or while shown, makes no more pixels than the desktop holds.
  struct Case {
    bool shown;
    int16_t l, t, r, b;
  } cases[] = {{false, 0, 40, 30000, 30000}, {true, 0, 40, 30000, 30000}, {true, -20000, -20000, 20000, 20000}};
  for (const Case &c : cases) {
    if (c.shown) wind_vis(w);
    wind_setrect(w, c.l, c.t, c.r, c.b);
    wind_vis(w);
    const PixMap &p = win(w)->qdPixMap;
    EXPECT_LE(p.bounds.right - p.bounds.left, 1024) << c.shown << " " << c.r;
    EXPECT_LE(p.bounds.bottom - p.bounds.top, 768) << c.shown << " " << c.r;
    wind_invis(w);
  }
}

TEST_F(Wind, ContentClicksReachTheOwnerInLocalCoordinates) {
  t_wind *b = make(300, 40, 500, 140, WIND_PATCHERFLAGS | WIND_SHOW, "B");
  dispatch_all();
  told();
  click(at(b, 20, 30));
  EXPECT_EQ(told(), (Lines{"B: click 20 30", "B: mouseup 20 30"}));
  test_ticks += 100;
  // Two clicks 3 pixels apart within the double-click time make a double click; a third does not.
  tb_post_mouse(mouseDown, at(b, 20, 30), 0);
  tb_post_mouse(mouseUp, at(b, 20, 30), 0);
  tb_post_mouse(mouseDown, at(b, 23, 27), 0);
  tb_post_mouse(mouseUp, at(b, 23, 27), 0);
  tb_post_mouse(mouseDown, at(b, 23, 27), 0);
  dispatch_all();
  EXPECT_EQ(with(told(), "click"), (Lines{"B: click 20 30", "B: click 23 27 double", "B: click 23 27"}));
  test_ticks += 100;
  tb_post_mouse(mouseUp, at(b, 23, 27), 0);
  dispatch_all();
  // A key goes to the front window's owner; what it handles stays away from the key objects.
  tb_post_key(keyDown, 'x', 7, 0);
  dispatch_all();
  EXPECT_EQ(told(), (Lines{"B: mouseup 23 27", "B: key 120"}));
}

TEST_F(Wind, AClickOnABackgroundWindowFollowsAllWindowsActive) {
  struct Case {
    char awa;
    uint16_t mods;
    bool raised, clicked;
  } cases[] = {
      {0, 0, true, true},       // brought to the front, and the click reaches it
      {1, 0, false, true},      // reaches it where it lies
      {1, cmdKey, true, false},  // Ctrl+click only brings it forward
  };
  t_wind *a = make(10, 40, 210, 140, WIND_PATCHERFLAGS | WIND_SHOW, "A");
  t_wind *b = make(300, 40, 500, 140, WIND_PATCHERFLAGS | WIND_SHOW, "B");
  for (const Case &c : cases) {
    wind_vis(b);
    dispatch_all();
    told();
    kel_settings.allwindowsactive = c.awa;
    click(at(a, 5, 6), c.mods);
    EXPECT_EQ(FrontWindow() == win(a), c.raised) << int(c.awa) << " " << c.mods;
    EXPECT_EQ(with(told(), "click"), c.clicked ? Lines{"A: click 5 6"} : Lines{}) << int(c.awa) << " " << c.mods;
  }
}

TEST_F(Wind, GrowBoxResizesWithinTheLimits) {
  struct Case {
    int16_t limits[4];
    int dh, dv;
    int ew, eh;
  } cases[] = {
      {{0, 0, 0, 0}, 50, 30, 250, 130},
      {{0, 0, 0, 0}, -150, -80, 100, 100},  // an empty limit: at least 100 by 100
      {{120, 110, 220, 120}, 100, 100, 220, 120},
  };
  for (const Case &c : cases) {
    t_wind *a = make(10, 40, 210, 140, WIND_PATCHERFLAGS | WIND_SHOW, "A");
    std::copy(std::begin(c.limits), std::end(c.limits), a->w_growlimits);
    dispatch_all();
    told();
    const Point from = at(a, 195, 95);
    press_path(from, {pt(from.h + c.dh, from.v + c.dv)});
    dispatch_all();
    const std::string size = "A: wsize " + std::to_string(c.ew) + " " + std::to_string(c.eh);
    EXPECT_EQ(with(told(), "wsize"), Lines{size}) << c.dh << "," << c.dv;
    EXPECT_EQ(a->w_right - a->w_left, c.ew);
    EXPECT_EQ(a->w_bottom - a->w_top, c.eh);
    wind_invis(a);
  }
}

TEST_F(Wind, ZoomBoxZoomsAndRestores) {
  t_wind *a = make(10, 40, 210, 140, WIND_PATCHERFLAGS | WIND_SHOW, "A");
  dispatch_all();
  told();
  const Rect z = tbx::window_zoom_box(reinterpret_cast<WindowPeek>(win(a)));
  click(pt(z.left + 3, z.top + 3));
  EXPECT_EQ(with(told(), "wsize"), Lines{"A: wsize 1018 724"});
  EXPECT_EQ(a->w_left, 3);
  const Rect z2 = tbx::window_zoom_box(reinterpret_cast<WindowPeek>(win(a)));
  click(pt(z2.left + 3, z2.top + 3));
  EXPECT_EQ(with(told(), "wsize"), Lines{"A: wsize 200 100"});
  EXPECT_EQ(a->w_left, 10);
  EXPECT_EQ(a->w_top, 40);
}

int16_t advise_answer = 0;
Lines advised;
int16_t advise(const char *question) {
  advised.push_back(question);
  return advise_answer;
}
int closed_through_hook = 0;
int close_hook(wind *w) {
  closed_through_hook++;
  return wind_close(w);
}

TEST_F(Wind, CloseBoxAsksBeforeAChangedWindowCloses) {
  struct Case {
    bool dirty;
    int16_t okclose;  // the owner's answer (0: it leaves the question to the alert)
    bool hook;        // an alert to ask
    int16_t asked;    // its answer: 1 save, 2 don't save, 3 cancel, -1 dismissed
    bool closed, dirtyafter;
  } cases[] = {
      {false, 0, false, 0, true, false},
      {true, 0, false, 0, false, true},   // no one to ask: the changes are kept
      {true, 0, true, 3, false, true},    // Cancel
      {true, 0, true, -1, false, true},   // the question dismissed is Cancel, never a discard
      {true, 0, true, 2, true, false},    // Don't Save
      {true, 0, true, 1, false, true},    // Save without a saver: the close is cancelled
      {true, 2, false, 0, true, false},   // the owner discards
      {true, 3, false, 0, true, true},    // the owner closes without asking
      {true, 4, true, 2, false, true},    // the owner cancels: no alert
  };
  for (const Case &c : cases) {
    t_wind *a = make(10, 40, 210, 140, WIND_PATCHERFLAGS | WIND_SHOW, "A");
    a->w_dirty = c.dirty;
    owner(a)->okanswer = c.okclose;
    shell_hooks.advise = c.hook ? advise : nullptr;
    advise_answer = c.asked;
    advised.clear();
    dispatch_all();
    told();
    const Rect g = tbx::window_goaway_box(reinterpret_cast<WindowPeek>(win(a)));
    click(pt(g.left + 3, g.top + 3));
    const std::string what = std::to_string(c.dirty) + " " + std::to_string(c.okclose) + " " + std::to_string(c.asked);
    EXPECT_EQ(a->w_vis == 0, c.closed) << what;
    EXPECT_EQ(a->w_dirty != 0, c.dirtyafter) << what;
    const Lines t = told();
    EXPECT_EQ(with(t, "close").size() - with(t, "okclose").size(), c.closed ? 1u : 0u) << what;
    if (c.dirty) {
      EXPECT_EQ(with(t, "okclose"), Lines{"A: okclose Save changes to the windowner \xE2\x80\x9C" "A\xE2\x80\x9D before closing?"});
      EXPECT_EQ(advised.size(), c.hook && c.okclose != 2 && c.okclose != 3 && c.okclose != 4 ? 1u : 0u) << what;
    }
    wind_invis(a);
  }
  // The close box takes the same road as the File menu's Close when there is one.
  shell_hooks.advise = nullptr;
  shell_hooks.closewindow = close_hook;
  t_wind *a = make(10, 40, 210, 140, WIND_PATCHERFLAGS | WIND_SHOW, "A");
  dispatch_all();
  const Rect g = tbx::window_goaway_box(reinterpret_cast<WindowPeek>(win(a)));
  click(pt(g.left + 3, g.top + 3));
  EXPECT_EQ(closed_through_hook, 1);
  EXPECT_EQ(a->w_vis, 0);
  // A window that hides on close tells its owner "invis".
  t_wind *h = make(10, 40, 210, 140, WIND_PATCHERFLAGS | WIND_SHOW, "H");
  h->w_hideonclose = 1;
  told();
  EXPECT_EQ(wind_close(h), 0);
  EXPECT_EQ(told(), Lines{"H: invis"});
  EXPECT_EQ(h->w_vis, 0);
}

TEST_F(Wind, UpdateAndActivateReachTheOwner) {
  t_wind *a = make(10, 40, 210, 140, WIND_PATCHERFLAGS | WIND_SHOW, "A");
  dispatch_all();
  EXPECT_EQ(told(), (Lines{"A: preshowwindow", "A: activate 1", "A: update"}));
  t_wind *b = make(300, 40, 500, 140, WIND_PATCHERFLAGS | WIND_SHOW, "B");
  dispatch_all();
  // An activation change redraws the grow box too.
  EXPECT_EQ(told(), (Lines{"B: preshowwindow", "A: activate 0", "B: activate 1", "B: update", "A: update"}));
  // What the owner invalidates comes back as its update.
  GrafPtr saved = (GrafPtr)wind_setport(a);
  Rect r{0, 0, 10, 10};
  InvalRect(&r);
  MacSetPort(saved);
  dispatch_all();
  EXPECT_EQ(told(), Lines{"A: update"});
  wind_vis(a);
  dispatch_all();
  EXPECT_EQ(told(), (Lines{"B: activate 0", "A: activate 1", "A: update", "B: update"}));
  EXPECT_EQ(main_frontwindow(), win(a));
  (void)b;
}

TEST_F(Wind, IdlePassesGoToTheFrontWindowAndFollowTheMouse) {
  t_wind *b = make(300, 40, 500, 140, WIND_PATCHERFLAGS | WIND_SHOW, "B");
  t_wind *a = make(10, 40, 210, 140, WIND_PATCHERFLAGS | WIND_SHOW, "A");
  dispatch_all();
  told();
  tb_post_mousemove(at(a, 40, 20));
  dispatch_all();
  main_idle();
  EXPECT_EQ(told(), (Lines{"A: widle", "A: cursor 40 20 1"}));
  main_idle();  // not 3 ticks later
  EXPECT_EQ(told(), Lines{});
  test_ticks += 3;
  tb_post_mousemove(at(b, 50, 20));
  dispatch_all();
  main_idle();
  const Point out = at(b, 50, 20);
  const Rect ga = wind_globalrect(a);
  EXPECT_EQ(told(), (Lines{"A: widle", "A: cursorout " + std::to_string(out.h - ga.left) + " " + std::to_string(out.v - ga.top),
                           "B: cursor 50 20 0"}));
  test_ticks += 3;
  main_idle();  // the mouse stayed
  EXPECT_EQ(told(), Lines{"A: widle"});
  kel_settings.allwindowsactive = 1;
  test_ticks += 3;
  tb_post_mousemove(at(b, 51, 20));
  dispatch_all();
  main_idle();
  EXPECT_EQ(told(), (Lines{"A: widle", "B: cursor 51 20 1"}));
  // No front window: nothing at all.
  wind_invis(a);
  wind_invis(b);
  dispatch_all();
  told();
  test_ticks += 3;
  main_idle();
  EXPECT_EQ(told(), Lines{});
}

TEST_F(Wind, TitleAndDecorationsChangeOnALiveWindow) {
  t_wind *a = make(100, 100, 300, 200, WIND_PATCHERFLAGS | WIND_SHOW, "A");
  WindowPtr before = win(a);
  WindowPtr found = nullptr;
  EXPECT_EQ(FindWindow(at(a, 100, -5), &found), inDrag);
  a->w_notitle = 1;
  wind_redecorate(a);
  EXPECT_EQ(win(a), before);  // the same window, its content where it was
  EXPECT_EQ(before->qdGlobal.h, 100);
  EXPECT_EQ(before->qdGlobal.v, 100 + kMenuBarHeight);
  EXPECT_EQ(FindWindow(at(a, 100, -5), &found), inDesk);
  a->w_notitle = 0;
  a->w_closebox = 0;
  wind_redecorate(a);
  wind_settitle(a, "Renamed", 0);
  Str255 t;
  GetWTitle(before, t);
  EXPECT_EQ(std::string((char *)t + 1, t[0]), "Renamed");
  EXPECT_EQ(FindWindow(at(a, 100, -5), &found), inDrag);
  EXPECT_FALSE(reinterpret_cast<WindowPeek>(before)->goAwayFlag);
  // Full screen: the whole client area without a title bar; then back as it was.
  told();
  wind_fullscreen(a, 1);
  EXPECT_EQ(before->qdGlobal.v, kMenuBarHeight);
  EXPECT_EQ(before->portRect.right, 1024);
  EXPECT_EQ(FindWindow(pt(500, kMenuBarHeight + 2), &found), inContent);
  EXPECT_EQ(with(told(), "wsize"), Lines{"Renamed: wsize 1024 748"});
  wind_fullscreen(a, 0);
  EXPECT_EQ(a->w_left, 100);
  EXPECT_EQ(a->w_bottom, 200);
  EXPECT_EQ(FindWindow(at(a, 100, -5), &found), inDrag);
}

struct Nested {
  uint32_t before = 0, after = 0;
  int runs = 0;
};
void nested_visit(Nested *n) {
  n->runs++;
  n->before = kel_passserial();
  main_eventtimerproc();  // a handler that waits for events
  n->after = kel_passserial();
}

TEST_F(Wind, ANestedTimerVisitRunsOnlyTheIdleWork) {
  t_wind *a = make(10, 40, 210, 140, WIND_PATCHERFLAGS | WIND_SHOW, "A");
  dispatch_all();
  told();
  Nested n;
  t_qelem *q = qelem_new(&n, (method)nested_visit);
  qelem_set(q);
  const uint32_t start = kel_passserial();
  main_eventtimerproc();
  EXPECT_EQ(n.runs, 1);
  EXPECT_EQ(n.before, start + 1);
  EXPECT_EQ(n.after, n.before);  // the nested visit left the scheduler's pass alone
  EXPECT_EQ(told(), Lines{"A: widle"});  // but ran the idle routine
  // While the window layer makes or selects windows the visit does nothing at all.
  wind_changeguard = 1;
  test_ticks += 3;
  main_eventtimerproc();
  wind_changeguard = 0;
  EXPECT_EQ(kel_passserial(), start + 1);
  EXPECT_EQ(told(), Lines{});
  qelem_free(q);
  (void)a;
}

TEST_F(Wind, ADesktopWithTwoWindowsShowsBothFramesAndContents) {
  t_wind *a = make(40, 40, 340, 240, WIND_PATCHERFLAGS | WIND_SHOW, "Back");
  t_wind *b = make(200, 150, 500, 350, WIND_PATCHERFLAGS | WIND_SHOW, "Front");
  dispatch_all();
  RGBColor red{0xFFFF, 0, 0}, blue{0, 0, 0xFFFF};
  GrafPtr saved = (GrafPtr)wind_setport(a);
  RGBForeColor(&red);
  PaintRect(&win(a)->portRect);
  wind_setport(b);
  RGBForeColor(&blue);
  PaintRect(&win(b)->portRect);
  MacSetPort(saved);
  const PixMap *pm = tb_desktop_composite();
  ASSERT_NE(pm, nullptr);
  const std::string png = std::string(::testing::TempDir()) + "wind_desktop.png";
  EXPECT_EQ(tb_pixmap_write_png(pm, png.c_str()), noErr);
  PixMap *m = const_cast<PixMap *>(pm);
  auto rgb = [&](Point p) {
    const auto *px = reinterpret_cast<const uint8_t *>(pm->baseAddr) + size_t(p.v) * size_t(GetPixRowBytes(&m)) + size_t(p.h) * 4;
    return uint32_t(px[1]) << 16 | uint32_t(px[2]) << 8 | px[3];
  };
  EXPECT_EQ(rgb(at(a, 10, 10)), 0xFF0000u);
  EXPECT_EQ(rgb(at(b, 10, 10)), 0x0000FFu);
  EXPECT_EQ(rgb(at(a, 250, 150)), 0x0000FFu);  // the front window covers the back one
  EXPECT_EQ(rgb(pt(900, 700)), 0x808080u);     // the desktop
  // The front window's title bar has the active stripes; the back one's is plain.
  int front_black = 0, back_black = 0;
  for (int h = 10; h < 60; h++) {
    front_black += rgb(at(b, h, -9)) == 0 || rgb(at(b, h, -10)) == 0;
    back_black += rgb(at(a, h, -9)) == 0 || rgb(at(a, h, -10)) == 0;
  }
  EXPECT_GT(front_black, 40);
  EXPECT_EQ(back_black, 0);
  EXPECT_EQ(rgb(at(b, -1, 50)), 0x000000u);  // the frame line
}

}  // namespace

namespace {

struct DragLog {
  std::vector<std::string> steps;
};
void drag_fn(void *data, Point local, int down) {
  static_cast<DragLog *>(data)->steps.push_back(point_text(local) + (down ? " down" : " up"));
}

TEST_F(Wind, TheDragStepFollowsTheMouseUntilRelease) {
  t_wind *a = make(10, 40, 210, 140, WIND_PATCHERFLAGS | WIND_SHOW, "A");
  dispatch_all();
  DragLog log;
  tb_post_mouse(mouseDown, at(a, 5, 5), 0);
  dispatch_all();  // the press: its click starts the drag
  wind_drag_start(a, drag_fn, &log);
  tb_post_mousemove(at(a, 15, 25));
  dispatch_all();
  main_eventtimerproc();
  EXPECT_EQ(log.steps, (Lines{"15 25 down"}));
  EXPECT_TRUE(wind_drag_pending());
  // The release ends it at its point.
  tb_post_mouse(mouseUp, at(a, 30, 35), 0);
  dispatch_all();
  EXPECT_EQ(log.steps, (Lines{"15 25 down", "30 35 up"}));
  EXPECT_FALSE(wind_drag_pending());
  // A drag whose window goes ends without a call.
  wind_drag_start(a, drag_fn, &log);
  wind_invis(a);
  main_eventtimerproc();
  EXPECT_FALSE(wind_drag_pending());
  EXPECT_EQ(log.steps.size(), 2u);
}

void *owner_otclick(WindOwner *x, Point global) {
  owner_note(x, "otclick " + point_text(global));
  return nullptr;
}

TEST_F(Wind, DraggingTheTitleBarMovesTheWindowAndFreesItsPlace) {
  t_wind *a = make(0, 0, 200, 100, WIND_PATCHERFLAGS | WIND_SHOW, "A");
  EXPECT_EQ(a->w_staggerslot, 0);
  dispatch_all();
  const Point from = at(a, 100, -5);
  press_path(from, {pt(from.h + 40, from.v + 30)});
  dispatch_all();
  EXPECT_EQ(a->w_left, 5 + 40);
  EXPECT_EQ(a->w_top, 40 + 30);
  EXPECT_EQ(a->w_staggerslot, 127);
  EXPECT_EQ(make(0, 0, 200, 100, WIND_PATCHERFLAGS)->w_staggerslot, 0);
  // With Alt held an owner that answers "otclick" gets the point and the window stays.
  class_addmethod(windowner_class(), (method)owner_otclick, "otclick", A_CANT, 0);
  told();
  const Point p = at(a, 100, -5);
  press_path(p, {pt(p.h + 40, p.v + 30)}, optionKey);
  dispatch_all();
  EXPECT_EQ(with(told(), "otclick"), Lines{"A: otclick " + point_text(p)});
  EXPECT_EQ(a->w_left, 45);
}

Point menu_pressed{0, 0};
int menu_updates = 0, command_keys = 0;
void menu_click(Point p) { menu_pressed = p; }
void menu_update() { menu_updates++; }
int command_key(const EventRecord *ev) {
  command_keys += int(ev->message & charCodeMask);
  return 1;
}

TEST_F(Wind, TheMenuBarAndCommandKeysGoToTheMenus) {
  shell_hooks.menuclick = menu_click;
  shell_hooks.menuupdate = menu_update;
  shell_hooks.commandkey = command_key;
  tb_post_mouse(mouseDown, pt(30, 5), 0);
  tb_post_mouse(mouseUp, pt(30, 5), 0);
  tb_post_key(keyDown, 'o', 31, cmdKey);
  dispatch_all();
  EXPECT_EQ(menu_pressed.h, 30);
  EXPECT_EQ(menu_pressed.v, 5);
  EXPECT_EQ(menu_updates, 2);  // before the menu opens and before the key is looked up
  EXPECT_EQ(command_keys, 'o');
}

TEST_F(Wind, ChangedWindowsAreCountedAndCleaned) {
  t_wind *a = make(10, 40, 210, 140, WIND_PATCHERFLAGS | WIND_SHOW, "A");
  t_wind *b = make(300, 40, 500, 140, WIND_PATCHERFLAGS | WIND_SHOW, "B");
  t_wind *c = make(600, 40, 700, 140, WIND_PATCHERFLAGS | WIND_SHOW, "C");
  a->w_dirty = b->w_dirty = 1;
  b->w_noask = 1;
  EXPECT_EQ(wind_countdirty(), 1);
  wind_cleanall();
  EXPECT_EQ(a->w_dirty, 0);
  (void)c;
}

}  // namespace

namespace {

ControlHandle vbar(t_wind *w) { return static_cast<ControlHandle>(w->w_vscrollbar); }

TEST_F(Wind, ScrollBarsScrollWithinTheirRange) {
  t_wind *a = make(10, 40, 210, 140, WIND_PATCHERFLAGS | WIND_SHOW, "A");
  owner(a)->scrolls = true;
  dispatch_all();
  ASSERT_NE(a->w_vscrollbar, nullptr);
  ASSERT_NE(a->w_hscrollbar, nullptr);
  EXPECT_EQ((*vbar(a))->contrlRect.left, 200 - 15);
  EXPECT_EQ((*vbar(a))->contrlHilite, 0);  // active with its window
  struct Range {
    int16_t h, v;
    int16_t maxh, maxv;
  } ranges[] = {{0, 0, 0, 0}, {10, 5, 9, 4}, {-3, 40, 0, 39}};
  for (const Range &r : ranges) {
    wind_setsmax(a, r.h, r.v);
    EXPECT_EQ(GetControlMaximum(static_cast<ControlHandle>(a->w_hscrollbar)), r.maxh) << r.h;
    EXPECT_EQ(GetControlMaximum(vbar(a)), r.maxv) << r.v;
  }
  wind_setsval(a, -5, 100);
  EXPECT_EQ(a->w_hscroll, 0);
  EXPECT_EQ(a->w_vscroll, 39);  // range - 1
  wind_setsval(a, 0, 0);
  told();
  // The down arrow at the bottom of the vertical bar: one step; the page below the thumb: a view.
  const Point down = at(a, 200 - 8, 100 - 14 - 8);
  click(down);
  EXPECT_EQ(with(told(), "scroll"), Lines{"A: scroll 0 10"});
  click(down);
  click(down);
  click(down);  // 30 + 10 passes the maximum: cut at 39
  EXPECT_EQ(with(told(), "scroll"), (Lines{"A: scroll 0 20", "A: scroll 0 30", "A: scroll 0 39"}));
  click(down);  // at the maximum: nothing
  EXPECT_EQ(with(told(), "scroll"), Lines{});
  // The wheel: three lines a notch up.
  tb_scroll_wheel(at(a, 50, 50), 1);
  EXPECT_EQ(with(told(), "scroll"), (Lines{"A: scroll 0 29", "A: scroll 0 19", "A: scroll 0 9"}));
  EXPECT_EQ(GetControlValue(vbar(a)), 9);
  // A resize lays the bars out again.
  const Point from = at(a, 195, 95);
  press_path(from, {pt(from.h + 50, from.v + 30)});
  dispatch_all();
  EXPECT_EQ((*vbar(a))->contrlRect.left, 250 - 15);
  EXPECT_EQ((*vbar(a))->contrlRect.bottom, 130 - 14);
}

}  // namespace

namespace {

TEST_F(Wind, AFileDroppedOnAWindowGoesToItsOwner) {
  t_wind *a = make(10, 40, 210, 140, WIND_PATCHERFLAGS | WIND_SHOW, "A");
  dispatch_all();
  told();
  const std::string file = std::string(KEL_FIXTURES) + "/shell/hello.pat";
  tb_post_mousemove(at(a, 30, 40));
  dispatch_all();
  main_internalmessage(kInternalDrop, file.c_str(), nullptr);
  EXPECT_EQ(told(), Lines{"A: wdrop 30 40 hello.pat in a folder"});
  // Dropped on the title bar it is no file for the window: it opens as a document.
  tb_post_mousemove(at(a, 30, -5));
  dispatch_all();
  main_internalmessage(kInternalDrop, file.c_str(), nullptr);
  EXPECT_EQ(with(told(), "wdrop"), Lines{});
  for (t_wind *w = wind_front(); w; w = wind_front()) {
    if (w == a) break;
    freeobject((t_object *)w->w_owner);  // the opened document's patcher
  }
}

}  // namespace

namespace {

TEST_F(Wind, AWrappedWindowShowsAndHidesButStaysItsMakers) {
  WindowPtr native = window(100, 100, 300, 200, "native", zoomDocProc, false);
  auto *o = (WindOwner *)object_alloc(windowner_class());
  *o = WindOwner{o->ob, nullptr, &log, 0, false, false, false};
  owners.push_back(o);
  o->wind = wind_newfrom(o, native, WIND_PATCHERFLAGS);
  t_wind *w = o->wind;
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->w_right - w->w_left, 200);
  EXPECT_EQ(w->w_vis, 0);
  wind_vis(w);
  EXPECT_TRUE(IsWindowVisible(native));
  EXPECT_EQ(wind_front(), w);
  EXPECT_EQ(wind_fromwindow(native), w);
  wind_invis(w);
  EXPECT_FALSE(IsWindowVisible(native));
  EXPECT_EQ(GetWindowList(), native);  // hidden, not disposed
  EXPECT_EQ(wind_syswind(w), native);
  freeobject((t_object *)w);
  o->wind = nullptr;
  EXPECT_EQ(GetWindowList(), native);
  owners.pop_back();
  freeobject(&o->ob);
  DisposeWindow(native);
}

TEST_F(Wind, AWindowOutsideItsAreaComesBackIntoView) {
  struct Case {
    int l, t, r, b;
    int el, et;
  } cases[] = {{10, 40, 210, 140, 10, 40}, {900, 40, 1100, 140, 100, 100}, {10, 600, 210, 800, 100, 100}};
  for (const Case &c : cases) {
    t_wind *w = make(c.l, c.t, c.r, c.b, WIND_PATCHERFLAGS);
    wind_bringintoview(w);
    EXPECT_EQ(w->w_left, c.el) << c.l << "," << c.t;
    EXPECT_EQ(w->w_top, c.et) << c.l << "," << c.t;
    EXPECT_EQ(w->w_right - w->w_left, c.r - c.l);
  }
}

}  // namespace

namespace {

TEST_F(Wind, AHiddenCursorStaysHiddenThroughIdleAndActivation) {
  t_wind *a = make(10, 40, 210, 140, WIND_PATCHERFLAGS | WIND_SHOW, "A");
  t_wind *b = make(300, 40, 500, 140, WIND_PATCHERFLAGS | WIND_SHOW, "B");
  dispatch_all();
  HideCursor();  // as "hidecursor" does
  auto level = [] {
    Cursor c;
    int16_t l = 0;
    tb_cursor_get(&c, &l);
    return l;
  };
  tb_post_mousemove(pt(900, 700));  // off every window: the arrow
  dispatch_all();
  main_idle();
  EXPECT_LT(level(), 0);
  click(at(a, 5, 5));  // a background window comes forward and is activated
  EXPECT_EQ(FrontWindow(), win(a));
  EXPECT_LT(level(), 0);
  ShowCursor();
  (void)b;
}

}  // namespace

namespace {

TEST_F(Wind, TheOwnerDrawsInsideTheScrollBarsAndGrowBox) {
  struct Case {
    t_atom_long flags;
    bool banded;  // the 15-pixel bands stay the window's own
  } cases[] = {{WIND_PATCHERFLAGS, true}, {WIND_PATCHERFLAGS | WIND_NOCLIP, false}, {WIND_CLOSEBOX, false}};
  for (const Case &c : cases) {
    t_wind *a = make(10, 40, 210, 140, c.flags, "A");
    owner(a)->paints = true;
    wind_vis(a);
    dispatch_all();
    const PixMap *pm = tb_desktop_composite();
    PixMap *m = const_cast<PixMap *>(pm);
    auto rgb = [&](Point p) {
      const auto *px = reinterpret_cast<const uint8_t *>(pm->baseAddr) + size_t(p.v) * size_t(GetPixRowBytes(&m)) + size_t(p.h) * 4;
      return uint32_t(px[1]) << 16 | uint32_t(px[2]) << 8 | px[3];
    };
    EXPECT_EQ(rgb(at(a, 50, 50)), 0xFF0000u) << c.flags;
    EXPECT_EQ(rgb(at(a, 193, 93)) != 0xFF0000u, c.banded) << c.flags;  // the grow box
    EXPECT_EQ(rgb(at(a, 193, 30)) != 0xFF0000u, c.banded) << c.flags;  // the vertical bar
    wind_invis(a);
  }
}

}  // namespace

namespace {

TEST_F(Wind, APatcherWindowClosesThroughItsCloseBox) {
  const std::string doc =
      "#N vpatcher 30 60 330 260;\n"
      "#P newex 10 10 60 196617 closebang;\n"
      "#P newex 10 40 60 196617 print closed;\n"
      "#P connect 1 0 0 0;\n"
      "#P pop;\n";
  t_patcher *p = patcher_loadtext(doc.data(), t_atom_long(doc.size()));
  ASSERT_NE(p, nullptr);
  patcher_wvis(p);
  t_wind *w = p->p_wind;
  ASSERT_TRUE(w && w->w_vis);
  EXPECT_EQ(wind_front(), w);
  EXPECT_EQ(w->w_left, 30);
  dispatch_all();
  ConsoleCapture cap;
  const Rect g = tbx::window_goaway_box(reinterpret_cast<WindowPeek>(win(w)));
  click(pt(g.left + 3, g.top + 3));
  EXPECT_FALSE(ispatcher(p));  // closed and freed, its closebang fired
  EXPECT_TRUE(cap.has("closed: bang")) << cap.text();
  EXPECT_EQ(wind_front(), nullptr);
  EXPECT_EQ(GetWindowList(), nullptr);
}

}  // namespace

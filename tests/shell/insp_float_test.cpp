// The Floating Inspector following the box clicked in a patcher (its caption for each case, the
// inspector document shown in its box, its window sized to it), the target freed while shown,
// and an inspector window placed beside its box on the box's monitor.
#include <string>
#include <vector>

#include "shell/monitor.h"
#include "shell/ui/number.h"
#include "shell/windows/insp_window.h"
#include "temp_folder.h"
#include "uibox_fixture.h"

namespace {

const char *kNumberInspector =
    "#N vpatcher 300 60 520 220;\n"
    "#P number 20 20 50 9 0 0 0 3;\n"
    "#P newex 20 60 120 196617 thisobject min max;\n"
    "#P newex 20 100 60 196617 print insp;\n"
    "#P connect 2 0 1 0;\n"
    "#P connect 1 0 0 0;\n"
    "#P pop;\n";

class FloatingInspector : public UiBoxTest {
 protected:
  void SetUp() override {
    UiBoxTest::SetUp();
    number_classinit();
    comment_classinit();
    bpatcher_classinit();
    folder.write("number-insp.pat", kNumberInspector);
    path_addnamed(PATH_LIST_SEARCH, folder.path().c_str(), 0, 0);
    inspector_init();
  }
  void TearDown() override {
    inspector_floatreset();
    for (t_patcher *ip : inspectors)
      if (ispatcher(ip)) freeobject(&ip->p_ob);
    inspectors.clear();
    UiBoxTest::TearDown();
  }
  // A number box at (40, 30) (box 1) and a flonum box at (40, 80) (box 0), whose class has no
  // inspector document.
  t_patcher *inspected() {
    return open("#P number 40 30 50 9 0 0 0 3;\n#P flonum 40 80 50 9 0 0 0 3;\n");
  }
  static void click_box(t_patcher *p, int index) {
    const t_box *b = patcher_boxat(p, index);
    click_at(p->p_wind, b->b_rect.left + 5, b->b_rect.top + 4);
    tb_post_mouse(mouseUp, at(p->p_wind, b->b_rect.left + 5, b->b_rect.top + 4), 0);
    settle();
  }
  static t_box *shown_box() {
    t_patcher *f = inspector_floating();
    for (t_box *b = f ? f->p_firstbox : nullptr; b; b = b->b_next)
      if (isbpatcher(b)) return b;
    return nullptr;
  }
  static t_patcher *shown_inspector() {
    t_box *b = shown_box();
    t_atom_long i = 0;
    return b ? (t_patcher *)object_subpatcher(b, &i, nullptr) : nullptr;
  }

  TempFolder folder;
  std::vector<t_patcher *> inspectors;
};

TEST_F(FloatingInspector, FollowsTheClickedBox) {
  t_patcher *p = inspected();
  ASSERT_NE(p, nullptr);
  inspector_showglobal();
  settle();
  t_patcher *f = inspector_floating();
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(f->p_wind->w_vis);
  Str255 title;
  GetWTitle((WindowPtr)f->p_wind->w_syswind, title);
  EXPECT_EQ(std::string((const char *)title + 1, title[0]), "Floating Inspector");
  EXPECT_EQ(f->p_wind->w_kind, WIND_KINDFLOATING);
  EXPECT_FALSE(f->p_wind->w_hasvscroll || f->p_wind->w_hashscroll || f->p_wind->w_growbox);
  EXPECT_EQ(inspector_floatingcaption(), "No Objects Selected");

  struct Step {
    int box;  // -1: the empty patcher
    const char *caption;
    bool shows;
  } const steps[] = {
      {1, "number Inspector", true},
      {0, "No Inspector for flonum", false},
      {-1, "No Objects Selected", false},
      {1, "number Inspector", true},
  };
  for (const Step &s : steps) {
    if (s.box < 0) {
      click_at(p->p_wind, 300, 250);
      tb_post_mouse(mouseUp, at(p->p_wind, 300, 250), 0);
      settle();
    } else {
      click_box(p, s.box);
    }
    EXPECT_EQ(inspector_floatingcaption(), s.caption);
    t_patcher *ip = shown_inspector();
    EXPECT_EQ(ip != nullptr, s.shows) << s.caption;
    if (!ip) continue;
    // The box takes the inspector's size, the window that plus the caption's 18 pixels.
    const t_wind *w = inspector_floating()->p_wind;
    EXPECT_EQ(w->w_right - w->w_left, 220);
    EXPECT_EQ(w->w_bottom - w->w_top, 160 + 18);
    const t_box *b = shown_box();
    EXPECT_EQ(b->b_rect.right - b->b_rect.left, 220);
    EXPECT_EQ(b->b_rect.bottom - b->b_rect.top, 160);
  }
  // The inspector shown edits the number box: its own number box's value reaches it.
  t_patcher *ip = shown_inspector();
  ASSERT_NE(ip, nullptr);
  send_int(box(ip, 2), 42);
  settle();
  EXPECT_EQ(number_value((t_number *)patcher_boxat(p, 1)).a_w.w_long, 42);
  dump(inspector_floating()->p_wind, "floating-inspector.png");
  // The caption is drawn: dark pixels in its row.
  int dark = 0;
  for (int v = 4; v < 14; v += 2)
    for (int h = 3; h < 100; h += 2) dark += pixel(inspector_floating()->p_wind, h, v) == 0x000000;
  EXPECT_GT(dark, 5);

  // Clicks in the Floating Inspector's own window change nothing.
  click_at(inspector_floating()->p_wind, 150, 5);
  settle();
  EXPECT_EQ(inspector_floatingcaption(), "number Inspector");
}

TEST_F(FloatingInspector, CaptionsForSelectionsAndOpenInspectors) {
  t_patcher *p = inspected();
  ASSERT_NE(p, nullptr);
  inspector_showglobal();
  settle();
  inspector_followselection(2, p, nullptr, nullptr);
  EXPECT_EQ(inspector_floatingcaption(), "Multiple Objects Selected");
  inspector_followselection(1, p, nullptr, nullptr);
  EXPECT_EQ(inspector_floatingcaption(), "No Inspector");
  // The number box's inspector open in its own window: the Floating Inspector says so.
  t_box *b = patcher_boxat(p, 1);
  t_patcher *own = inspector_open(box_object(b), p, b);
  ASSERT_NE(own, nullptr);
  inspectors.push_back(own);
  click_box(p, 1);
  EXPECT_EQ(inspector_floatingcaption(), "Inspector Already Open for number");
  EXPECT_EQ(shown_inspector(), nullptr);
}

// In an unlocked patcher the Floating Inspector follows the selection: one box shows its
// inspector, Shift-clicking a second makes it "Multiple Objects Selected", a click on no box
// empties it, and a plain click selects one box again.
TEST_F(FloatingInspector, FollowsTheSelectionOfAnUnlockedPatcher) {
  t_patcher *p = inspected();
  ASSERT_NE(p, nullptr);
  p->p_locked = 0;
  inspector_showglobal();
  settle();
  const auto shift_click = [&](int index) {
    const t_box *b = patcher_boxat(p, index);
    click_at(p->p_wind, b->b_rect.left + 5, b->b_rect.top + 4, 0x200);
    settle();
  };
  struct Step {
    int box;  // -1: the empty patcher
    bool shift;
    const char *caption;
    bool shows;
  } const steps[] = {
      {1, false, "number Inspector", true},
      {0, true, "Multiple Objects Selected", false},
      {-1, false, "No Objects Selected", false},
      {0, false, "No Inspector for flonum", false},
      {1, false, "number Inspector", true},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.caption);
    if (s.box < 0) {
      click_at(p->p_wind, 300, 250);
      settle();
    } else if (s.shift) {
      shift_click(s.box);
    } else {
      click_box(p, s.box);
    }
    EXPECT_EQ(inspector_floatingcaption(), s.caption);
    EXPECT_EQ(shown_inspector() != nullptr, s.shows);
  }
  int selected = 0;
  for (t_box *b = p->p_firstbox; b; b = b->b_next) selected += (b->b_flagsa & BOXA_SELECTED) != 0;
  EXPECT_EQ(selected, 1);
  dump(inspector_floating()->p_wind, "floating-inspector-selection.png");
}

// The followed box freed while its inspector is shown: the inspector stays in its box with no
// object, nothing touches the freed box (AddressSanitizer), and the next click is followed.
TEST_F(FloatingInspector, TheTargetFreedWhileShown) {
  t_patcher *p = inspected();
  ASSERT_NE(p, nullptr);
  inspector_showglobal();
  click_box(p, 1);
  t_patcher *ip = shown_inspector();
  ASSERT_NE(ip, nullptr);
  freeobject(box_object(patcher_boxat(p, 1)));
  settle();
  ASSERT_EQ(shown_inspector(), ip);
  ConsoleCapture cap;
  send_int(box(ip, 2), 7);
  settle();
  EXPECT_EQ(cap.text(), "");
  click_box(p, 0);  // now the flonum box
  EXPECT_EQ(inspector_floatingcaption(), "No Inspector for flonum");
  EXPECT_EQ(shown_inspector(), nullptr);
}

TEST_F(FloatingInspector, HiddenItKeepsTheTargetAndShowsItWhenOpened) {
  t_patcher *p = inspected();
  ASSERT_NE(p, nullptr);
  inspector_showglobal();
  settle();
  click_box(p, 1);
  EXPECT_EQ(inspector_floatingcaption(), "number Inspector");
  inspector_hideglobal();
  settle();
  EXPECT_EQ(inspector_floating(), nullptr);
  click_box(p, 0);
  inspector_showglobal();
  settle();
  EXPECT_EQ(inspector_floatingcaption(), "No Inspector for flonum");
}

// An inspector opens beside its box: right of it where the monitor has room, else left, a little
// below centre, always on the box's monitor.
TEST_F(FloatingInspector, AnInspectorOpensBesideItsBox) {
  struct Case {
    const char *name;
    int left, top;  // the inspected window's place
  } const cases[] = {{"room on the right", 20, 200}, {"at the right edge", -1, 200}, {"at the bottom", 20, -1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Rect screen{0, 0, 0, 0};
    monitor_rectforrect(&screen);
    const int left = c.left >= 0 ? c.left : screen.right - 160;
    const int top = c.top >= 0 ? c.top : screen.bottom - 120;
    t_patcher *p = open("#P number 40 30 50 9 0 0 0 3;\n");
    ASSERT_NE(p, nullptr);
    wind_setrect(p->p_wind, int16_t(left), int16_t(top), int16_t(left + 150), int16_t(top + 100));
    settle();
    t_box *b = patcher_boxat(p, 0);
    t_patcher *ip = inspector_open(box_object(b), p, b);
    ASSERT_NE(ip, nullptr);
    inspectors.push_back(ip);
    const Rect boxg{int16_t(p->p_wind->w_top + b->b_rect.top), int16_t(p->p_wind->w_left + b->b_rect.left),
                    int16_t(p->p_wind->w_top + b->b_rect.bottom), int16_t(p->p_wind->w_left + b->b_rect.right)};
    Rect mon = boxg;
    monitor_rectforrect(&mon);
    const t_wind *iw = ip->p_wind;
    EXPECT_EQ(iw->w_right - iw->w_left, 220);
    EXPECT_GE(iw->w_left, mon.left);
    EXPECT_LE(iw->w_right, mon.right);
    EXPECT_GE(iw->w_top - kTitleBarHeight, mon.top);
    EXPECT_LE(iw->w_bottom, mon.bottom);
    if (c.left >= 0) {
      EXPECT_GT(iw->w_left, boxg.right);
    } else {
      EXPECT_LT(iw->w_right, boxg.left);
    }
    if (c.top >= 0) {
      EXPECT_EQ((iw->w_top + iw->w_bottom) / 2, (boxg.top + boxg.bottom) / 2 + 16);
    }
    freeobject(&ip->p_ob);
    settle();
  }
}

}  // namespace

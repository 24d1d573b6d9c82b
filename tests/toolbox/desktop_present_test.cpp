// What the display is shown: only the areas that changed, composited and handed over at most
// once per display refresh, and nothing at all while nothing changes; the windows' visible
// parts after moves, reorders, hiding and showing.
#include <cstring>
#include <vector>

#include "ui_fixture.h"

namespace {

// A display that records what it is handed.
struct Shown {
  int presents = 0;
  std::vector<Rect> rects;  // of the last present
  const PixMap *desktop = nullptr;
};
Shown shown;

void record(const PixMap *desktop, const Rect *changed, int count) {
  ++shown.presents;
  shown.rects.assign(changed, changed + count);
  shown.desktop = desktop;
}

const tbx::Backend kRecording{"recording", false, nullptr, record, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr};

// The present's pace follows this clock.
uint64_t clock_ns = 1000000000;
uint64_t test_clock() { return clock_ns; }

class DesktopPresent : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    shown = Shown{};
    tbx::set_backend(&kRecording);
    tbx::set_present_clock(test_clock);
  }
  void TearDown() override {
    tbx::set_backend(nullptr);
    UiTest::TearDown();
  }

  // Answers the waiting events as the shell does, then lets a refresh pass and turns once more.
  static void settle() {
    EventRecord ev;
    while (WaitNextEvent(everyEvent, &ev, 0, nullptr))
      if (ev.what == updateEvt) {
        BeginUpdate(reinterpret_cast<WindowPtr>(ev.message));
        EndUpdate(reinterpret_cast<WindowPtr>(ev.message));
      }
    clock_ns += 20000000;
    WaitNextEvent(everyEvent, &ev, 0, nullptr);
  }
  static void turn(uint32_t sleep = 0) {
    EventRecord ev;
    WaitNextEvent(everyEvent, &ev, sleep, nullptr);
  }
  static uint32_t rgb(int h, int v) {
    const PixMap *pm = shown.desktop;
    const auto *p = reinterpret_cast<const uint8_t *>(pm->baseAddr) + size_t(v) * size_t(tbx::pixmap_stride(pm)) +
                    size_t(h) * 4;
    return uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  }
  static void paint(WindowPtr w, const Rect &r, RGBColor c) {
    MacSetPort(w);
    RGBForeColor(&c);
    PaintRect(&r);
    MacSetPort(nullptr);
  }
  static bool same(const Rect &a, const Rect &b) { return MacEqualRect(&a, &b); }
};

TEST_F(DesktopPresent, NothingIsPresentedWhileNothingChanges) {
  WindowPtr w = window(100, 100, 300, 260, "still");
  paint(w, w->portRect, RGBColor{0, 0, 0xFFFF});
  settle();
  ASSERT_GT(shown.presents, 0);
  const uint64_t composited = tbx::desktop().composited;
  shown.presents = 0;
  for (int i = 0; i < 10; ++i) {
    clock_ns += 100000000;
    turn();
  }
  // A wait of two ticks on the real clock, longer than a refresh.
  turn(2);
  EXPECT_EQ(shown.presents, 0);
  EXPECT_EQ(tbx::desktop().composited, composited);
}

TEST_F(DesktopPresent, OnlyTheChangedAreaIsCompositedAndPresented) {
  WindowPtr w = window(100, 100, 300, 260, "partly");
  settle();
  ASSERT_NE(shown.desktop, nullptr);
  EXPECT_EQ(rgb(200, 200), 0xFFFFFFu);
  // Pixels changed behind QuickDraw's back are not marked, so they must not show; the square
  // painted through QuickDraw must, and nothing else.
  PixMap *pm = tbx::port_pixmap(w);
  for (int y = 0; y < 160; ++y) {
    auto *row = reinterpret_cast<uint32_t *>(pm->baseAddr + size_t(y) * size_t(tbx::pixmap_stride(pm)));
    for (int x = 0; x < 200; ++x) row[x] = tbx::px_make(0, 0, 0xFF);
  }
  paint(w, rect(10, 10, 30, 20), RGBColor{0xFFFF, 0, 0});
  shown.presents = 0;
  const uint64_t composited = tbx::desktop().composited;
  clock_ns += 20000000;
  turn();
  ASSERT_EQ(shown.presents, 1);
  ASSERT_EQ(shown.rects.size(), 1u);
  EXPECT_TRUE(same(shown.rects[0], rect(110, 110, 130, 120)));
  EXPECT_EQ(tbx::desktop().composited - composited, 20u * 10u);
  EXPECT_EQ(rgb(115, 115), 0xFF0000u);
  EXPECT_EQ(rgb(200, 200), 0xFFFFFFu);  // composited before the scribble, not since
  EXPECT_EQ(rgb(50, 600), 0x808080u);
}

TEST_F(DesktopPresent, PresentsKeepToTheDisplayRefresh) {
  WindowPtr w = window(100, 100, 300, 260, "blinking");
  settle();
  shown.presents = 0;
  // A change every 5 ms for 200 ms: at most one present in each 1/60 s.
  for (int i = 0; i < 40; ++i) {
    HiliteWindow(w, i % 2 == 0);
    clock_ns += 5000000;
    turn();
  }
  EXPECT_GT(shown.presents, 0);
  EXPECT_LE(shown.presents, 13);
  // A highlight changes the title bar only.
  for (const Rect &r : shown.rects) {
    Rect inside;
    const Rect bar = tbx::window_titlebar(reinterpret_cast<WindowPeek>(w));
    EXPECT_TRUE(SectRect(&r, &bar, &inside) && same(inside, r));
  }
}

TEST_F(DesktopPresent, AMovedWindowLeavesItsOldPlaceAndShowsAtTheNew) {
  WindowPtr back = window(50, 60, 450, 400, "back");
  WindowPtr w = window(100, 100, 300, 260, "moving");
  paint(back, back->portRect, RGBColor{0, 0xFFFF, 0});
  paint(w, w->portRect, RGBColor{0xFFFF, 0, 0});
  settle();
  EXPECT_EQ(rgb(200, 200), 0xFF0000u);
  shown.presents = 0;
  MacMoveWindow(w, 600, 400, false);
  clock_ns += 20000000;
  turn();
  ASSERT_EQ(shown.presents, 1);
  EXPECT_EQ(rgb(200, 200), 0x00FF00u);  // the window behind shows where it was
  EXPECT_EQ(rgb(700, 480), 0xFF0000u);
  EXPECT_EQ(rgb(800, 200), 0x808080u);
  // Only the two places were presented.
  Rect all = shown.rects.front();
  for (const Rect &r : shown.rects) UnionRect(&all, &r, &all);
  EXPECT_LE(all.right, 600 + 200 + 1);
  EXPECT_GE(all.top, 100 - 1 - kTitleBarHeight);
}

// Each window's visible part as it must be: its structure within the area it may show in,
// less the structures of the visible windows in front of it.
tbx::Spans expected_visible(WindowPeek target) {
  std::vector<Rect> front;
  for (WindowPeek w = tbx::desktop().first; w; w = w->nextWindow) {
    if (w == target) {
      if (!w->visible) return tbx::Spans();
      Rect s = tbx::window_structure(w);
      const Rect limit{int16_t(w->qdLayer == kWindowLayerDocument ? kMenuBarHeight : 0), 0,
                       int16_t(tbx::desktop().height), int16_t(tbx::desktop().width)};
      if (!SectRect(&s, &limit, &s)) return tbx::Spans();
      return tbx::combine(tbx::Spans::rect(s), tbx::union_rects(front), tbx::SetOp::Diff);
    }
    if (w->visible) front.push_back(tbx::window_structure(w));
  }
  return tbx::Spans();
}

TEST_F(DesktopPresent, VisiblePartsFollowEveryChangeOfTheWindows) {
  std::vector<WindowPtr> ws;
  for (int i = 0; i < 6; ++i) ws.push_back(window(40 + 60 * i, 60 + 40 * i, 340 + 60 * i, 300 + 40 * i, "w"));
  struct Step {
    const char *what;
    void (*act)(std::vector<WindowPtr> &);
  } steps[] = {
      {"move", [](std::vector<WindowPtr> &w) { MacMoveWindow(w[2], 500, 80, false); }},
      {"select", [](std::vector<WindowPtr> &w) { SelectWindow(w[0]); }},
      {"hide", [](std::vector<WindowPtr> &w) { HideWindow(w[1]); }},
      {"size", [](std::vector<WindowPtr> &w) { SizeWindow(w[3], 600, 500, true); }},
      {"show", [](std::vector<WindowPtr> &w) { ShowWindow(w[1]); }},
      {"send behind", [](std::vector<WindowPtr> &w) { SendBehind(w[0], nullptr); }},
      {"float", [](std::vector<WindowPtr> &w) { tb_window_setlayer(w[4], kWindowLayerFloating); }},
      {"showhide", [](std::vector<WindowPtr> &w) { ShowHide(w[5], false); }},
      {"close", [](std::vector<WindowPtr> &w) {
         DisposeWindow(w[2]);
         w.erase(w.begin() + 2);
       }},
      {"zoom", [](std::vector<WindowPtr> &w) { ZoomWindow(w[0], inZoomOut, true); }},
  };
  RgnHandle vis = NewRgn();
  for (const Step &s : steps) {
    s.act(ws);
    for (WindowPtr w : ws) {
      tb_window_visregion(w, vis);
      EXPECT_TRUE(tbx::region_spans(vis) == expected_visible(reinterpret_cast<WindowPeek>(w))) << s.what;
    }
  }
  DisposeRgn(vis);
}

}  // namespace

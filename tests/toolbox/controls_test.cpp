// Scroll bars: parts, values, and tracking of arrows, pages and the thumb with injected input.
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/toolbox/host_internal.h"
#include "thread_test.h"
#include "toolbox/controls.h"
#include "ui_fixture.h"

namespace {

class Controls : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    win = window(100, 100, 300, 300, "W");
    Rect r = rect(184, 0, 200, 200);  // vertical, 200 long: arrows 0-16 and 184-200
    bar = NewControl(win, &r, nullptr, true, 0, 0, 100, scrollBarProc, 0);
    actions.clear();
  }
  // A press at a local point of the window, a path of local points, and the release.
  void press_local(Point from, std::initializer_list<Point> path) {
    auto g = [&](Point p) { return pt(p.h + 100, p.v + 100); };
    tb_post_mouse(mouseDown, g(from), 0);
    Point last = from;
    for (Point p : path) tb_post_mousemove(g(last = p));
    tb_post_mouse(mouseUp, g(last), 0);
    EventRecord ev;
    do ev = next();
    while (ev.what != mouseDown);
  }
  WindowPtr win = nullptr;
  ControlHandle bar = nullptr;
  static std::vector<std::pair<int, int>> actions;  // part, value after the call
  static void action(ControlHandle c, int16_t part) {
    if (part == inUpButton) SetControlValue(c, int16_t(GetControlValue(c) - 1));
    if (part == inDownButton) SetControlValue(c, int16_t(GetControlValue(c) + 1));
    if (part == inPageUp) SetControlValue(c, int16_t(GetControlValue(c) - 10));
    if (part == inPageDown) SetControlValue(c, int16_t(GetControlValue(c) + 10));
    actions.emplace_back(part, GetControlValue(c));
  }
};
std::vector<std::pair<int, int>> Controls::actions;

TEST_F(Controls, FindControlAnswersPartsAndInactiveBarsAreNotHit) {
  struct Case {
    int v;
    int16_t part;
  } cases[] = {{5, inUpButton}, {195, inDownButton}, {20, inThumb}, {100, inPageDown}, {0, inUpButton}};
  for (const Case &c : cases) {
    ControlHandle hit;
    EXPECT_EQ(FindControl(pt(190, c.v), win, &hit), c.part) << c.v;
    EXPECT_EQ(hit, bar);
  }
  SetControlValue(bar, 100);
  ControlHandle hit;
  EXPECT_EQ(FindControl(pt(190, 100), win, &hit), inPageUp);
  EXPECT_EQ(FindControl(pt(190, 175), win, &hit), inThumb);
  EXPECT_EQ(FindControl(pt(50, 50), win, &hit), kControlNoPart);
  EXPECT_EQ(hit, nullptr);
  HiliteControl(bar, 255);
  EXPECT_EQ(FindControl(pt(190, 5), win, &hit), kControlNoPart);
  // Values stay within the range, also when the range moves.
  HiliteControl(bar, 0);
  SetControlValue(bar, 500);
  EXPECT_EQ(GetControlValue(bar), 100);
  SetControlMaximum(bar, 40);
  EXPECT_EQ(GetControlValue(bar), 40);
}

TEST_F(Controls, ArrowsRepeatWhileHeldInsideAndAnswerZeroWhenReleasedOutside) {
  press_local(pt(190, 190), {pt(190, 191), pt(190, 192), pt(120, 192), pt(190, 193)});
  EXPECT_EQ(TrackControl(bar, pt(190, 190), action), inDownButton);
  // Once on the press, once per step inside; not while the pointer was outside.
  ASSERT_EQ(actions.size(), 4u);
  EXPECT_EQ(GetControlValue(bar), 4);
  actions.clear();
  press_local(pt(190, 5), {pt(50, 50)});
  EXPECT_EQ(TrackControl(bar, pt(190, 5), action), kControlNoPart);
  EXPECT_EQ(actions.size(), 1u);
  EXPECT_EQ(GetControlValue(bar), 3);
}

TEST_F(Controls, PagesStopWhenTheThumbReachesThePointer) {
  // Page down from near the bottom: the thumb moves under the pointer and paging stops.
  press_local(pt(190, 120), {pt(190, 120), pt(190, 120), pt(190, 120), pt(190, 120), pt(190, 120), pt(190, 120),
                             pt(190, 120), pt(190, 120), pt(190, 120), pt(190, 120)});
  int16_t part = TrackControl(bar, pt(190, 120), action);
  const int v = GetControlValue(bar);
  EXPECT_GT(v, 50);
  EXPECT_LT(v, 100);
  EXPECT_LT(actions.size(), 11u);
  EXPECT_TRUE(part == inPageDown || part == kControlNoPart);
}

TEST_F(Controls, ThumbSetsTheValueLiveAndCallsTheActionOnEachChange) {
  int timer = 0;
  tb_set_eventtimer_hook([](void *c) { ++*static_cast<int *>(c); }, &timer);
  // The track runs 16..184 with a 16-pixel thumb: 152 pixels for 0..100.
  press_local(pt(190, 20), {pt(190, 96), pt(190, 96), pt(190, 400)});
  EXPECT_EQ(TrackControl(bar, pt(190, 20), action), inThumb);
  ASSERT_EQ(actions.size(), 2u);  // no call when the value did not change
  EXPECT_EQ(actions[0].first, inThumb);
  EXPECT_EQ(actions[0].second, 50);
  EXPECT_EQ(actions[1].second, 100);
  EXPECT_EQ(GetControlValue(bar), 100);
  EXPECT_GE(timer, 3);
}

TEST_F(Controls, DisposingTheWindowDisposesItsControls) {
  Rect r = rect(0, 184, 184, 200);
  NewControl(win, &r, nullptr, true, 5, 0, 10, scrollBarProc, 7);
  DisposeWindow(win);  // the sanitizer checks that nothing is left behind
  win = nullptr;
}

// A held arrow keeps scrolling, once a tick, without any pointer input; the action releases
// the button after its fifth call. (A thread releases it too, late, so that a tracking that
// never repeats ends instead of waiting for ever.)
KEL_THREAD_TEST_F(Controls, AHeldArrowRepeatsOnTheTickWithoutInput) {
  tbx::set_backend(&kInputBackend);
  const Point down = pt(100 + 190, 100 + 190);
  tb_post_mouse(mouseDown, down, 0);
  EventRecord ev;
  do ev = next();
  while (ev.what != mouseDown);
  std::atomic<bool> done{false};
  std::thread safety([&] {
    for (int i = 0; i < 300 && !done; ++i) usleep(10000);
    if (!done) tb_post_mouse(mouseUp, down, 0);
  });
  static ControlActionProcPtr release_after_five;
  release_after_five = [](ControlHandle c, int16_t part) {
    action(c, part);
    if (actions.size() == 5) tb_post_mouse(mouseUp, Point{int16_t(100 + 190), int16_t(100 + 190)}, 0);
  };
  EXPECT_EQ(TrackControl(bar, pt(190, 190), release_after_five), inDownButton);
  done = true;
  safety.join();
  EXPECT_GE(actions.size(), 5u);
  EXPECT_EQ(GetControlValue(bar), int(actions.size()));
  tbx::set_backend(nullptr);
}

// Patch code that runs during the tracking (here through the event timer) may dispose of the
// window with its scroll bar: the tracking ends and reads nothing of either.
TEST_F(Controls, TrackingEndsWhenPatchCodeDisposesTheWindow) {
  for (const Point start : {pt(190, 190), pt(190, 20)}) {  // an arrow, the thumb
    SetUp();
    static WindowPtr doomed;
    static int visits;
    doomed = win, visits = 0;
    press_local(start, {pt(190, 100), pt(190, 120), pt(190, 140), pt(190, 160)});
    tb_set_eventtimer_hook(
        [](void *) {
          if (++visits == 2 && doomed) DisposeWindow(doomed), doomed = nullptr;
        },
        nullptr);
    EXPECT_EQ(TrackControl(bar, start, action), kControlNoPart);
    EXPECT_EQ(doomed, nullptr);
    tb_set_eventtimer_hook(nullptr, nullptr);
    win = nullptr;
  }
}

}  // namespace

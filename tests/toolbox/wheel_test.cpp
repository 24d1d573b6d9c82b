// The mouse wheel: the window under the pointer scrolls through its vertical scroll bar.
#include <vector>

#include "toolbox/controls.h"
#include "ui_fixture.h"

namespace {

// Turns the wheel over a window that has a vertical and a horizontal scroll bar and looks at which
// control actions run. Both bars share one action, record, which appends the bar, the part and the
// current port to calls; the tests read that list after each tb_scroll_wheel. The action is a
// plain function without access to the fixture object, so calls and closing are static and SetUp
// has to clear them for each test.
class Wheel : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    win = window(100, 100, 300, 300, "W");
    Rect v = rect(184, 0, 200, 185);  // vertical
    Rect h = rect(0, 184, 185, 200);  // horizontal
    hbar = NewControl(win, &h, nullptr, true, 0, 0, 100, scrollBarProc, 0);
    // Starting at 50 in a range of 0 to 100 leaves room to scroll both ways.
    vbar = NewControl(win, &v, nullptr, true, 50, 0, 100, scrollBarProc, 0);
    SetControlAction(hbar, record);
    SetControlAction(vbar, record);
    calls.clear();
    closing = nullptr;
  }
  WindowPtr win = nullptr;
  ControlHandle vbar = nullptr, hbar = nullptr;
  struct Call {
    ControlHandle bar;
    int part;
    GrafPtr port;
  };
  static std::vector<Call> calls;
  static WindowPtr closing;  // an action that closes this window on its first call
  static void record(ControlHandle c, int16_t part) {
    GrafPtr port;
    GetPort(&port);
    calls.push_back(Call{c, part, port});
    if (closing) {
      DisposeWindow(closing);
      // Cleared so that a further call would not dispose of the window a second time.
      closing = nullptr;
    }
  }
  std::vector<int> parts_of(ControlHandle bar) const {
    std::vector<int> out;
    for (const Call &c : calls) {
      EXPECT_EQ(c.bar, bar);
      out.push_back(c.part);
    }
    return out;
  }
};
std::vector<Wheel::Call> Wheel::calls;
WindowPtr Wheel::closing = nullptr;

TEST_F(Wheel, EachNotchScrollsThreeLinesInTheWindowUnderThePointer) {
  struct Case {
    int16_t notches;
    std::vector<int> parts;
  } cases[] = {
      {-1, {inDownButton, inDownButton, inDownButton}},
      {1, {inUpButton, inUpButton, inUpButton}},
      {-2, std::vector<int>(6, inDownButton)},
      {0, {}},
  };
  // With no current port beforehand, the port that record sees must have been set by the scroll
  // itself.
  MacSetPort(nullptr);
  for (const Case &c : cases) {
    calls.clear();
    tb_scroll_wheel(pt(150, 150), c.notches);
    EXPECT_EQ(parts_of(vbar), c.parts) << c.notches;
    for (const Call &call : calls) EXPECT_EQ(call.port, win);  // the action draws in its window
    GrafPtr port;
    GetPort(&port);
    EXPECT_EQ(port, nullptr);  // and the caller's port comes back
  }
}

TEST_F(Wheel, NothingScrollsWithoutAnActiveVerticalBarUnderThePointer) {
  tb_scroll_wheel(pt(50, 50), -1);  // the desktop
  tb_scroll_wheel(pt(150, 10), -1);  // the menu bar
  EXPECT_TRUE(calls.empty());
  HiliteControl(vbar, 255);  // inactive
  tb_scroll_wheel(pt(150, 150), -1);
  EXPECT_TRUE(calls.empty());
  HiliteControl(vbar, 0);
  HideControl(vbar);
  tb_scroll_wheel(pt(150, 150), -1);
  EXPECT_TRUE(calls.empty());  // the horizontal bar is no target
  ShowControl(vbar);
  SetControlAction(vbar, nullptr);
  tb_scroll_wheel(pt(150, 150), -1);
  EXPECT_TRUE(calls.empty());
}

TEST_F(Wheel, AWindowClosedByTheScrollEndsTheScroll) {
  closing = win;
  MacSetPort(win);
  tb_scroll_wheel(pt(150, 150), -1);
  // One notch normally makes three calls; here the first closes the window and the other two must
  // not follow.
  EXPECT_EQ(calls.size(), 1u);
  GrafPtr port;
  GetPort(&port);
  // The port current before the scroll was the closed window, so it must not be put back.
  EXPECT_NE(port, win);
}

}  // namespace

// Mouse drags: the function gets the pointer while the button is down and a last call when the
// drag ends; the window under the pointer captures the mouse, and the capture goes when the
// drag ends by the button's release, by Escape or by the window going away.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/windows/wind_drag.h"
#include "wind_fixture.h"

namespace {

// The drag function is a plain function with no access to the fixture, so it reaches the running
// test's list through this pointer, which is set only between SetUp and TearDown.
std::vector<std::string> *calls = nullptr;

// The object is just a label telling drags apart; a call reads like "d 25 35 1", with the point
// and then 1 while the button is down or 0 for the last call.
void note_drag(void *object, Point p, int16_t down) {
  calls->push_back(std::string(static_cast<const char *>(object)) + " " + point_text(p) + " " + std::to_string(down));
}

class WindDrag : public WindTest {
 protected:
  void SetUp() override {
    WindTest::SetUp();
    wind_drag_reset();
    calls = &seen;
    w = make(100, 100, 300, 250, WIND_PATCHERFLAGS | WIND_SHOW, "drag");
    MacSetPort(win(w));
  }
  void TearDown() override {
    // The drag is reset while the list and the window still exist, since note_drag writes through
    // the pointer cleared next.
    wind_drag_reset();
    calls = nullptr;
    WindTest::TearDown();
  }
  // Presses the button at a place in the window and starts a drag there.
  void begin(int h, int v) {
    // The press is dispatched first, so that the button is down when the drag starts. Events take
    // global points, through at(), while the drag's start point is local to the window, whose port
    // is made current again after the dispatch.
    tb_post_mouse(mouseDown, at(w, h, v), 0);
    dispatch_all();
    MacSetPort(win(w));
    wind_drag(note_drag, (void *)"d", pt(h, v));
    ASSERT_TRUE(wind_drag_running());
    EXPECT_EQ(wind_drag_captured(), w);
  }
  // Takes one step by hand, so a move gives at most one call and the tests can list the calls
  // exactly.
  void move(int h, int v) {
    tb_post_mousemove(at(w, h, v));
    wind_drag_step();
  }
  // The end of a drag also clears the mode word, so a mode set for one drag does not carry over to
  // the next.
  void expect_ended() {
    EXPECT_FALSE(wind_drag_running());
    EXPECT_EQ(wind_drag_captured(), nullptr);
    EXPECT_EQ(wind_drag_getmode(), 0);
  }
  // Empties the list as it hands it over, so each check sees only the calls since the last one.
  std::vector<std::string> take() {
    std::vector<std::string> t;
    t.swap(seen);
    return t;
  }
  t_wind *w = nullptr;
  std::vector<std::string> seen;
};

TEST_F(WindDrag, EndsWithTheButtonsRelease) {
  begin(20, 30);
  move(25, 35);
  EXPECT_EQ(take(), (std::vector<std::string>{"d 25 35 1"}));
  // The last call carries the place of the release, not the last place moved to.
  tb_post_mouse(mouseUp, at(w, 40, 45), 0);
  dispatch_all();
  EXPECT_EQ(take(), (std::vector<std::string>{"d 40 45 0"}));
  expect_ended();
  move(50, 50);
  EXPECT_TRUE(take().empty());
}

TEST_F(WindDrag, EndsWithEscape) {
  begin(20, 30);
  move(25, 35);
  take();
  tb_post_key(keyDown, 27, 0x35, 0);
  // Escape has no place of its own, so the last call repeats the last point, with the button still
  // physically down.
  wind_drag_step();
  EXPECT_EQ(take(), (std::vector<std::string>{"d 25 35 0"}));
  expect_ended();
  tb_post_key(keyUp, 27, 0x35, 0);
  dispatch_all();
  // The release that follows belongs to no drag.
  tb_post_mouse(mouseUp, at(w, 40, 45), 0);
  dispatch_all();
  EXPECT_TRUE(take().empty());
}

TEST_F(WindDrag, EndsWhenTheWindowGoes) {
  begin(20, 30);
  move(25, 35);
  take();
  // The last call comes from within the hiding itself: no step or dispatch runs before the check.
  wind_invis(w);
  EXPECT_EQ(take(), (std::vector<std::string>{"d 25 35 0"}));
  expect_ended();
  tb_post_mouse(mouseUp, at(w, 40, 45), 0);
  dispatch_all();
  EXPECT_TRUE(take().empty());
}

TEST_F(WindDrag, AStillPointerCallsOnlyWithTheModeWordSet) {
  begin(20, 30);
  wind_drag_step();
  wind_drag_step();
  EXPECT_TRUE(take().empty());
  // Without the word a step at an unchanged point makes no call; with it, each step calls again
  // with the same point.
  wind_noworrymove(1);
  wind_drag_step();
  wind_drag_step();
  EXPECT_EQ(take(), (std::vector<std::string>{"d 20 30 1", "d 20 30 1"}));
  tb_post_mouse(mouseUp, at(w, 20, 30), 0);
  dispatch_all();
  EXPECT_EQ(take(), (std::vector<std::string>{"d 20 30 0"}));
  expect_ended();
}

TEST_F(WindDrag, SlopIgnoresSmallMovesUntilLeftOnce) {
  // The slop is set before the drag starts and measured from its start: 22 31 and 18 28 are at
  // most 2 away and ignored, 30 30 is 10 away and ends the slop for good.
  wind_drag_setslop(3, Point{});
  begin(20, 30);
  move(22, 31);
  move(18, 28);
  EXPECT_TRUE(take().empty());
  move(30, 30);
  move(21, 30);  // back inside: the slop is gone
  EXPECT_EQ(take(), (std::vector<std::string>{"d 30 30 1", "d 21 30 1"}));
  tb_post_mouse(mouseUp, at(w, 21, 30), 0);
  dispatch_all();
  expect_ended();
}

TEST_F(WindDrag, ReleaseInsideTheSlopGivesTheStartPoint) {
  wind_drag_setslop(3, Point{});
  begin(20, 30);
  // The release is 1 away each way, inside the slop of 3, so the last call gives 20 30 and not 21
  // 31.
  tb_post_mouse(mouseUp, at(w, 21, 31), 0);
  dispatch_all();
  EXPECT_EQ(take(), (std::vector<std::string>{"d 20 30 0"}));
  expect_ended();
}

TEST_F(WindDrag, ADifferentDragEndsTheOneRunning) {
  begin(20, 30);
  move(25, 35);
  take();
  // The old drag gets its last call, at its own last point, before this returns. The new function
  // notes nothing, so the list holds only the old drag's line.
  wind_drag([](void *, Point, int16_t) {}, nullptr, pt(1, 1));
  EXPECT_EQ(take(), (std::vector<std::string>{"d 25 35 0"}));
  EXPECT_TRUE(wind_drag_running());
  tb_post_mouse(mouseUp, at(w, 40, 45), 0);
  dispatch_all();
  expect_ended();
}

TEST_F(WindDrag, ModalLoopRunsWhileTheButtonIsDown) {
  tb_post_mouse(mouseDown, at(w, 20, 30), 0);
  dispatch_all();
  // The release is queued before the drag begins, because in this mode wind_drag returns only when
  // the drag is over and no later line could post it.
  tb_post_mouse(mouseUp, at(w, 40, 45), 0);
  static int loops = 0;
  loops = 0;
  plug_setloopfun([] { loops++; });
  wind_drag_setmode(0x1000);
  MacSetPort(win(w));
  wind_drag(note_drag, (void *)"m", pt(20, 30));
  const std::vector<std::string> got = take();
  ASSERT_FALSE(got.empty());
  // Only the last call is checked; how many come before the release is left open.
  EXPECT_EQ(got.back(), "m 40 45 0");
  expect_ended();
}

}  // namespace

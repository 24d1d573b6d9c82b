// Full screen and the frame: the first patcher window in full screen gives the frame its
// full-screen style over the monitor nearest the window's top-left corner; the frame keeps it
// while any window is in full screen and gets its own style back after the last one leaves.
#include <string>
#include <vector>

#include "display/display.h"
#include "patcher/patcher_internal.h"
#include "wind_fixture.h"

namespace {

class PatcherFullScreen : public ShownPatcherTest {
 protected:
  void SetUp() override {
    ShownPatcherTest::SetUp();
    message_classinit();
  }
  void TearDown() override {
    ShownPatcherTest::TearDown();
    display_setmonitors(nullptr, -1);
    display_setframefull(0, nullptr);
  }
  static void fullscreen(t_patcher *p, int on) {
    t_atom a;
    atom_setlong(&a, on);
    typedmess((t_object *)p, gensym("fullscreen"), 1, &a);
    settle();
  }
};

const char *kDocument =
    "#N vpatcher 40 40 340 240;\n"
    "#P message 20 20 80 196617 hello;\n"
    "#P pop;\n";

bool same(const DisplayRect &a, const DisplayRect &b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(PatcherFullScreen, TheFrameTakesItsFullScreenStyleUntilTheLastWindowLeaves) {
  Rect desk;
  tb_desktop_getrect(&desk);
  // Two monitors side by side; the windows' corners lie on the first.
  const DisplayRect monitors[2] = {{0, 0, desk.right / 2, desk.bottom}, {desk.right / 2, 0, desk.right, desk.bottom}};
  display_setmonitors(monitors, 2);
  t_patcher *a = open(kDocument), *b = open(kDocument);
  ASSERT_TRUE(a && b);
  DisplayRect covered{};
  EXPECT_EQ(display_framefull(&covered), 0);

  fullscreen(a, 1);
  ASSERT_EQ(display_framefull(&covered), 1);
  EXPECT_TRUE(same(covered, monitors[0]));
  fullscreen(b, 1);
  fullscreen(a, 0);
  EXPECT_EQ(display_framefull(nullptr), 1) << "b is still in full screen";
  fullscreen(b, 0);
  EXPECT_EQ(display_framefull(nullptr), 0);

  // Freeing the window in full screen gives the frame its style back as well.
  fullscreen(b, 1);
  EXPECT_EQ(display_framefull(nullptr), 1);
  patchers.pop_back();
  freeobject((t_object *)b);
  EXPECT_EQ(display_framefull(nullptr), 0);
}

}  // namespace

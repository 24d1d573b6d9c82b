// Cursors, the hide level, pointer warps and held keys.
#include "toolbox/cursors.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"
#include "ui_fixture.h"

namespace {

// Checks the cursor and input state by swapping in a display backend whose callbacks write what
// they receive to file-level variables. A null cursor passed to the callback means hidden, so the
// tests read visibility from that pointer. The teardown detaches the backend even when a failed
// ASSERT leaves a test early.
class Cursors : public UiTest {
 protected:
  void TearDown() override {
    tbx::set_backend(nullptr);
    UiTest::TearDown();
  }
};

const Cursor *shown = nullptr;
int shows = 0;
Point warped{0, 0};
void record_cursor(const Cursor *c) {
  shown = c;
  ++shows;
}
void record_warp(Point p) { warped = p; }

TEST_F(Cursors, HideLevelCountsAndTheDisplayFollows) {
  static const tbx::Backend fake{"fake", false, nullptr, nullptr, nullptr, nullptr, record_cursor, record_warp,
                                 nullptr, nullptr, nullptr};
  tbx::set_backend(&fake);
  InitCursor();
  ASSERT_NE(shown, nullptr);
  HideCursor();
  HideCursor();
  EXPECT_EQ(shown, nullptr);
  MacShowCursor();
  EXPECT_EQ(shown, nullptr);  // hidden twice: shown after the second show only
  MacShowCursor();
  EXPECT_NE(shown, nullptr);
  MacShowCursor();  // an extra show does not store up
  HideCursor();
  int16_t level;
  // Two hides and two shows return the level to 0 and the third show leaves it there, so one hide
  // gives -1.
  tb_cursor_get(nullptr, &level);
  EXPECT_EQ(level, -1);
  EXPECT_EQ(shown, nullptr);

  tbx::set_backend(nullptr);
  AppResources resources;
  ASSERT_NE(resources.ref, 0);
  CursHandle ibeam = GetCursor(iBeamCursor);
  ASSERT_NE(ibeam, nullptr);
  EXPECT_EQ((*ibeam)->hotSpot.v, 8);
  EXPECT_EQ((*ibeam)->hotSpot.h, 6);
  // The leftmost pixel is the high bit: 0x0200 is bit 9, column 15 - 9 = 6, the hot spot's column.
  EXPECT_EQ((*ibeam)->data[2], 0x0200);  // "......#........."
  SetCursor(*ibeam);
  Cursor now;
  tb_cursor_get(&now, nullptr);
  EXPECT_EQ(now.data[0], (*ibeam)->data[0]);
  EXPECT_EQ(GetCursor(31000), nullptr);
  DisposeHandle(reinterpret_cast<Handle>(ibeam));
}

TEST_F(Cursors, WarpMovesThePointerAndKeysAreTracked) {
  static const tbx::Backend fake{"fake", false, nullptr, nullptr, nullptr, nullptr, record_cursor, record_warp,
                                 nullptr, nullptr, nullptr};
  tbx::set_backend(&fake);
  WindowPtr w = window(100, 100, 300, 300, "W");
  tb_warp_pointer(pt(150, 170));
  EXPECT_EQ(warped.h, 150);
  EXPECT_EQ(warped.v, 170);
  MacSetPort(w);
  Point local;
  // GetMouse answers in the current port's coordinates, hence the port set first: 150 - 100 = 50,
  // 170 - 100 = 70.
  GetMouse(&local);
  EXPECT_EQ(local.h, 50);
  EXPECT_EQ(local.v, 70);
  MacSetPort(nullptr);
  tb_post_key(keyDown, '.', 0x37, cmdKey);
  // No event is fetched in between: posting alone updates the key's state.
  EXPECT_TRUE(tb_key_isdown(0x37));
  tb_post_key(keyUp, '.', 0x37, cmdKey);
  EXPECT_FALSE(tb_key_isdown(0x37));
}

}  // namespace

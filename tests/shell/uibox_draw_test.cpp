// The drawing of the toggle, slider, button and preset boxes in a shown patcher window, checked
// at pixels of the window's port (kept as PNG files to look at) in their normal, selected and
// flashing or pressed states.
#include <gtest/gtest.h>

#include "objects/objects_internal.h"
#include "uibox_fixture.h"

namespace {

// From the head: 0 preset at 140 20, 1 button at 100 20 (colour 3), 2 slider at 60 20, 3 toggle at 20 20.
const char *kBoxes =
    "#P toggle 20 20 15 0;\n"
    "#P slider 60 20 15 128 0 1;\n"
    "#P button 100 20 15 3;\n"
    "#P preset 140 20 47 27;\n";

class Drawing : public UiBoxTest {
 protected:
  void SetUp() override {
    UiBoxTest::SetUp();
    p = open(kBoxes);
    ASSERT_NE(p, nullptr);
    w = p->p_wind;
  }
  // Selected in an unlocked patcher (a locked one shows no selection).
  void select(int index, bool on) {
    p->p_locked = 0;
    t_box *b = patcher_boxat(p, index);
    if (on)
      b->b_flagsa |= BOXA_SELECTED;
    else
      b->b_flagsa &= (uint16_t)~BOXA_SELECTED;
    box_erase(b);
    settle();
  }
  uint32_t box_color(int16_t index) {
    RGBColor c;
    box_getcolor(nullptr, index, &c);
    return uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | (c.blue >> 8);
  }
  t_patcher *p = nullptr;
  t_wind *w = nullptr;
};

TEST_F(Drawing, Toggle) {
  dump(w, "toggle_off.png");
  EXPECT_EQ(pixel(w, 20, 20), palette(1));    // the frame
  EXPECT_EQ(pixel(w, 21, 21), palette(21));   // the inside
  EXPECT_EQ(pixel(w, 27, 27), palette(21));   // no X
  send_int(box(p, 3), 1);
  settle();
  dump(w, "toggle_on.png");
  EXPECT_EQ(pixel(w, 27, 27), palette(1));    // the X's crossing
  EXPECT_EQ(pixel(w, 23, 23), palette(1));    // its corners
  EXPECT_EQ(pixel(w, 31, 31), palette(1));
  EXPECT_EQ(pixel(w, 23, 30), palette(0));    // the light edge of the rising diagonal
  EXPECT_EQ(pixel(w, 25, 31), palette(26));   // its dark edge
  EXPECT_EQ(pixel(w, 21, 21), palette(21));
  // Selected in an unlocked patcher: the frame doubles.
  select(3, true);
  dump(w, "toggle_selected.png");
  EXPECT_EQ(pixel(w, 21, 21), palette(1));
  EXPECT_EQ(pixel(w, 27, 27), palette(1));
  select(3, false);
  EXPECT_EQ(pixel(w, 21, 21), palette(21));
  // 65535 is -1: still on.
  send_int(box(p, 3), 0);
  settle();
  EXPECT_EQ(pixel(w, 27, 27), palette(21));
  send_int(box(p, 3), 65535);
  settle();
  EXPECT_EQ(pixel(w, 27, 27), palette(1));
}

TEST_F(Drawing, SliderKnob) {
  // Position 0: the knob's two rows at top + size + 2, from left + 2 to right - 3.
  EXPECT_EQ(pixel(w, 60, 20), palette(1));
  EXPECT_EQ(pixel(w, 62, 150), palette(1));
  EXPECT_EQ(pixel(w, 72, 151), palette(1));
  EXPECT_EQ(pixel(w, 61, 150), palette(0));
  EXPECT_EQ(pixel(w, 67, 149), palette(0));
  EXPECT_EQ(pixel(w, 67, 152), palette(0));
  // 500 draws at the top (127), the old knob erased.
  send_int(box(p, 2), 500);
  settle();
  dump(w, "slider_top.png");
  EXPECT_EQ(pixel(w, 67, 23), palette(1));
  EXPECT_EQ(pixel(w, 67, 24), palette(1));
  EXPECT_EQ(pixel(w, 67, 150), palette(0));
  send_int(box(p, 2), 64);
  settle();
  EXPECT_EQ(pixel(w, 67, 23), palette(0));
  EXPECT_EQ(pixel(w, 67, 86), palette(1));
  select(2, true);
  dump(w, "slider_selected.png");
  EXPECT_EQ(pixel(w, 61, 40), palette(1));
  EXPECT_EQ(pixel(w, 67, 86), palette(1));
}

TEST_F(Drawing, ButtonAndItsFlash) {
  // Width 15: a 10-pixel disc, 3 pixels in; drawn at the second offset in box colour 3.
  dump(w, "button.png");
  EXPECT_EQ(pixel(w, 100, 20), palette(1));
  EXPECT_EQ(pixel(w, 101, 21), palette(21));
  EXPECT_EQ(pixel(w, 108, 28), box_color(3));
  EXPECT_EQ(pixel(w, 102, 27), palette(27));  // the shadow's left edge
  EXPECT_EQ(pixel(w, 113, 28), palette(0));   // the light disc's right edge
  typedmess(box(p, 1), gensym("bang"), 0, nullptr);
  settle();
  dump(w, "button_flash.png");
  EXPECT_EQ(button_lit(box(p, 1)), 1);
  EXPECT_EQ(pixel(w, 108, 28), palette(32));
  EXPECT_EQ(pixel(w, 102, 27), palette(27));
  select(1, true);
  dump(w, "button_selected.png");
  EXPECT_EQ(pixel(w, 101, 21), palette(1));
  EXPECT_EQ(pixel(w, 108, 28), palette(32));
}

TEST_F(Drawing, PresetCells) {
  // The cell of slot k: left + 10 c + 3, top + 10 r + 4, 11 pixels; the image 9 x 9 inside.
  auto cell = [&](int k) {
    const int c = (k - 1) % 4, r = (k - 1) / 4;
    std::vector<uint32_t> px;
    for (int v = 0; v < 9; v++)
      for (int h = 0; h < 9; h++) px.push_back(pixel(w, 140 + 10 * c + 4 + h, 20 + 10 * r + 5 + v));
    return px;
  };
  dump(w, "preset_empty.png");
  EXPECT_EQ(pixel(w, 141, 21), palette(21));
  EXPECT_EQ(pixel(w, 140, 20), palette(1));
  const auto empty = cell(5);
  for (int k = 1; k <= 8; k++) EXPECT_EQ(cell(k), empty) << k;
  send(box(p, 0), "store", 5);
  settle();
  const auto current = cell(5);
  EXPECT_NE(current, empty);
  send(box(p, 0), "store", 2);
  settle();
  dump(w, "preset_stored.png");
  const auto stored = cell(5);
  EXPECT_NE(stored, empty);
  EXPECT_NE(stored, current);
  EXPECT_EQ(cell(2), current);
  EXPECT_EQ(cell(1), empty);
  // Held down, a stored cell shows pressed; at the release it is the current one.
  tb_post_mouse(mouseDown, at(w, 145, 38), 0);
  dispatch_all();
  dump(w, "preset_pressed.png");
  const auto pressed = cell(5);
  EXPECT_NE(pressed, empty);
  EXPECT_NE(pressed, stored);
  EXPECT_NE(pressed, current);
  EXPECT_EQ(cell(2), stored);
  tb_post_mouse(mouseUp, at(w, 145, 38), 0);
  settle();
  EXPECT_EQ(cell(5), current);
  // Slot 9 does not fit: storing it shows nowhere.
  send(box(p, 0), "store", 9);
  settle();
  EXPECT_EQ(cell(5), stored);
  for (int k : {1, 2, 3, 4, 6, 7, 8}) EXPECT_EQ(cell(k), k == 2 ? stored : empty) << k;
  // Selected in an unlocked patcher: the frame doubles.
  select(0, true);
  dump(w, "preset_selected.png");
  EXPECT_EQ(pixel(w, 141, 21), palette(1));
}

}  // namespace

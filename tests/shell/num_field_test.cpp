// Number fields: the drag steps by range, the change calls and redraws they make, the value
// limits, the hilite, and the field that frees itself at the end of a drag.
#include <string>
#include <vector>

#include "kel/kel_num.h"
#include "shell/windows/wind_drag.h"
#include "wind_fixture.h"

namespace {

std::vector<int32_t> changes;
int draws = 0;

void note_change(void *, t_num *, int32_t value) { changes.push_back(value); }
void count_draw(t_num *, int32_t value, char *text, int32_t size) {
  draws++;
  std::snprintf(text, size_t(size), "v%d", (int)value);
}

class NumField : public WindTest {
 protected:
  void SetUp() override {
    WindTest::SetUp();
    wind_drag_reset();
    changes.clear();
    draws = 0;
    w = make(100, 100, 300, 250, WIND_PATCHERFLAGS | WIND_SHOW, "field");
    MacSetPort(win(w));
  }
  void TearDown() override {
    wind_drag_reset();
    WindTest::TearDown();
  }
  t_num *field(int32_t min, int32_t max, int32_t value, int32_t flags = 0) {
    return num_new(20, 20, 36, 80, count_draw, nullptr, flags, min, max, value, 3, 9);
  }
  // Presses on the field and moves by the vertical steps; released when release is set.
  void drag(t_num *x, std::initializer_list<int> steps, bool release = true) {
    int v = 28;
    tb_post_mouse(mouseDown, at(w, 40, v), 0);
    dispatch_all();
    MacSetPort(win(w));
    num_track(x, pt(40, v), note_change, nullptr);
    for (int dv : steps) {
      v += dv;
      tb_post_mousemove(at(w, 40, v));
      wind_drag_step();
    }
    if (release) {
      tb_post_mouse(mouseUp, at(w, 40, v), 0);
      dispatch_all();
    }
  }
  t_wind *w = nullptr;
};

TEST_F(NumField, StepsFollowTheRange) {
  struct Case {
    int32_t min, max, start;
    std::initializer_list<int> steps;
    std::vector<int32_t> seen;  // the change calls, the release's last
  } cases[] = {
      {2, 60000, 100, {-1, -1, -3, 2}, {101, 102, 105, 103, 103}},
      // Small ranges: four pixels up make one, every pixel down takes one.
      {0, 35, 10, {-1, -1, -1, -1}, {11, 11}},
      {0, 35, 10, {1, 1}, {9, 8, 8}},
      // At the maximum: told the same value each step.
      {0, 100, 100, {-1, -1}, {100, 100, 100}},
  };
  for (const Case &c : cases) {
    changes.clear();
    t_num *x = field(c.min, c.max, c.start);
    drag(x, c.steps);
    EXPECT_EQ(changes, c.seen) << c.min << " " << c.max;
    EXPECT_FALSE(wind_drag_running());
    freeobject(x);
  }
}

TEST_F(NumField, AtTheMaximumNoRedraw) {
  t_num *x = field(0, 100, 100);
  draws = 0;
  drag(x, {-1, -1}, false);
  EXPECT_EQ(draws, 0);
  tb_post_mouse(mouseUp, at(w, 40, 26), 0);
  dispatch_all();
  EXPECT_EQ(draws, 1);  // the release draws
  freeobject(x);
}

TEST_F(NumField, AtEndTellsOnlyTheRelease) {
  t_num *x = field(0, 1000, 5, NUM_ATEND);
  drag(x, {-2, -2, -2});
  EXPECT_EQ(changes, std::vector<int32_t>{11});
  freeobject(x);
}

TEST_F(NumField, SetValueLimitsAndRedrawsOnChange) {
  t_num *x = field(0, 60000, 5);
  draws = 0;
  num_setvalue(x, 70000, 1);
  EXPECT_EQ(x->n_value, 60000);
  EXPECT_EQ(draws, 1);
  num_setvalue(x, 70000, 1);
  EXPECT_EQ(draws, 1);
  num_setvalue(x, -5, 0);
  EXPECT_EQ(x->n_value, 0);
  EXPECT_EQ(draws, 1);
  // Extreme 32-bit bounds: no overflow in the range or the sum.
  t_num *wide = field(INT32_MIN, INT32_MAX, INT32_MAX);
  drag(wide, {-3});
  EXPECT_EQ(wide->n_value, INT32_MAX);
  freeobject(wide);
  freeobject(x);
}

TEST_F(NumField, HiliteInvertsOnlyForZeroAndOne) {
  t_num *x = field(0, 10, 1);
  num_draw(x);
  auto inside = [&] {
    const PixMap *pm = tb_desktop_composite();
    const Point g = at(w, 22, 22);
    PixMap *m = const_cast<PixMap *>(pm);
    const auto *px = reinterpret_cast<const uint8_t *>(pm->baseAddr) + size_t(g.v) * size_t(GetPixRowBytes(&m)) + size_t(g.h) * 4;
    return uint32_t(px[1]) << 16 | uint32_t(px[2]) << 8 | px[3];
  };
  const uint32_t plain = inside();
  num_hilite(x, 2);
  EXPECT_EQ(x->n_hilite, 2);
  EXPECT_EQ(inside(), plain);
  num_hilite(x, 1);
  EXPECT_NE(inside(), plain);
  EXPECT_TRUE(num_test(x, pt(30, 30)));
  EXPECT_FALSE(num_test(x, pt(90, 30)));
  freeobject(x);
}

TEST_F(NumField, FreesItselfAfterTheDragWhenAsked) {
  t_num *x = field(0, 100, 5, NUM_FREE);
  drag(x, {-1});
  EXPECT_FALSE(object_isvalid(x));
}

}  // namespace

// Cord drawers by outlet type: a new cord takes the drawer of its outlet's type (signal first,
// then the registered types), and the signal and matrix drawers draw their lines.
#include <gtest/gtest.h>

#include "../toolbox/canvas.h"
#include "patcher_support.h"

namespace {

class CordDrawer : public ProbePatcherTest {
 protected:
  // A cord from a probe whose outlet is declared of the type (null: untyped).
  t_patchline *cord_of_type(t_symbol *type) {
    t_box *src = probe("src", 10, 10), *dst = probe("dst", 10, 100);
    t_outlet *o = ((t_object *)box_object(src))->o_outlet;
    EXPECT_NE(o, nullptr);
    if (o) o->o_type = type;
    EXPECT_NE(patcher_connectobj(p, src, 0, dst, 0, 0, 0), nullptr);
    return p->p_lastline;
  }
};

void drawer_a(t_object *, t_patchline *) {}
void drawer_b(t_object *, t_patchline *) {}

TEST_F(CordDrawer, ANewCordTakesTheDrawerOfItsOutletsType) {
  t_symbol *mine = gensym("tcordtype"), *other = gensym("tcordother");
  patchline_setdrawer(mine, drawer_a);
  patchline_setdrawer(other, drawer_b);
  struct Case {
    t_symbol *type;
    t_patchline_drawer want;
  } cases[] = {{nullptr, nullptr}, {gensym("float"), nullptr}, {mine, drawer_a}, {other, drawer_b},
               {gensym("signal"), patcher_drawline}};
  for (const Case &c : cases) {
    t_patchline *l = cord_of_type(c.type);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ((t_patchline_drawer)l->l_drawer, c.want) << (c.type ? c.type->s_name : "untyped");
    EXPECT_EQ((l->l_state & PATCHLINE_CUSTOMDRAW) != 0, c.want != nullptr);
  }
  // Registering a type again replaces its drawer; cords made before keep theirs.
  t_patchline *before = cord_of_type(mine);
  patchline_setdrawer(mine, drawer_b);
  EXPECT_EQ((t_patchline_drawer)before->l_drawer, drawer_a);
  EXPECT_EQ((t_patchline_drawer)cord_of_type(mine)->l_drawer, drawer_b);
  // A signal outlet draws as a signal whatever is registered.
  patchline_setdrawer(gensym("signal"), drawer_a);
  EXPECT_EQ((t_patchline_drawer)cord_of_type(gensym("signal"))->l_drawer, patcher_drawline);
}

// A straight cord from (10, 20) to (60, 20).
struct Straight {
  t_patchline l{};
  int16_t x[2] = {10, 60}, y[2] = {20, 20};
  explicit Straight(uint8_t color) {
    l.l_last = 1;
    l.l_x = x;
    l.l_y = y;
    l.l_color = color;
  }
};

TEST(CordDrawerLines, TheMatrixCordIsAThickDarkLineWithAThinColouredOne) {
  Canvas c(80, 40);
  Straight s(0);
  patchline_drawmatrix(nullptr, &s.l);
  EXPECT_EQ(c.rgb(30, 20), 0x00FF00u) << c.art();  // the thin line, green by default
  EXPECT_EQ(c.rgb(30, 21), 0x000000u);              // the 2-pixel pen below it, in the pen's colour
  EXPECT_EQ(c.rgb(30, 22), 0xFFFFFFu);
  EXPECT_TRUE(s.l.l_state & PATCHLINE_DRAWN);
  // The pen and colours are as they were.
  PenState pen;
  GetPenState(&pen);
  EXPECT_EQ(pen.pnSize.h, 1);
  RGBColor fore;
  GetForeColor(&fore);
  EXPECT_EQ(fore.green, 0);
}

TEST(CordDrawerLines, TheSignalCordIsTwoPixelsThickAndPatterned) {
  Canvas c(80, 40);
  Straight s(0);
  patcher_drawline(nullptr, &s.l);
  // The 2 by 2 pen covers rows 20 and 21 from 10 to 61 with the pattern: the foreground where
  // its bits are set, the yellow back colour where they are clear; nothing lies beyond.
  int fore = 0, back = 0;
  for (int v = 20; v <= 21; ++v)
    for (int h = 10; h <= 61; ++h) {
      fore += c.rgb(h, v) == 0x000000u;
      back += c.rgb(h, v) == 0xFFE400u;
    }
  EXPECT_GT(fore, 0) << c.art();
  EXPECT_GT(back, 0) << c.art();
  EXPECT_EQ(fore + back, 2 * 52) << c.art();
  EXPECT_EQ(c.count(0xFFFFFFu), 80 * 40 - 2 * 52);
  RGBColor back_now;
  GetBackColor(&back_now);
  EXPECT_EQ(back_now.blue, 0xFFFF);
}

}  // namespace

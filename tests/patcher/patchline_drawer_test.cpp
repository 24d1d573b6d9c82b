// Cord drawers by outlet type: a new cord takes the drawer of its outlet's type (signal first,
// then the registered types).
#include <gtest/gtest.h>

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

void drawer_a(void *, t_patchline *) {}
void drawer_b(void *, t_patchline *) {}

TEST_F(CordDrawer, ANewCordTakesTheDrawerOfItsOutletsType) {
  t_symbol *mine = gensym("tcordtype"), *other = gensym("tcordother");
  patchline_setdrawer(mine, drawer_a);
  patchline_setdrawer(other, drawer_b);
  struct Case {
    t_symbol *type;
    t_patchline_drawer want;
  } cases[] = {{nullptr, nullptr}, {gensym("float"), nullptr}, {mine, drawer_a}, {other, drawer_b},
               {gensym("signal"), patchline_drawsignal}};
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
  EXPECT_EQ((t_patchline_drawer)cord_of_type(gensym("signal"))->l_drawer, patchline_drawsignal);
}

}  // namespace

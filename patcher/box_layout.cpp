// The inlet and outlet marks of a box: which lists a box shows and where along its edges.
#include "patcher/patcher_internal.h"

namespace {

// The gap that puts the last mark at most 10 pixels before the right edge: three marks on a box
// 110 wide get (110 - 10) / 2 = 50, so they start at 0, 50 and 100. Fewer than two marks need no
// gap, which also avoids dividing by zero.
int16_t step_for(int n, const t_box *b) {
  const int16_t width = (int16_t)(b->b_rect.right - b->b_rect.left);
  return n < 2 ? 0 : (int16_t)((width - 10) / (n - 1));
}

}  // namespace

void box_layoutinlets(t_box *b) {
  // An object box without an object shows no marks; other boxes without one keep the lists they
  // have.
  if (b->b_obj) {
    b->b_ob.o_inlet = b->b_obj->o_inlet;
    b->b_ob.o_outlet = b->b_obj->o_outlet;
  } else if (isnewex(b)) {
    b->b_ob.o_inlet = nullptr;
    b->b_ob.o_outlet = nullptr;
  }
  const bool objinlet = b->b_flagsa & BOXA_OBJINLET;
  // This mark is in no list, so it is counted here and the listed inlets start one step in.
  int n = objinlet ? 1 : 0;
  for (t_inlet *i = b->b_ob.o_inlet; i; i = i->i_next) n++;
  int16_t step = step_for(n, b);
  int16_t offset = objinlet ? step : 0;
  for (t_inlet *i = b->b_ob.o_inlet; i; i = i->i_next, offset = (int16_t)(offset + step))
    i->i_position = offset;
  n = 0;
  for (t_outlet *o = b->b_ob.o_outlet; o; o = o->o_next) n++;
  step = step_for(n, b);
  offset = 0;
  for (t_outlet *o = b->b_ob.o_outlet; o; o = o->o_next, offset = (int16_t)(offset + step))
    o->o_position = offset;
}

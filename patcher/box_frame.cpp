// The frame of boxes that draw themselves: one pixel in palette colour 1, two pixels thick
// while the box is selected in an unlocked patcher.
#include "kel/kel.h"
#include "patcher/patcher_internal.h"

void box_drawframe(t_box *b) {
  if (!b || !(b->b_flagsa & BOXA_FRAMED)) return;
  Rect r{b->b_rect.top, b->b_rect.left, b->b_rect.bottom, b->b_rect.right};
  RGBColor saved;
  GetForeColor(&saved);
  PenState pen;
  GetPenState(&pen);
  PenNormal();
  forecolor(1, 0);
  FrameRect(&r);
  if ((b->b_flagsa & BOXA_SELECTED) && !box_ownerlocked(b)) {
    MacInsetRect(&r, 1, 1);
    FrameRect(&r);
  }
  SetPenState(&pen);
  RGBForeColor(&saved);
}

// Drawing a patch cord in the current port: a polyline through its points in its colour, or
// its own drawer's way; hidden cords are never drawn.
#include "kel/kel.h"
#include "patcher/patcher_internal.h"

namespace {

void polyline(const t_patchline *l) {
  MoveTo(l->l_x[0], l->l_y[0]);
  for (int i = 1; i <= l->l_last; i++) LineTo(l->l_x[i], l->l_y[i]);
}

}  // namespace

void patchline_color(const t_patchline *l, RGBColor *rgb) {
  // Index n is entry n - 1 of the box colour table; 0 and anything past the table: black.
  const int n = l->l_color;
  if (n >= 1 && n <= 16)
    box_getcolor(nullptr, int16_t(n - 1), rgb);
  else
    *rgb = RGBColor{0, 0, 0};
}

void patchline_draw(t_patchline *l) {
  if (!l || l->l_hidden || !l->l_x || !l->l_y) return;
  if (l->l_drawer) {
    l->l_drawer(l->l_src ? box_object(l->l_src) : nullptr, l);
    l->l_state |= PATCHLINE_DRAWN;
    return;
  }
  RGBColor fore;
  GetForeColor(&fore);
  PenState pen;
  GetPenState(&pen);
  PenNormal();
  RGBColor rgb{0, 0, 0};
  t_patcher *p = l->l_src ? l->l_src->b_patcher : nullptr;
  if (p && p->p_cordcolors) patchline_color(l, &rgb);
  RGBForeColor(&rgb);
  polyline(l);
  l->l_state |= PATCHLINE_DRAWN;
  SetPenState(&pen);
  RGBForeColor(&fore);
}

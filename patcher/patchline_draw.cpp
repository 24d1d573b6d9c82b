// Drawing a patch cord in the current port: a polyline through its points in its colour, or
// its drawer's way; hidden cords are never drawn. The drawers of typed outlets: signal cords
// (thick and patterned) always, and whatever other types register one (matrix cords).
#include <vector>

#include "patcher/patcher_internal.h"

namespace {

struct Drawer {
  t_symbol *type;
  t_patchline_drawer draw;
};

std::vector<Drawer> &drawers() {
  static std::vector<Drawer> table;
  return table;
}

void polyline(const t_patchline *l) {
  MoveTo(l->l_x[0], l->l_y[0]);
  for (int i = 1; i <= l->l_last; i++) LineTo(l->l_x[i], l->l_y[i]);
}

// The pen and colours a drawer changes, put back when it is done.
struct SavedPen {
  RGBColor fore, back;
  PenState pen;
  SavedPen() {
    GetForeColor(&fore);
    GetBackColor(&back);
    GetPenState(&pen);
  }
  ~SavedPen() {
    SetPenState(&pen);
    RGBForeColor(&fore);
    RGBBackColor(&back);
  }
};

// Whether cords from the outlet count as of that type: its own declared type, or, for the
// outlet of an inlet box, the type of the first outlet behind it that nothing feeds.
bool outlet_is(t_outlet *o, t_symbol *type) {
  if (o->o_feeding) return outlet_chain_typeis(o, type) != 0;
  return o->o_type == type;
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
    reinterpret_cast<t_patchline_drawer>(l->l_drawer)(l->l_src ? box_object(l->l_src) : nullptr, l);
    l->l_state |= PATCHLINE_DRAWN;
    return;
  }
  SavedPen saved;
  PenNormal();
  RGBColor rgb{0, 0, 0};
  t_patcher *p = l->l_src ? l->l_src->b_patcher : nullptr;
  if (p && p->p_cordcolors) patchline_color(l, &rgb);
  RGBForeColor(&rgb);
  polyline(l);
  l->l_state |= PATCHLINE_DRAWN;
}

void patchline_setdrawer(t_symbol *type, t_patchline_drawer draw) {
  if (!type) return;
  for (Drawer &d : drawers()) {
    if (d.type == type) {
      d.draw = draw;
      return;
    }
  }
  drawers().push_back(Drawer{type, draw});
}

t_patchline_drawer patchline_finddrawer(t_outlet *o) {
  if (!o) return nullptr;
  if (outlet_is(o, gensym("signal"))) return patchline_drawsignal;
  for (const Drawer &d : drawers())
    if (d.draw && outlet_is(o, d.type)) return d.draw;
  return nullptr;
}

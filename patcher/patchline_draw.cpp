// Drawing a patch cord in the current port: a polyline through its points in its colour, or
// its drawer's way; hidden cords are never drawn. The drawers of typed outlets: signal cords
// (thick and patterned) always, and whatever other types register one (matrix cords: a thick
// line with a thin one of the cord's colour over it); the patcher's "drawline"; and the test
// whether a cord crosses a rectangle (what is redrawn behind a box).
#include <algorithm>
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

bool drawable(const t_patchline *l) { return l && !l->l_hidden && l->l_x && l->l_y; }

// Which side of the line through a and b the point c lies on (doubled coordinates keep the
// centre of a pixel exact): > 0 left, < 0 right, 0 on it.
long long side(long long ax, long long ay, long long bx, long long by, long long cx, long long cy) {
  return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

bool segments_cross(long long ax, long long ay, long long bx, long long by, long long cx, long long cy, long long dx,
                    long long dy) {
  const long long d1 = side(cx, cy, dx, dy, ax, ay), d2 = side(cx, cy, dx, dy, bx, by);
  const long long d3 = side(ax, ay, bx, by, cx, cy), d4 = side(ax, ay, bx, by, dx, dy);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
  // Touching counts: an end of one segment lying on the other.
  auto on = [](long long px, long long py, long long qx, long long qy, long long rx, long long ry) {
    return std::min(px, qx) <= rx && rx <= std::max(px, qx) && std::min(py, qy) <= ry && ry <= std::max(py, qy);
  };
  return (d1 == 0 && on(cx, cy, dx, dy, ax, ay)) || (d2 == 0 && on(cx, cy, dx, dy, bx, by)) ||
         (d3 == 0 && on(ax, ay, bx, by, cx, cy)) || (d4 == 0 && on(ax, ay, bx, by, dx, dy));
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


void patchline_drawsignal(void *, t_patchline *l) {
  if (!drawable(l)) return;
  SavedPen saved;
  PenNormal();
  PenSize(2, 2);
  if (l->l_color) {
    RGBColor c;
    patchline_color(l, &c);
    RGBForeColor(&c);
  }
  const RGBColor yellow{0xFFFF, 0xE4A7, 0};
  RGBBackColor(&yellow);
  const Pattern dotted{{0xAA, 0xFF, 0x99, 0x33, 0x66, 0xCC, 0x99, 0x33}};
  PenPat(&dotted);
  polyline(l);
  l->l_state |= PATCHLINE_DRAWN;
}

void patchline_drawmatrix(void *, t_patchline *l) {
  if (!drawable(l)) return;
  SavedPen saved;
  PenNormal();
  PenSize(2, 2);
  if (l->l_color) {
    const RGBColor black{0, 0, 0};
    RGBForeColor(&black);
  }
  polyline(l);
  PenSize(1, 1);
  RGBColor c{0, 0xFFFF, 0};
  if (l->l_color) patchline_color(l, &c);
  RGBForeColor(&c);
  polyline(l);
  l->l_state |= PATCHLINE_DRAWN;
}

bool patchline_crossesrect(const t_patchline *l, const Rect &r) {
  if (!l || !l->l_x || !l->l_y) return false;
  const long long left = 2LL * r.left, right = 2LL * r.right, top = 2LL * r.top, bottom = 2LL * r.bottom;
  auto inside = [&](long long x, long long y) { return x >= left && x < right && y >= top && y < bottom; };
  for (int i = 0; i < l->l_last; i++) {
    const long long ax = 2LL * l->l_x[i], ay = 2LL * l->l_y[i], bx = 2LL * l->l_x[i + 1], by = 2LL * l->l_y[i + 1];
    // A segment whose bounds miss the rectangle cannot cross it: most cords end here.
    if (std::max(ax, bx) < left || std::min(ax, bx) >= right || std::max(ay, by) < top || std::min(ay, by) >= bottom)
      continue;
    if (inside(ax, ay) || inside(bx, by)) return true;
    if (segments_cross(ax, ay, bx, by, left, top, right, top) || segments_cross(ax, ay, bx, by, right, top, right, bottom) ||
        segments_cross(ax, ay, bx, by, left, bottom, right, bottom) || segments_cross(ax, ay, bx, by, left, top, left, bottom))
      return true;
  }
  return false;
}

void *patcher_drawline(t_patcher *, t_patchline *l) {
  patchline_drawsignal(nullptr, l);
  return nullptr;
}

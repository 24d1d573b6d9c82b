// What a patcher does with its window's events: clicks to the box under the mouse, keys to the
// hilite target, scrolling (by the bars and the wheel), the content bounds and the scroll bars.
// An unlocked patcher selects the box clicked and edits the text of a text box clicked in its
// text: its keys go into that text until Enter or a click elsewhere ends the editing.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "kel/kel.h"
#include "patcher/patcher_internal.h"
#include "toolbox/events.h"
#include "toolbox/windows.h"

namespace {

bool box_contains(const t_box *b, Point pt) {
  return pt.h >= b->b_rect.left && pt.h < b->b_rect.right && pt.v >= b->b_rect.top && pt.v < b->b_rect.bottom;
}

// The flags that let clicks pass a box by apply while its patcher is locked.
bool box_takesclicks(const t_box *b) {
  if (b->b_patcher && !b->b_patcher->p_locked) return true;
  return !(b->b_flagsb & (BOXB_HIDDENLOCKED | BOXB_NOCLICKLOCKED)) && !(b->b_flagsc & BOXC_NOCLICK);
}

void unhilite(t_patcher *p) {
  if (t_box *b = p->p_hilited) b->b_flagsb &= (uint16_t)~BOXB_HILITED;
  p->p_hilited = nullptr;
}

using ClickFn = void *(*)(void *, Point, t_atom_long);
using KeyFn = void *(*)(void *, t_atom_long, t_atom_long, t_atom_long);
using BclickFn = void *(*)(void *, t_atom_long, Point);

constexpr t_atom_long kEnter = 3;
constexpr t_atom_long kShift = 0x200;

// The box being edited, while it is still one of the patcher's boxes.
t_box *edited_box(t_patcher *p) {
  t_box *e = p->p_editbox;
  if (!e) return nullptr;
  for (t_box *b = p->p_firstbox; b; b = b->b_next)
    if (b == e) return e;
  p->p_editbox = nullptr;
  return nullptr;
}

// Selecting draws the box again (its frame doubled); unselecting draws its area again, as the
// box may not cover what its doubled frame covered.
void box_select(t_box *b, bool on) {
  if (bool(b->b_flagsa & BOXA_SELECTED) == on) return;
  b->b_flagsa = uint16_t(on ? b->b_flagsa | BOXA_SELECTED : b->b_flagsa & ~BOXA_SELECTED);
  if (on) {
    box_markredraw(b);
    return;
  }
  GrafPtr saved;
  if (patcher_port(b->b_patcher, &saved)) {
    const Rect area{b->b_rect.top, b->b_rect.left, b->b_rect.bottom, b->b_rect.right};
    patcher_update(b->b_patcher, &area);
  }
  MacSetPort(saved);
}

// A click in an unlocked patcher: the editing of another box ends; the box clicked becomes
// selected (with Shift, added to the selection) and a text box hears "bclick": when the click
// lies in its text, the text is edited from there on. A click on no box selects none.
void edit_click(t_patcher *p, Point pt, t_atom_long modifiers) {
  t_box *b = patcher_boxatpoint(p, pt);
  t_box *edited = edited_box(p);
  if (edited && b == edited) {
    if (method m = zgetfn(b, gensym("bclick"))) ((BclickFn)m)(b, modifiers, pt);
    return;
  }
  if (edited) {
    // The edited text may make objects that change the boxes: the box clicked is found again.
    patcher_endedit(p);
    b = patcher_boxatpoint(p, pt);
  }
  for (t_box *k = p->p_firstbox; k; k = k->b_next)
    if (k != b && !(b && (modifiers & kShift))) box_select(k, false);
  if (!b) return;
  box_select(b, true);
  if (method m = zgetfn(b, gensym("bclick")))
    if (((BclickFn)m)(b, modifiers, pt)) p->p_editbox = b;
}

void *patcher_click(t_patcher *p, Point pt, t_atom_long dbl, t_atom_long modifiers) {
  if (p->p_wind && p->p_wind->w_vis && wind_defaultscroll(p->p_wind, pt, 0)) return nullptr;
  if (!p->p_locked) {
    edit_click(p, pt, modifiers);
    return nullptr;
  }
  t_box *b = patcher_boxatpoint(p, pt);
  if (!b) {
    unhilite(p);
    return nullptr;
  }
  if (dbl) {
    method m = zgetfn(b, gensym("dblclick"));
    if (m && m != (method)nullfn) {
      // The point and modifiers go along: an embedded-patcher box passes them to its contents.
      ((ClickFn)m)(b, pt, modifiers);
      return nullptr;
    }
  }
  if (b->b_flagsb & BOXB_FOCUSCLICK) {
    unhilite(p);
    p->p_hilited = b;
    b->b_flagsb |= BOXB_HILITED;
  }
  if (method m = zgetfn(b, gensym("click"))) ((ClickFn)m)(b, pt, modifiers);
  return nullptr;
}

// Where the boxes and cords lie, to tell after a scroll which of them did not simply move with
// it (a box whose text field re-laid it out, with its cords): the pixels moved for those are not
// what they show now.
struct Shapes {
  std::vector<t_boxrect> boxes;
  std::vector<int16_t> points;  // per cord: the count of points, then x and y of each
};

Shapes shapes_of(const t_patcher *p) {
  Shapes s;
  for (const t_box *b = p->p_firstbox; b; b = b->b_next) s.boxes.push_back(b->b_rect);
  for (const t_patchline *l = p->p_firstline; l; l = l->l_next) {
    s.points.push_back(int16_t(l->l_x && l->l_y ? l->l_last + 1 : 0));
    for (int i = 0; l->l_x && l->l_y && i <= l->l_last; i++) {
      s.points.push_back(l->l_x[i]);
      s.points.push_back(l->l_y[i]);
    }
  }
  return s;
}

struct Area {
  int left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
  void add(int x0, int y0, int x1, int y1) {
    left = std::min(left, x0), top = std::min(top, y0), right = std::max(right, x1), bottom = std::max(bottom, y1);
  }
};

// Draws again, within the content, the places of what changed otherwise than by (dx, dy):
// where it was, moved by that, and where it is now (a cord with room for a thick pen). False
// when nothing did.
bool redraw_changed(t_patcher *p, const Shapes &before, const Shapes &after, int16_t dx, int16_t dy) {
  const Rect content = patcher_contentrect(p);
  if (after.boxes.size() != before.boxes.size() || after.points.size() != before.points.size()) {
    patcher_update(p, &content);
    return true;
  }
  std::vector<Area> changed;
  for (size_t i = 0; i < after.boxes.size(); i++) {
    const t_boxrect &a = before.boxes[i], &b = after.boxes[i];
    if (b.left == a.left + dx && b.right == a.right + dx && b.top == a.top + dy && b.bottom == a.bottom + dy) continue;
    Area r;
    r.add(a.left + dx, a.top + dy, a.right + dx, a.bottom + dy);
    r.add(b.left, b.top, b.right, b.bottom);
    changed.push_back(r);
  }
  for (size_t i = 0; i < after.points.size();) {
    const int n = after.points[i];
    if (before.points[i] != n) {
      // A cord gained or lost points: the lists no longer line up.
      patcher_update(p, &content);
      return true;
    }
    bool moved = true;
    Area r;
    for (int k = 0; k < n; k++) {
      const size_t at = i + 1 + 2 * size_t(k);
      const int ax = before.points[at] + dx, ay = before.points[at + 1] + dy, bx = after.points[at], by = after.points[at + 1];
      moved = moved && ax == bx && ay == by;
      r.add(std::min(ax, bx) - 2, std::min(ay, by) - 2, std::max(ax, bx) + 3, std::max(ay, by) + 3);
    }
    if (!moved) changed.push_back(r);
    i += 1 + 2 * size_t(n);
  }
  for (const Area &a : changed) {
    Rect r{int16_t(std::max<int>(a.top, content.top)), int16_t(std::max<int>(a.left, content.left)),
           int16_t(std::min<int>(a.bottom, content.bottom)), int16_t(std::min<int>(a.right, content.right))};
    if (r.left < r.right && r.top < r.bottom) patcher_update(p, &r);
  }
  return !changed.empty();
}

// After the pixels moved: what the scroll re-laid out is drawn again, and so is what that
// drawing re-laid out in turn, for a few rounds.
void redraw_relaid(t_patcher *p, const Shapes &before, int16_t dx, int16_t dy) {
  Shapes now = shapes_of(p);
  if (!redraw_changed(p, before, now, dx, dy)) return;
  for (int round = 0; round < 3; round++) {
    Shapes next = shapes_of(p);
    if (!redraw_changed(p, now, next, 0, 0)) return;
    now = std::move(next);
  }
}

// The window's pixels follow a scroll by (dx, dy): the content area (without the scroll-bar
// bands) is moved as it is, and only the strips the move uncovered are drawn. A scroll by a
// whole view or more draws everything.
void scroll_pixels(t_patcher *p, int16_t dx, int16_t dy) {
  const Rect content = patcher_contentrect(p);
  const int width = content.right - content.left, height = content.bottom - content.top;
  if (width <= 0 || height <= 0) return;
  if (std::abs(dx) >= width || std::abs(dy) >= height) {
    patcher_update(p, &content);
    return;
  }
  ScrollRect(&content, dx, dy, nullptr);
  if (dx) {
    Rect strip = content;
    if (dx > 0)
      strip.right = int16_t(content.left + dx);
    else
      strip.left = int16_t(content.right + dx);
    patcher_update(p, &strip);
  }
  if (dy) {
    Rect strip = content;
    if (dy > 0)
      strip.bottom = int16_t(content.top + dy);
    else
      strip.top = int16_t(content.bottom + dy);
    // The corner both strips share is drawn with the first.
    if (dx > 0) strip.left = int16_t(content.left + dx);
    if (dx < 0) strip.right = int16_t(content.right + dx);
    patcher_update(p, &strip);
  }
}

void *patcher_scrollmsg(t_patcher *p) {
  t_wind *w = p->p_wind;
  if (!w) return nullptr;
  const int16_t dx = int16_t(p->p_scrollseen[0] - w->w_hscroll), dy = int16_t(p->p_scrollseen[1] - w->w_vscroll);
  if (!dx && !dy) return nullptr;
  const Shapes before = shapes_of(p);
  patcher_offsetall(p, dx, dy);
  for (int i = 0; i < 4; i++) p->p_bounds[i] = int16_t(p->p_bounds[i] + (i % 2 ? dx : dy));
  GrafPtr saved;
  if (patcher_port(p, &saved)) {
    scroll_pixels(p, dx, dy);
    redraw_relaid(p, before, dx, dy);
  }
  MacSetPort(saved);
  patcher_updatescrollbars(p);
  return nullptr;
}

void *patcher_setscroll(t_patcher *p) {
  t_wind *w = p->p_wind;
  if (!w) return nullptr;
  patcher_offsetall(p, int16_t(p->p_scrollseen[0] - w->w_hscroll), int16_t(p->p_scrollseen[1] - w->w_vscroll));
  patcher_updatescrollbars(p);
  return nullptr;
}

void *patcher_wsize(t_patcher *p) {
  patcher_updatescrollbars(p);
  return nullptr;
}

void *patcher_refresh(t_patcher *p) {
  patcher_refreshlater(p);
  return nullptr;
}

// Scrolls back by the origin a document was saved with: its boxes and cords return to the
// places the document's coordinates were counted from, and the origin becomes 0.
void *patcher_restoreorigin(t_patcher *p) {
  const int16_t dx = p->p_origin[1], dy = p->p_origin[0];
  if (!dx && !dy) return nullptr;
  patcher_offsetall(p, dx, dy);
  patcher_calcbounds(p);
  if (p->p_wind && p->p_wind->w_vis) {
    GrafPtr saved;
    if (patcher_port(p, &saved)) {
      const Rect content = patcher_contentrect(p);
      patcher_update(p, &content);
    }
    MacSetPort(saved);
  }
  return nullptr;
}

// Where the horizontal scroll bar begins: after the window's divider when it has one.
void *patcher_setdiv(t_patcher *p) {
  t_wind *w = p->p_wind;
  if (!w) return nullptr;
  const int width = w->w_right - w->w_left - 145;
  w->w_divider = w->w_hasdivider ? int16_t(width < 0 ? 0 : width > 265 ? 265 : width) : 0;
  return nullptr;
}

// The box the mouse is over, in any patcher; forgotten when it is freed.
t_box *mouse_box = nullptr;

using IdleFn = void *(*)(void *, Point, t_atom_long);

// Whether the box sits in a patcher shown by the container, or in one shown inside that.
bool shows_box(const t_box *container, const t_box *b) {
  if (!container || !b) return false;
  for (int depth = 0; b && b->b_patcher && depth < PATCHER_MOSTNESTED; depth++) {
    b = b->b_patcher->p_box;
    if (b == container) return true;
  }
  return false;
}

// The mouse moved over the window ("cursor": point, modifiers, inside flag): the box under it,
// front-most foreground box first, then background boxes, hears "bidle"; the one it left hears
// "bidleout". Over no box, or a box without "bidle", the cursor is the arrow. Nothing while a
// box's text is being edited or the button is down.
void *patcher_cursor(t_patcher *p, Point pt, t_atom_long modifiers, t_atom_long) {
  if (Button() || edited_box(p)) return nullptr;
  t_box *under = nullptr, *behind = nullptr;
  for (t_box *b = p->p_firstbox; b; b = b->b_next) {
    if ((b->b_flagsb & BOXB_HIDDENLOCKED) || !box_contains(b, pt)) continue;
    if (b->b_flagsc & BOXC_BACKGROUND)
      behind = b;
    else
      under = b;
  }
  if (!under) under = behind;
  // A box inside the patcher that the box under the mouse shows is followed there: that box
  // passes the mouse on to its contents, which tell it when the mouse leaves.
  if (under != mouse_box && !shows_box(under, mouse_box)) {
    if (mouse_box)
      if (method m = zgetfn(mouse_box, gensym("bidleout"))) ((IdleFn)m)(mouse_box, pt, modifiers);
    mouse_box = under;
  }
  method idle = under ? zgetfn(under, gensym("bidle")) : nullptr;
  if (idle)
    ((IdleFn)idle)(under, pt, modifiers);
  else
    cursor_setarrow();
  return nullptr;
}

}  // namespace

void patcher_forgetmouse(t_box *b) {
  if (mouse_box == b) mouse_box = nullptr;
}

void patcher_mouseleave(void) {
  t_box *b = mouse_box;
  mouse_box = nullptr;
  // The point and modifiers -1: the mouse left because what showed the box went away.
  if (b && object_isvalid(b))
    if (method m = zgetfn(b, gensym("bidleout"))) ((IdleFn)m)(b, Point{-1, -1}, -1);
}

t_box *patcher_boxatpoint(t_patcher *p, Point pt) {
  // Boxes later in the list lie in front: the last one that qualifies wins.
  t_box *found = nullptr;
  for (t_box *b = p->p_firstbox; b; b = b->b_next)
    if (box_takesclicks(b) && box_contains(b, pt)) found = b;
  return found;
}

void (*patcher_edittyping)(t_box *b, t_atom_long character) = nullptr;
void (*patcher_drawfield)(t_box *b) = nullptr;

void patcher_endedit(t_patcher *p) {
  t_box *b = edited_box(p);
  p->p_editbox = nullptr;
  if (!b) return;
  if (method m = zgetfn(b, gensym("btext"))) m(b);
  // The text may have made the box's object again; the box itself stays.
  if (object_isvalid(b) && b->b_patcher == p) box_markredraw(b);
}

void *patcher_key(t_patcher *p, t_atom_long character, t_atom_long modifiers, t_atom_long code) {
  if (!p->p_locked)
    if (t_box *e = edited_box(p)) {
      if (character == kEnter)
        patcher_endedit(p);
      else if (patcher_edittyping)
        patcher_edittyping(e, character);
      return (void *)1;
    }
  t_box *b = p->p_hilited;
  if (!b || !object_isvalid(b)) return nullptr;
  method m = zgetfn(b, gensym("key"));
  return m ? ((KeyFn)m)(b, character, modifiers, code) : nullptr;
}

void patcher_offsetall(t_patcher *p, int16_t dx, int16_t dy) {
  p->p_origin[1] = int16_t(p->p_origin[1] - dx);
  p->p_origin[0] = int16_t(p->p_origin[0] - dy);
  t_symbol *bsize = gensym("bsize");
  for (t_box *b = p->p_firstbox; b; b = b->b_next) {
    b->b_rect.left = int16_t(b->b_rect.left + dx);
    b->b_rect.right = int16_t(b->b_rect.right + dx);
    b->b_rect.top = int16_t(b->b_rect.top + dy);
    b->b_rect.bottom = int16_t(b->b_rect.bottom + dy);
    if (b->b_classword && isnewex(b) == 0)
      if (method m = zgetfn(b, bsize)) m(b);
  }
  for (t_patchline *l = p->p_firstline; l; l = l->l_next) patchline_offset(l, dy, dx);
}

void patcher_calcbounds(t_patcher *p) {
  bool any = false, shown = false;
  int16_t top = 0, left = 0, bottom = 0, right = 0;
  for (t_box *b = p->p_firstbox; b; b = b->b_next) {
    any = true;
    if (b->b_flagsb & BOXB_HIDDENLOCKED) continue;
    if (!shown || b->b_rect.top < top) top = b->b_rect.top;
    if (!shown || b->b_rect.left < left) left = b->b_rect.left;
    if (!shown || b->b_rect.bottom > bottom) bottom = b->b_rect.bottom;
    if (!shown || b->b_rect.right > right) right = b->b_rect.right;
    shown = true;
  }
  if (!any) top = left = bottom = right = 26;
  else if (!shown) top = left = bottom = right = 5;
  p->p_bounds[0] = top;
  p->p_bounds[1] = left;
  p->p_bounds[2] = bottom;
  p->p_bounds[3] = right;
  patcher_updatescrollbars(p);
}

void patcher_updatescrollbars(t_patcher *p) {
  t_wind *w = p->p_wind;
  if (!w) return;
  const int width = w->w_right - w->w_left, height = w->w_bottom - w->w_top;
  int h = 1 - p->p_bounds[1], v = 1 - p->p_bounds[0];
  int hexcess = p->p_bounds[3] - width + 16, vexcess = p->p_bounds[2] - height + 16;
  if (h < 0) h = 0;
  if (v < 0) v = 0;
  if (hexcess < 0) hexcess = 0;
  if (vexcess < 0) vexcess = 0;
  wind_setsmax(w, int16_t(hexcess + h), int16_t(vexcess + v));
  wind_setsval(w, int16_t(h), int16_t(v));
  p->p_scrollseen[0] = w->w_hscroll;
  p->p_scrollseen[1] = w->w_vscroll;
}

void patcher_windowmessages_add(void) {
  t_class *c = patcher_class();
  if (!c) return;
  class_addmethod(c, (method)patcher_click, "click", A_CANT, 0);
  class_addmethod(c, (method)patcher_key, "key", A_CANT, 0);
  class_addmethod(c, (method)patcher_scrollmsg, "scroll", A_CANT, 0);
  class_addmethod(c, (method)patcher_setscroll, "setscroll", A_CANT, 0);
  class_addmethod(c, (method)patcher_wsize, "wsize", A_CANT, 0);
  class_addmethod(c, (method)patcher_refresh, "refresh", 0);
  class_addmethod(c, (method)patcher_restoreorigin, "restoreorigin", A_CANT, 0);
  class_addmethod(c, (method)patcher_setdiv, "setdiv", A_CANT, 0);
  class_addmethod(c, (method)patcher_cursor, "cursor", A_CANT, 0);
}

// Layer order of a patcher's boxes: the selected boxes brought to the front or sent to the back
// of the box list, background boxes always staying behind the others. The list runs from the
// back (its head, drawn first) to the front (its end, drawn last and clicked first).
#include <algorithm>
#include <vector>

#include "kel/kel.h"
#include "patcher/patcher_internal.h"

namespace {

bool in_background(const t_box *b) { return (b->b_flagsc & BOXC_BACKGROUND) != 0; }

// Takes the selected boxes out one at a time, first of the list first, and puts each back where
// the direction says; boxes already moved count as their own group while the others are placed.
void reorder(t_patcher *p, bool front) {
  std::vector<t_box *> list;
  for (t_box *b = p->p_firstbox; b; b = b->b_next) list.push_back(b);
  std::vector<t_box *> moving, moved;
  for (t_box *b : list)
    if (b->b_flagsa & BOXA_SELECTED) moving.push_back(b);
  if (moving.empty()) return;
  auto is_moved = [&](t_box *b) { return std::find(moved.begin(), moved.end(), b) != moved.end(); };
  for (t_box *b : moving) {
    list.erase(std::find(list.begin(), list.end(), b));
    size_t at = list.size();
    if (front) {
      // A background box stops before the first foreground box that stayed where it was.
      if (in_background(b))
        for (size_t i = 0; i < list.size(); i++)
          if (!in_background(list[i]) && !is_moved(list[i])) {
            at = i;
            break;
          }
    } else {
      // A foreground box passes every background box and every box sent back before it; a
      // background box passes only the background boxes sent back before it.
      for (size_t i = 0; i < list.size(); i++) {
        const bool pass = in_background(b) ? (in_background(list[i]) && is_moved(list[i]))
                                           : (in_background(list[i]) || is_moved(list[i]));
        if (!pass) {
          at = i;
          break;
        }
      }
    }
    list.insert(list.begin() + (long)at, b);
    moved.push_back(b);
  }
  for (size_t i = 0; i < list.size(); i++) list[i]->b_next = i + 1 < list.size() ? list[i + 1] : nullptr;
  p->p_firstbox = list[0];
  // Cord lines number boxes by their place in the list.
  patcher_boxindex_invalidate(p);
}

template <class R> bool rects_meet(const R &a, const R &b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

void patcher_bringtofront(t_patcher *p) {
  if (p) reorder(p, true);
}

void patcher_sendtoback(t_patcher *p) {
  if (p) reorder(p, false);
}

void patcher_redrawlayers(t_patcher *p, t_box *b) {
  if (!p || !b || b->b_patcher != p) return;
  box_erase(b);
  box_markredraw(b);
  // The boxes it overlaps are drawn again with it, in the new order.
  for (t_box *k = p->p_firstbox; k; k = k->b_next)
    if (k != b && rects_meet(k->b_rect, b->b_rect)) box_markredraw(k);
}

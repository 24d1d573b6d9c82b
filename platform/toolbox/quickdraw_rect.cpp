// Rectangle and point arithmetic. A point is inside a rectangle when top <= v < bottom and
// left <= h < right; a rectangle with bottom <= top or right <= left is empty.
#include <algorithm>

#include "toolbox/quickdraw.h"

namespace {
// The sum of two 16-bit values fits in an int, so it is computed there and then held at the edge:
// 32760 + 20 gives 32767, not a negative number.
int16_t sat16(int v) { return int16_t(std::clamp(v, -32768, 32767)); }
}  // namespace

extern "C" {

void MacSetRect(Rect *r, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  if (!r) return;
  r->left = left;
  r->top = top;
  r->right = right;
  r->bottom = bottom;
}
void SetRect(Rect *r, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  MacSetRect(r, left, top, right, bottom);
}

// Each edge stops on its own, so a rectangle pushed past the edge of the plane gets narrower and
// moving it back does not restore its size.
void MacOffsetRect(Rect *r, int16_t dh, int16_t dv) {
  if (!r) return;
  r->left = sat16(r->left + dh);
  r->right = sat16(r->right + dh);
  r->top = sat16(r->top + dv);
  r->bottom = sat16(r->bottom + dv);
}
void OffsetRect(Rect *r, int16_t dh, int16_t dv) { MacOffsetRect(r, dh, dv); }

// Positive amounts shrink and negative ones grow. Edges 0 and 10 inset by 3 become 3 and 7; inset
// by 5 they meet, and the result is empty.
void MacInsetRect(Rect *r, int16_t dh, int16_t dv) {
  if (!r) return;
  r->left = sat16(r->left + dh);
  r->right = sat16(r->right - dh);
  r->top = sat16(r->top + dv);
  r->bottom = sat16(r->bottom - dv);
  // An inset that leaves nothing gives the empty rectangle, as the Toolbox does.
  if (r->left >= r->right || r->top >= r->bottom) *r = Rect{0, 0, 0, 0};
}
void InsetRect(Rect *r, int16_t dh, int16_t dv) { MacInsetRect(r, dh, dv); }

// A null rectangle counts as empty.
Boolean EmptyRect(const Rect *r) { return !r || r->left >= r->right || r->top >= r->bottom; }

// Both inputs must be non-null, while dst may be null when only the answer matters. The result is
// built in a local, so dst may be a or b. Rectangles that only touch, one ending at 10 and the
// other starting there, do not intersect.
Boolean SectRect(const Rect *a, const Rect *b, Rect *dst) {
  Rect r{std::max(a->top, b->top), std::max(a->left, b->left), std::min(a->bottom, b->bottom),
         std::min(a->right, b->right)};
  if (EmptyRect(&r)) {
    if (dst) *dst = Rect{0, 0, 0, 0};
    return false;
  }
  if (dst) *dst = r;
  return true;
}

void MacUnionRect(const Rect *a, const Rect *b, Rect *dst) {
  if (!dst) return;
  // An empty input is not skipped: 0, 0, 0, 0 stretches the result to the origin.
  Rect r{std::min(a->top, b->top), std::min(a->left, b->left), std::max(a->bottom, b->bottom),
         std::max(a->right, b->right)};
  *dst = r;
}
void UnionRect(const Rect *a, const Rect *b, Rect *dst) { MacUnionRect(a, b, dst); }

Boolean MacPtInRect(Point pt, const Rect *r) {
  return r && pt.v >= r->top && pt.v < r->bottom && pt.h >= r->left && pt.h < r->right;
}
Boolean PtInRect(Point pt, const Rect *r) { return MacPtInRect(pt, r); }

Boolean MacEqualRect(const Rect *a, const Rect *b) {
  return a->top == b->top && a->left == b->left && a->bottom == b->bottom && a->right == b->right;
}
Boolean EqualRect(const Rect *a, const Rect *b) { return MacEqualRect(a, b); }

// The points may be any two opposite corners. The lower right one lies outside the result, and two
// points sharing a coordinate give an empty rectangle.
void Pt2Rect(Point a, Point b, Rect *dst) {
  if (!dst) return;
  dst->left = std::min(a.h, b.h);
  dst->right = std::max(a.h, b.h);
  dst->top = std::min(a.v, b.v);
  dst->bottom = std::max(a.v, b.v);
}

void SetPt(Point *pt, int16_t h, int16_t v) {
  if (!pt) return;
  pt->h = h;
  pt->v = v;
}
void AddPt(Point src, Point *dst) {
  // Unlike the rectangle moves this wraps: 32767 + 1 becomes -32768.
  dst->h = int16_t(dst->h + src.h);
  dst->v = int16_t(dst->v + src.v);
}
void SubPt(Point src, Point *dst) {
  dst->h = int16_t(dst->h - src.h);
  dst->v = int16_t(dst->v - src.v);
}
Boolean EqualPt(Point a, Point b) { return a.h == b.h && a.v == b.v; }

}  // extern "C"

// Fitting a saved window placement to the screens that exist now: a placement saved on a
// larger or since removed screen, or a damaged one, must not make a window (and a desktop)
// of any size it names.
#include <algorithm>
#include <cstdint>

#include "display_internal.h"

namespace {

int64_t overlap(const PlaceRect &a, const PlaceRect &b) {
  const int64_t w = int64_t(std::min(a.right, b.right)) - std::max(a.left, b.left);
  const int64_t h = int64_t(std::min(a.bottom, b.bottom)) - std::max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

}  // namespace

bool display_fitplacement(const PlaceRect *screens, int count, PlaceRect *r) {
  if (!screens || count <= 0 || !r) return false;
  // The screen the placement overlaps most, else the first (the primary one).
  int best = 0;
  int64_t most = -1;
  for (int i = 0; i < count; ++i) {
    const int64_t o = overlap(screens[i], *r);
    if (o > most) most = o, best = i;
  }
  const PlaceRect &s = screens[best];
  const int sw = s.right - s.left, sh = s.bottom - s.top;
  if (sw <= 0 || sh <= 0) return false;
  // The size at most the screen's, then the position moved so the whole window is on it.
  const int64_t w = std::clamp<int64_t>(int64_t(r->right) - r->left, 0, sw);
  const int64_t h = std::clamp<int64_t>(int64_t(r->bottom) - r->top, 0, sh);
  const int64_t left = std::clamp<int64_t>(r->left, s.left, s.right - w);
  const int64_t top = std::clamp<int64_t>(r->top, s.top, s.bottom - h);
  *r = PlaceRect{int(left), int(top), int(left + w), int(top + h)};
  return true;
}

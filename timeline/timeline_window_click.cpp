// Clicks in the timeline's window: the scroll bars first, then the zoom control (a level by the
// band under the mouse) and the tracks (the track under the mouse gets the click).
#include "timeline/timeline_internal.h"

namespace {

// The zoom level of the band an x falls in (levels 10 down to 1 at 9 .. 63).
int32_t zoom_level_at(int16_t x) {
  static const int16_t bands[10] = {9, 12, 15, 20, 25, 32, 39, 48, 57, 64};
  if (x < 9) x = 9;
  if (x > 64) x = 64;
  for (int i = 0; i < 10; i++)
    if (x <= bands[i]) return 10 - i;
  return 1;
}

void *tl_click(t_timeline *tl, Point p, t_atom_long dbl, t_atom_long mods) {
  t_wind *w = tl->tl_wind;
  if (!w) return nullptr;
  timeline_eraseloopline(tl);
  if (wind_defaultscroll(w, p, 0)) return nullptr;
  const int16_t width = timeline_width(tl), height = timeline_height(tl);
  if (p.v < TL_HEADERBOTTOM && p.h < width - TL_BAR) return nullptr;  // the header's controls
  if (p.h >= tl->tl_divider - 1 && p.h <= tl->tl_divider + 1) return nullptr;  // the divider drag
  if (p.v > height - TL_BAR && p.h < 72) {
    const int32_t level = zoom_level_at(p.h);
    if (level != tl->tl_zoomlevel) timeline_setzoom(tl, level);
    return nullptr;
  }
  if (p.h >= width - TL_BAR) return nullptr;
  timeline_trackclick(tl, p, dbl != 0, mods);
  return nullptr;
}

}  // namespace

void timeline_clickmethods(void) { addmess((method)tl_click, "click", A_CANT, 0); }

// Clicks in the timeline's window: the scroll bars first, then the zoom control (a level by the
// band under the mouse) and the tracks (the track under the mouse becomes current; a click on an
// event selects it, with Shift adds it to the selection or takes it out, and a click beside the
// events deselects them).
#include "timeline/timeline_internal.h"

namespace {

constexpr t_atom_long kShift = 0x200;

// The zoom level of the band an x falls in (levels 10 down to 1 at 9 .. 63).
int32_t zoom_level_at(int16_t x) {
  static const int16_t bands[10] = {9, 12, 15, 20, 25, 32, 39, 48, 57, 64};
  if (x < 9) x = 9;
  if (x > 64) x = 64;
  for (int i = 0; i < 10; i++)
    if (x <= bands[i]) return 10 - i;
  return 1;
}

// The track under a y (from the first visible track), or null.
t_track *track_hit(t_timeline *tl, int16_t y) {
  for (t_track *t = tl->tl_first; t; t = t->t_next) {
    if (!t->t_visible) continue;
    if (t->t_top + 1 < y && y <= t->t_top + 1 + t->t_height) return t;
  }
  return nullptr;
}

void deselect(t_track *t, t_tlevent *keep) {
  for (t_tlevent *e = t->t_first; e; e = e->e_next) {
    if (e == keep || !e->e_selected) continue;
    track_unframeevent(e, t);
    e->e_selected = 0;
    event_spool(e);
  }
}

void make_current(t_timeline *tl, t_track *t) {
  t_track *old = tl->tl_current;
  if (old && old != t) {
    deselect(old, nullptr);
    old->t_active = 0;
  }
  tl->tl_current = t;
  if (t) t->t_active = 1;
}

// The topmost event (the last in list order) whose rectangle holds the point.
t_tlevent *event_hit(t_track *t, Point p) {
  t_tlevent *hit = nullptr;
  for (t_tlevent *e = t->t_first; e; e = e->e_next) {
    if (!e->e_rect) continue;
    const t_boxrect *r = e->e_rect;
    const int16_t right = r->right > r->left ? r->right : int16_t(r->left + 1);
    if (p.h >= r->left && p.h < right && p.v >= t->t_top + r->top && p.v < t->t_top + r->bottom) hit = e;
  }
  return hit;
}

void track_clickevents(t_track *t, Point p, t_atom_long mods) {
  t_tlevent *e = event_hit(t, p);
  if (!e) {
    deselect(t, nullptr);
    return;
  }
  if (mods & kShift) {
    if (e->e_selected) track_unframeevent(e, t);
    e->e_selected = !e->e_selected;
  } else {
    deselect(t, e);
    e->e_selected = 1;
  }
  event_spool(e);
  if (e->e_selected) timeline_drawdragtimes(t->t_tl, e->e_start, e->e_start + e->e_duration);
}

void *tl_click(t_timeline *tl, Point p, t_atom_long, t_atom_long mods) {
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
  t_track *t = track_hit(tl, p.v);
  make_current(tl, t);
  if (t && p.h > tl->tl_divider) track_clickevents(t, p, mods);
  return nullptr;
}

}  // namespace

void timeline_clickmethods(void) { addmess((method)tl_click, "click", A_CANT, 0); }

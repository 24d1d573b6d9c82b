// Clicks in the timeline's window and the drags that follow: the scroll bars first, then the
// header's controls, the divider, the zoom control and the tracks; the time drag along the
// ruler, the loop selection drag with its auto-scrolling step, the divider drag, the zoom drag
// and the drag of a track's bottom edge.
#include <algorithm>
#include <cstdlib>

#include "timeline/timeline_internal.h"
#include "toolbox/events.h"
#include "toolbox/quickdraw.h"

namespace {

constexpr int16_t kMinDivider = 102, kMinTrackHeight = 21;
constexpr uint32_t kScrollTicks = 10;  // at most six scrolls a second while dragging

// The zoom level of the band an x falls in (levels 10 down to 1 at 9 .. 63).
int32_t zoom_level_at(int16_t x) {
  static const int16_t bands[10] = {9, 12, 15, 20, 25, 32, 39, 48, 57, 64};
  if (x < 9) x = 9;
  if (x > 64) x = 64;
  for (int i = 0; i < 10; i++)
    if (x <= bands[i]) return 10 - i;
  return 1;
}

int32_t time_at(t_timeline *tl, int16_t x) {
  const int32_t t = timeline_posToMS(tl, x);
  return t < 0 ? 0 : t;
}

int16_t right_edge(t_timeline *tl) { return int16_t(timeline_width(tl) - TL_BAR); }

// Set while one of the window's drags runs: the cursor stays as the drag left it.
t_timeline *dragging = nullptr;

// The drags' own state is kept in the timeline; a drag whose timeline went away stops.
t_timeline *live(void *object) {
  auto *tl = static_cast<t_timeline *>(object);
  return object_isvalid(tl) && timeline_visible(tl) ? tl : nullptr;
}

// Scrolls the display by a step (back when negative) unless the last scroll was too recent;
// `hide` (when given) runs first, so a drag can take its feedback off the pixels that move.
bool scroll_step(t_timeline *tl, int32_t delta, uint16_t flags, void (*hide)(void *) = nullptr,
                 void *arg = nullptr) {
  const uint32_t now = TickCount();
  if (tl->tl_scrolltick && now - tl->tl_scrolltick < kScrollTicks) return false;
  if (hide) hide(arg);
  const int32_t before = tl->tl_displaystart;
  timeline_scrollto(tl, int32_t(int64_t(before) + tl->tl_offset + delta), flags);
  if (tl->tl_displaystart == before) return false;
  tl->tl_scrolltick = now;
  return true;
}

// ---- Time drag ----

void timedrag_line(t_timeline *tl, int16_t x) {
  if (tl->tl_draglinex != TL_NOX) timeline_trackline(tl, tl->tl_draglinex);
  tl->tl_draglinex = TL_NOX;
  if (x >= tl->tl_divider && x <= right_edge(tl)) {
    timeline_trackline(tl, x);
    tl->tl_draglinex = x;
  }
}

void timedrag_fn(void *object, Point p, int16_t down) {
  t_timeline *tl = live(object);
  if (!tl) {
    if (dragging == object) dragging = nullptr;
    return;
  }
  if (down) {
    if (p.h < tl->tl_divider || p.h > right_edge(tl)) {
      const bool back = p.h < tl->tl_divider;
      const int16_t x = back ? tl->tl_divider : right_edge(tl);
      // The line goes before the event area's pixels move.
      timedrag_line(tl, TL_NOX);
      scroll_step(tl, back ? -tl->tl_step : tl->tl_step, 0x402);
      timedrag_line(tl, x);
      timeline_movemarker(tl, time_at(tl, x));
    } else if (p.h != tl->tl_draglinex) {
      timeline_drawtime(tl, time_at(tl, p.h));
      timedrag_line(tl, p.h);
      timeline_movemarker(tl, time_at(tl, p.h));
    }
    return;
  }
  dragging = nullptr;
  timedrag_line(tl, TL_NOX);
  timeline_setmode(tl, tl->tl_savedmode);
  const int32_t t = time_at(tl, p.h);
  tl->tl_time = t;
  for (t_track *tr = tl->tl_first; tr; tr = tr->t_next) track_locate(tr, t);
  if (t >= tl->tl_displaystart && p.h <= timeline_width(tl)) {
    timeline_setredraw(tl, 0x08);
  } else {
    t_atom a;
    atom_setlong(&a, t);
    typedmess((t_object *)tl, gensym("display"), 1, &a);
  }
}

// ---- Loop drag and the auto-scrolling drag step ----

// The selection between the anchor and a time, drawn in the loop bar.
void loop_show(t_timeline *tl, int32_t t) {
  void *saved = wind_setport(tl->tl_wind);
  if (!saved) return;
  timeline_eraseloopsel(tl);
  tl->tl_loopstart = std::min(tl->tl_loopanchor, t);
  tl->tl_loopend = std::max(tl->tl_loopanchor, t);
  timeline_drawloopsel(tl);
  MacSetPort((GrafPtr)saved);
  timeline_drawdragtimes(tl, tl->tl_loopstart, tl->tl_loopend);
}

}  // namespace

void timeline_autoscrollbegin(t_timeline *tl, Point p) {
  tl->tl_scrollpoint = p;
  tl->tl_scrollarmed = 0;
}

int32_t timeline_autoscroll(t_timeline *tl, Point p, void (*before)(void *), void *arg) {
  int16_t x = p.h;
  int32_t t = time_at(tl, x);
  if (t < 1 && tl->tl_displaystart == 0) x = tl->tl_divider;
  const bool moved = p.h != tl->tl_scrollpoint.h || p.v != tl->tl_scrollpoint.v;
  if (x < tl->tl_divider && p.h < tl->tl_scrollpoint.h && tl->tl_scrollarmed) {
    const int32_t old = tl->tl_displaystart;
    if (scroll_step(tl, -tl->tl_step, 0x406, before, arg)) t = old - tl->tl_step < 0 ? 0 : old - tl->tl_step;
  } else if (x > right_edge(tl) && p.h > tl->tl_scrollpoint.h && tl->tl_scrollarmed) {
    if (scroll_step(tl, tl->tl_step, 0x406, before, arg)) t = time_at(tl, right_edge(tl));
  } else if (!moved) {
    tl->tl_scrollarmed = 0;
  } else {
    tl->tl_scrollarmed = 1;
  }
  tl->tl_scrollpoint = p;
  return t;
}

namespace {

void loopdrag_fn(void *object, Point p, int16_t down) {
  t_timeline *tl = live(object);
  if (!tl) {
    if (dragging == object) dragging = nullptr;
    return;
  }
  if (down) {
    tl->tl_holdloopbar = 1;
    const int32_t start = tl->tl_displaystart;
    const int32_t t = timeline_autoscroll(tl, p, nullptr, nullptr);
    if (tl->tl_displaystart != start) {
      // The scroll drew the bar without the selection: the whole bar again, selection and all.
      tl->tl_holdloopbar = 0;
      timeline_drawloopbar(tl);
      tl->tl_holdloopbar = 1;
    }
    loop_show(tl, t);
    return;
  }
  dragging = nullptr;
  tl->tl_holdloopbar = 0;
  const int32_t t = time_at(tl, p.h);
  tl->tl_loopstart = std::min(tl->tl_loopanchor, t);
  tl->tl_loopend = std::max(tl->tl_loopanchor, t);
  if (tl->tl_loopstoptime && tl->tl_loopend > tl->tl_loopstart) tl->tl_loopstoptime = tl->tl_loopend;
  timeline_setredraw(tl, 0x400);
}

// ---- Divider drag ----

void divider_line(t_timeline *tl, int16_t x) {
  void *saved = wind_setport(tl->tl_wind);
  if (!saved) return;
  Pattern grey;
  GetIndPattern(&grey, 256, 4);
  PenPat(&grey);
  PenMode(patXor);
  MoveTo(x, 32);
  LineTo(x, int16_t(timeline_height(tl) - TL_BAR));
  PenNormal();
  MacSetPort((GrafPtr)saved);
}

void dividerdrag_fn(void *object, Point p, int16_t down) {
  t_timeline *tl = live(object);
  if (!tl) {
    if (dragging == object) dragging = nullptr;
    return;
  }
  const int16_t x = p.h < kMinDivider ? kMinDivider : p.h;
  if (tl->tl_dividerx != TL_NOX && (!down || x != tl->tl_dividerx)) {
    divider_line(tl, tl->tl_dividerx);
    tl->tl_dividerx = TL_NOX;
  }
  if (down) {
    if (tl->tl_dividerx == TL_NOX) divider_line(tl, x), tl->tl_dividerx = x;
    return;
  }
  dragging = nullptr;
  if (x != tl->tl_divider) {
    t_atom a;
    atom_setlong(&a, x);
    typedmess((t_object *)tl, gensym("divider"), 1, &a);
  }
}

// ---- Zoom drag ----

void zoom_to(t_timeline *tl, int16_t x) {
  const int32_t level = zoom_level_at(x), old = tl->tl_zoomlevel;
  if (level == old) return;
  timeline_movezoommarker(tl, level, old);
  timeline_setzoom(tl, level);
}

void zoomdrag_fn(void *object, Point p, int16_t down) {
  t_timeline *tl = live(object);
  if (!tl) {
    if (dragging == object) dragging = nullptr;
    return;
  }
  if (down) zoom_to(tl, p.h);
  else dragging = nullptr;
}

// ---- Track height drag ----

t_track *height_track = nullptr;
int16_t height_y = TL_NOX;

void height_line(t_timeline *tl, int16_t y) {
  void *saved = wind_setport(tl->tl_wind);
  if (!saved) return;
  PenMode(patXor);
  MoveTo(0, y);
  LineTo(right_edge(tl), y);
  PenNormal();
  MacSetPort((GrafPtr)saved);
}

void heightdrag_fn(void *object, Point p, int16_t down) {
  t_timeline *tl = live(object);
  t_track *t = height_track;
  if (!tl || !t || t->t_tl != tl) {
    if (dragging == object) dragging = nullptr;
    height_track = nullptr;
    return;
  }
  const int16_t y = p.v < t->t_top + kMinTrackHeight ? int16_t(t->t_top + kMinTrackHeight) : p.v;
  if (height_y != TL_NOX && (!down || y != height_y)) height_line(tl, height_y), height_y = TL_NOX;
  if (down) {
    if (height_y == TL_NOX) height_line(tl, y), height_y = y;
    return;
  }
  dragging = nullptr;
  height_track = nullptr;
  const int16_t h = int16_t(y - t->t_top);
  if (h != t->t_height) track_height(t, h);
  t->t_savedheight = t->t_height;
  for (t_track *o = tl->tl_first; o; o = o->t_next) o->t_redraw = 0xFFFF;
  timeline_setredraw(tl, 0x40);
}

void start_drag(t_timeline *tl, t_dragfn fn, Point p) {
  void *saved = wind_setport(tl->tl_wind);
  if (!saved) return;
  dragging = tl;
  wind_drag(fn, tl, p);
  if (object_isvalid(tl) && timeline_visible(tl)) MacSetPort((GrafPtr)saved);
}

// ---- Tracks ----

void deselect(t_track *t, t_tlevent *keep) {
  for (t_tlevent *e = t->t_first; e; e = e->e_next) {
    if (e == keep || !e->e_selected) continue;
    track_unframeevent(e, t);
    e->e_selected = 0;
    event_spool(e);
  }
}

// The current track's editing ends; the new one becomes current and active.
void select_track(t_timeline *tl, t_track *t) {
  t_track *old = tl->tl_current;
  if (old && old != t) {
    deselect(old, nullptr);
    old->t_active = 0;
  }
  if (t) t->t_active = 1;
  timeline_deselectall(tl);
  tl->tl_current = t;
}

// A click in the track area: a track's bottom edge starts the height drag; anything else is
// the track's own.
void trackarea_click(t_timeline *tl, Point p, t_atom_long dbl, t_atom_long mods) {
  int part = 0;
  t_track *t = timeline_trackhit(tl, p, &part);
  if (t && part == 3) {
    timeline_setmode(tl, TL_MODE_NONE);
    select_track(tl, t);
    height_track = t;
    height_y = TL_NOX;
    start_drag(tl, heightdrag_fn, p);
    return;
  }
  timeline_trackclick(tl, p, dbl != 0, mods);
}

void *tl_click(t_timeline *tl, Point p, t_atom_long dbl, t_atom_long mods) {
  t_wind *w = tl->tl_wind;
  if (!w) return nullptr;
  timeline_eraseloopline(tl);
  if (wind_defaultscroll(w, p, 0)) return nullptr;
  tl->tl_lastclick = p;
  const int16_t width = timeline_width(tl), height = timeline_height(tl);
  if (p.v < TL_HEADERBOTTOM && p.h < width - TL_BAR) {
    timeline_headerclick(tl, p, mods);
  } else if (std::abs(p.h - tl->tl_divider) <= 1) {
    timeline_endtrackediting(tl);
    tl->tl_dividerx = TL_NOX;
    start_drag(tl, dividerdrag_fn, p);
  } else if (p.v > height - TL_BAR && p.h < 72) {
    zoom_to(tl, p.h);
    start_drag(tl, zoomdrag_fn, p);
  } else if (p.h < width - TL_BAR) {
    trackarea_click(tl, p, dbl, mods);
  }
  return nullptr;
}

}  // namespace

bool timeline_dragging(void) { return dragging != nullptr; }

t_track *timeline_trackhit(t_timeline *tl, Point p, int *part) {
  *part = 0;
  for (t_track *t = tl->tl_first; t; t = t->t_next) {
    if (!t->t_visible) continue;
    if (t->t_top + 1 < p.v && p.v <= t->t_top + 1 + t->t_height) {
      if (std::abs(p.v - (t->t_top + t->t_height)) <= 1) *part = 3;
      else *part = p.h < tl->tl_divider ? 1 : 2;
      return t;
    }
  }
  return nullptr;
}

void timeline_deselectall(t_timeline *tl) {
  for (t_track *t = tl->tl_first; t; t = t->t_next)
    if (t->t_mode == 1) {
      t->t_mode = 0;
      track_invalidate(t, 0x0817, 0);
    }
}

int32_t timeline_selectedcount(t_timeline *tl) {
  int32_t n = 0;
  for (t_track *t = tl->tl_first; t; t = t->t_next) n += t->t_mode == 1;
  return n;
}

void timeline_endtrackediting(t_timeline *tl) {
  select_track(tl, nullptr);
  timeline_setmode(tl, TL_MODE_NONE);
}

void timeline_timedrag(t_timeline *tl, Point p) {
  timeline_erasemarker(tl, 0);
  tl->tl_draglinex = TL_NOX;
  timedrag_line(tl, p.h);
  timeline_putmarker(tl, p.h);
  tl->tl_savedmode = timeline_setmode(tl, TL_MODE_DRAGTIME);
  start_drag(tl, timedrag_fn, p);
}

void timeline_loopdrag(t_timeline *tl, Point p, t_atom_long mods) {
  tl->tl_savedmode = timeline_setmode(tl, TL_MODE_LOOPSEL);
  tl->tl_lastclick = p;
  const int32_t t = time_at(tl, p.h);
  if ((mods & shiftKey) && tl->tl_loopend > tl->tl_loopstart) {
    // The end nearer the mouse follows it; the other stays.
    const int64_t middle = (int64_t(tl->tl_loopstart) + tl->tl_loopend) / 2;
    tl->tl_loopanchor = t < middle ? tl->tl_loopend : tl->tl_loopstart;
  } else {
    tl->tl_loopanchor = t;
  }
  timeline_autoscrollbegin(tl, p);
  loop_show(tl, t);
  start_drag(tl, loopdrag_fn, p);
}

void timeline_clickmethods(void) { addmess((method)tl_click, "click", A_CANT, 0); }

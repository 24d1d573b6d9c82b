// The timeline's window: made when it is first shown, the redraw pass its redraw element runs
// (only what the redraw flags and the tracks' bits ask for), the full update, the tracks'
// vertical layout and the scroll ranges.
#include <algorithm>
#include <cmath>

#include "timeline/timeline_internal.h"
#include "toolbox/quickdraw.h"

namespace {

// Grow box, both scroll bars, close box, zoom box, the horizontal bar starting at a divider.
constexpr t_atom_long kWindowFlags = 3230;

// Makes the window's port current for the life of the object; nothing while it is hidden.
struct InWindow {
  explicit InWindow(t_timeline *tl) {
    ok = timeline_visible(tl) && tl->tl_wind->w_syswind;
    if (ok) saved = wind_setport(tl->tl_wind);
  }
  ~InWindow() {
    if (ok && saved) MacSetPort((GrafPtr)saved);
  }
  bool ok = false;
  void *saved = nullptr;
};

void *tl_wsize(t_timeline *tl, t_atom_long, t_atom_long) {
  timeline_setmode(tl, TL_MODE_NONE);
  timeline_layouttracks(tl);
  timeline_update(tl);
  return nullptr;
}

}  // namespace

int16_t timeline_width(t_timeline *tl) {
  return tl->tl_wind ? int16_t(tl->tl_wind->w_right - tl->tl_wind->w_left) : int16_t(tl->tl_rect[2] - tl->tl_rect[0]);
}

int16_t timeline_height(t_timeline *tl) {
  return tl->tl_wind ? int16_t(tl->tl_wind->w_bottom - tl->tl_wind->w_top) : int16_t(tl->tl_rect[3] - tl->tl_rect[1]);
}

void timeline_windowmethods(void) {
  addmess((method)tl_wsize, "wsize", A_CANT, 0);
  timeline_clickmethods();
  timeline_keymethods();
}

void timeline_front(t_timeline *tl) {
  if (!tl->tl_wind) {
    t_wind *w = wind_new(tl, tl->tl_rect[0], tl->tl_rect[1], tl->tl_rect[2], tl->tl_rect[3], kWindowFlags);
    if (!w) {
      error("timeline: %s: no room for its window", tl->tl_name->s_name);
      return;
    }
    tl->tl_wind = w;
    tl->tl_patcher.p_wind = w;
    if (tl->tl_box && tl->tl_embed) w->w_hideonclose++;
    if (_sym_P->s_thing) w->w_fixedtitle = 1;
    wind_settitle(w, tl->tl_name->s_name, 0);
    wind_setsmax(w, 0, 0);
    wind_setsval(w, 0, 0);
    tl->tl_markerx = TL_NOX;
    tl->tl_looplinex = TL_NOX;
  }
  const bool was = tl->tl_wind->w_vis;
  wind_vis(tl->tl_wind);
  if (!was) {
    timeline_layouttracks(tl);
    timeline_update(tl);
    object_method(tl, gensym("vis"));
  }
}

void timeline_freewindow(t_timeline *tl) {
  if (!tl->tl_wind) return;
  t_wind *w = tl->tl_wind;
  tl->tl_wind = nullptr;
  tl->tl_patcher.p_wind = nullptr;
  freeobject((t_object *)w);
}

void timeline_layouttracks(t_timeline *tl) {
  const int16_t limit = int16_t(timeline_height(tl) - TL_BAR);
  // How many leading tracks must go before the rest fits.
  int32_t total = TL_HEADERBOTTOM, count = 0;
  for (t_track *t = tl->tl_first; t; t = t->t_next) total += t->t_height, count++;
  if (total < limit || tl->tl_firstvisible < 0 || tl->tl_firstvisible >= count) tl->tl_firstvisible = 0;
  int32_t i = 0, y = TL_HEADERBOTTOM;
  for (t_track *t = tl->tl_first; t; t = t->t_next, i++) {
    t->t_index = i;
    if (i < tl->tl_firstvisible) {
      t->t_visible = 0;
      continue;
    }
    t->t_prevtop = t->t_top;
    t->t_top = int16_t(y);
    t->t_visible = y <= limit;
    y += t->t_height;
  }
  tl->tl_trackbottom = int16_t(y + 1);
  tl->tl_trackcount = int16_t(count);
  timeline_setscroll(tl);
}

void timeline_setscroll(t_timeline *tl) {
  const int16_t w = timeline_width(tl), limit = int16_t(timeline_height(tl) - TL_BAR);
  tl->tl_scrollunit = int32_t(double(tl->tl_displaysize) * (1.0 / 32767.0)) + 1;
  const int32_t u = tl->tl_scrollunit;
  const int32_t visible = int32_t(double(w - tl->tl_divider - TL_BAR) * tl->tl_zoomms / tl->tl_zoompix);
  const double m = double(visible / u), f = double(tl->tl_displaysize) / u;
  // Vertical positions: 1 + the leading tracks that must go before the rest fits.
  int32_t total = TL_HEADERBOTTOM, positions = 1;
  for (t_track *t = tl->tl_first; t; t = t->t_next) total += t->t_height;
  for (t_track *t = tl->tl_first; t && total > limit; t = t->t_next) total -= t->t_height, positions++;
  tl->tl_visiblespan = int32_t(m * u);
  if (!tl->tl_wind) return;
  wind_setsmax(tl->tl_wind, int16_t(m >= f ? 0 : std::min(f - m, 32767.0)), int16_t(positions));
  if (m >= f || (tl->tl_wind->w_hscroll != 0 && tl->tl_displaystart == 0)) {
    tl->tl_displaystart = 0;
    wind_setsval(tl->tl_wind, 0, int16_t(tl->tl_firstvisible));
  }
}

void timeline_followtime(t_timeline *tl, int32_t ms) {
  if (int64_t(ms) > int64_t(tl->tl_displaystart) + tl->tl_visiblespan || ms < tl->tl_displaystart) {
    int64_t start = int64_t(ms) - tl->tl_offset;
    if (start < 0) start = 0;
    if (int32_t(start) == tl->tl_displaystart) return;
    tl->tl_displaystart = int32_t(start);
    timeline_invalidate(0x0020, tl, 0x0406);
  }
}

RgnHandle timeline_scrollevents(t_timeline *tl, int32_t start, int32_t old) {
  const int16_t right = int16_t(timeline_width(tl) - TL_BAR), limit = int16_t(timeline_height(tl) - TL_BAR);
  const int16_t xo = timeline_MSToPos(tl, old), xn = timeline_MSToPos(tl, start);
  int32_t bottom = TL_HEADERBOTTOM;
  for (t_track *t = tl->tl_first; t; t = t->t_next) bottom += t->t_height;
  Rect area = {int16_t(TL_HEADERBOTTOM + 1), int16_t(tl->tl_divider + 1), int16_t(std::min<int32_t>(bottom, limit)), right};
  // A move forward by more than half the event area has little left to keep: drawn whole.
  if (xo > right || right - xn < xn - xo || area.bottom <= area.top || area.right <= area.left) return nullptr;
  RgnHandle uncovered = NewRgn();
  ScrollRect(&area, int16_t(xo - xn), 0, uncovered);
  RgnHandle saved = NewRgn();
  GetClip(saved);
  SetClip(uncovered);
  DisposeRgn(uncovered);
  return saved;
}

void timeline_scrollto(t_timeline *tl, int32_t start, uint16_t flags) {
  int64_t s = int64_t(start) - tl->tl_offset;
  if (s < 0) s = 0;
  if (int32_t(s) != tl->tl_displaystart) {
    // The event area's pixels move; only the uncovered strip is drawn again.
    InWindow in(tl);
    RgnHandle saved = in.ok ? timeline_scrollevents(tl, int32_t(s), tl->tl_displaystart) : nullptr;
    tl->tl_displaystart = int32_t(s);
    for (t_track *t = tl->tl_first; t; t = t->t_next) t->t_redraw |= 0x820;
    if (saved) {
      for (t_track *t = tl->tl_first; t; t = t->t_next) track_update(t);
      SetClip(saved);
      DisposeRgn(saved);
    }
    timeline_layouttracks(tl);
    // The scroll bar shows the new start; a "scroll" from it later is a change of its own.
    if (tl->tl_wind) {
      const int32_t h = tl->tl_scrollunit > 0 ? tl->tl_displaystart / tl->tl_scrollunit : 0;
      wind_setsval(tl->tl_wind, int16_t(h > 32767 ? 32767 : h), int16_t(tl->tl_firstvisible));
      tl->tl_lasthscroll = tl->tl_wind->w_hscroll;
      tl->tl_lastvscroll = tl->tl_wind->w_vscroll;
    }
  }
  if (!flags) return;
  tl->tl_redraw |= flags;
  timeline_redraw(tl);
}

void timeline_redraw(t_timeline *tl) {
  InWindow in(tl);
  if (!in.ok) return;  // hidden: the requests wait for the window's next showing
  const uint16_t f = tl->tl_redraw;
  // Tracks are marked either through the redraw list or by their bits alone: both are drawn.
  bool marked = tl->tl_redrawlist != nullptr;
  for (t_track *t = tl->tl_first; t && !marked; t = t->t_next) marked = t->t_redraw != 0;
  if (!f && !marked && !tl->tl_statusdirty) return;
  RgnHandle clip = NewRgn();
  GetClip(clip);
  if (f & 0x0040) timeline_layouttracks(tl);
  if (f & 0x0100) timeline_drawframe(tl);
  if (f & 0x0001) {
    timeline_drawzoomcontrol(tl);
    timeline_drawruler(tl);
    tl->tl_markerx = TL_NOX;
  }
  if (f & 0x0002) {
    timeline_drawlabels(tl);
    timeline_drawzoommarker(tl, tl->tl_zoomlevel);
  }
  if (f & 0x0400) timeline_drawloopbar(tl);
  if (f & 0x0020) timeline_drawbuttons(tl);
  if (f & 0x0008) timeline_drawtime(tl, tl->tl_time);
  if (f == 0x0008) timeline_movemarker(tl, tl->tl_time);
  if (f & 0x0004) timeline_drawmarker(tl, tl->tl_time);
  if (tl->tl_statusdirty) timeline_drawstatus(tl);
  tl->tl_statusdirty = 0;
  SetClip(clip);
  DisposeRgn(clip);
  if (f & 0x0040) {
    timeline_drawemptyarea(tl);
    timeline_drawdivider(tl);
  }
  for (t_track *t = tl->tl_first; t; t = t->t_next)
    if (t->t_redraw) track_update(t);
  if ((f & 0x0080) && !(f & 0x0040)) timeline_drawemptyarea(tl);
  for (t_track *t = tl->tl_redrawlist, *next; t; t = next) {
    next = t->t_nextredraw;
    t->t_nextredraw = nullptr;
    t->t_onredraw = 0;
  }
  tl->tl_redrawlist = nullptr;
  tl->tl_redraw = 0;
}

void timeline_update(t_timeline *tl) {
  InWindow in(tl);
  if (!in.ok) return;
  Rect all = {0, 0, timeline_height(tl), timeline_width(tl)};
  EraseRect(&all);
  timeline_layouttracks(tl);
  timeline_drawframe(tl);
  timeline_drawemptyarea(tl);
  timeline_drawruler(tl);
  timeline_drawlabels(tl);
  timeline_drawbuttons(tl);
  timeline_drawtime(tl, tl->tl_time);
  timeline_drawloopbar(tl);
  timeline_drawzoomcontrol(tl);
  timeline_drawzoommarker(tl, tl->tl_zoomlevel);
  timeline_drawstatus(tl);
  tl->tl_statusdirty = 0;
  for (t_track *t = tl->tl_first; t; t = t->t_next) {
    t->t_redraw = 0xFFFF;
    track_update(t);
  }
  tl->tl_markerx = TL_NOX;
  timeline_putmarker(tl, timeline_MSToPos(tl, tl->tl_time));
  timeline_drawdivider(tl);
  for (t_track *t = tl->tl_redrawlist, *next; t; t = next) {
    next = t->t_nextredraw;
    t->t_nextredraw = nullptr;
    t->t_onredraw = 0;
  }
  tl->tl_redrawlist = nullptr;
  tl->tl_redraw = 0;
}

// The timeline window's header controls: the places of the transport buttons, the clock button
// and the two menu buttons, what a press on each does, the ruler band and the loop bar a click
// leads to, and the layout defaults of a new timeline.
#include "kel/kel_draw.h"
#include "timeline/timeline_internal.h"
#include "toolbox/events.h"
#include "toolbox/quickdraw.h"

namespace {

Rect rect(int l, int t, int r, int b) { return Rect{int16_t(t), int16_t(l), int16_t(b), int16_t(r)}; }

bool inside(const Rect &r, Point p) { return p.h >= r.left && p.h < r.right && p.v >= r.top && p.v < r.bottom; }

const Rect kClockButton = rect(134, 5, 146, 17);

// The highlight of a pressed button goes when the mouse button comes up.
void button_release(void *object, Point, int16_t down) {
  auto *tl = static_cast<t_timeline *>(object);
  if (down || !object_isvalid(tl)) return;
  const Rect pressed = tl->tl_pressed;
  tl->tl_pressed = Rect{0, 0, 0, 0};
  timeline_drawtransport(tl, &pressed);
}

int32_t clamp_ms(int64_t ms) { return ms < 0 ? 0 : ms > INT32_MAX ? INT32_MAX : int32_t(ms); }

}  // namespace

Rect timeline_buttonrect(int which) { return rect(5 + 18 * which, 4, 20 + 18 * which, 19); }

void timeline_layoutdefaults(t_timeline *tl) {
  tl->tl_firstvisible = 0;
  tl->tl_displaystart = 0;
  tl->tl_divider = 102;
  tl->tl_insertbutton = rect(5, 26, 47, 47);
  tl->tl_menubutton = rect(51, 26, 92, 47);
  tl->tl_zoompix = 20.0f;
  tl->tl_zoomms = 1000;
  tl->tl_zoomlevel = 4;
  tl->tl_format = 2;
  tl->tl_rate = 24;
  tl->tl_step = 2000;
  tl->tl_divisions = 10;
  tl->tl_markerx = tl->tl_looplinex = tl->tl_draglinex = tl->tl_dividerx = TL_NOX;
}

void timeline_button(t_timeline *tl, int which) {
  // The action comes with the press, not the release.
  switch (which) {
    case TL_GOSTART: timeline_locaterequest(tl, 0); break;
    case TL_STEPBACK: timeline_locaterequest(tl, clamp_ms(int64_t(tl->tl_time) - tl->tl_step)); break;
    case TL_STOP: timeline_stop(tl); break;
    case TL_LOOPPLAY: timeline_playloop(tl); break;
    case TL_PLAYBUTTON: timeline_play(tl); break;
    case TL_STEPFORWARD: timeline_locaterequest(tl, clamp_ms(int64_t(tl->tl_time) + tl->tl_step)); break;
    case TL_GOEND: timeline_locaterequest(tl, tl->tl_endtime); break;
    default: return;
  }
  if (!object_isvalid(tl) || !timeline_visible(tl)) return;
  void *saved = wind_setport(tl->tl_wind);
  if (!saved) return;
  const Rect r = timeline_buttonrect(which);
  draw_hiliterect(&r, tl->tl_colour);
  tl->tl_pressed = r;
  Point local{int16_t(r.top + 1), int16_t(r.left + 1)};
  wind_drag(button_release, tl, local);
  MacSetPort((GrafPtr)saved);
}

bool timeline_headerclick(t_timeline *tl, Point p, t_atom_long mods) {
  if (inside(tl->tl_insertbutton, p)) {
    timeline_insertmenu(tl);
    return true;
  }
  if (inside(tl->tl_menubutton, p)) {
    timeline_trackmenu(tl);
    return true;
  }
  for (int i = 0; i < TL_BUTTONS; i++)
    if (inside(timeline_buttonrect(i), p)) {
      timeline_button(tl, i);
      return true;
    }
  // The ruler band: a Command-click locates there and plays; a click drags the time. Nothing
  // while playing.
  if (p.h > tl->tl_divider - 4 && p.v > 35 && p.v <= 40) {
    if (tl->tl_playstate == TL_PLAYING) return true;
    if (mods & cmdKey) {
      timeline_locaterequest(tl, clamp_ms(timeline_posToMS(tl, p.h)));
      timeline_play(tl);
    } else {
      timeline_eraseloopline(tl);
      timeline_timedrag(tl, p);
    }
    return true;
  }
  if (p.h > tl->tl_divider && p.v >= 42 && p.v <= 50) {
    timeline_loopdrag(tl, p, mods);
    return true;
  }
  if (inside(kClockButton, p)) {
    timeline_clockmenu(tl);
    return true;
  }
  return false;
}

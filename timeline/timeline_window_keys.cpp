// The timeline window's cursor, keys, idle passes, activation and scrolling, and the private
// entries the window, the menus and the patcher send it: showing and hiding, the Edit menu's
// state, the inspector, the status text and the file name.
#include <cstdlib>

#include "timeline/timeline_internal.h"
#include "toolbox/cursors.h"
#include "toolbox/events.h"
#include "toolbox/quickdraw.h"

namespace {

// Answers the messages sent to the timeline window by looking at the window mode tl_wmode and the
// current track tl_current, then acts itself or hands the message to a track. A track takes part
// only when its class has a method of the wanted name, so each lookup is tested before the call.
// Scrolling copies the window's scroll positions into the timeline, and the layout and redraw that
// follow come after those copies. The handlers are private to this code and become reachable once
// timeline_keymethods has bound them to their message names.
constexpr int16_t kArrow = 1, kHeightCursor = 4000, kDividerCursor = 4001;

void set_cursor(int16_t id) {
  wind_setcursor(id);
  if (id == kArrow) return;
  if (CursHandle c = GetCursor(id)) SetCursor(*c);
}

// A track's own handler of a window message, when its class has one.
method track_method(t_track *t, const char *name) { return t ? zgetfn(t, gensym(name)) : nullptr; }

// The targets are tried in a fixed order: the divider, then part 3 of a track, then the track's
// own cursor method, then the arrow. The first two return at once, so over them neither the
// track's method nor the loop line runs.
void *tl_cursor(t_timeline *tl, Point p, t_atom_long mods, t_atom_long active) {
  if (!timeline_visible(tl) || timeline_dragging()) return nullptr;
  const int16_t w = timeline_width(tl), h = timeline_height(tl);
  // One pixel on either side of the divider counts: with tl_divider at 100, p.h of 99, 100 or 101
  // matches.
  if (std::abs(p.h - tl->tl_divider) <= 1 && p.v >= TL_HEADERBOTTOM + 1 && p.v < h - TL_BAR) {
    set_cursor(kDividerCursor);
    return nullptr;
  }
  int part = 0;
  // Over the header or the bottom bar t stays null, which makes track_method return null and leads
  // to the arrow.
  t_track *t = p.v > TL_HEADERBOTTOM && p.v < h - TL_BAR ? timeline_trackhit(tl, p, &part) : nullptr;
  if (t && part == 3 && p.h >= 1 && p.h < w - TL_BAR) {
    set_cursor(kHeightCursor);
    return nullptr;
  }
  if (method m = track_method(t, "cursor")) m(t, p, mods, active);
  else set_cursor(kArrow);
  if (tl->tl_wmode != TL_MODE_DRAGTIME) timeline_loopline(tl, p);
  // With no current track the arrow wins, even over a cursor the track's own method has just set.
  if (!tl->tl_current) set_cursor(kArrow);
  return nullptr;
}

void *tl_key(t_timeline *tl, t_atom_long key, t_atom_long mods, t_atom_long extra) {
  if ((tl->tl_wmode == TL_MODE_TRACKEDIT || tl->tl_wmode == TL_MODE_TRACKSEL) && tl->tl_current)
    track_key(tl->tl_current, int16_t(key), mods, extra);
  return nullptr;
}

void *tl_widle(t_timeline *tl) {
  if (method m = track_method(tl->tl_current, "idle")) m(tl->tl_current);
  return nullptr;
}

void *tl_activate(t_timeline *tl, t_atom_long on) {
  // Deactivation changes nothing here, so t_active keeps its value.
  if (!on) return nullptr;
  if (tl->tl_current) {
    tl->tl_current->t_active = 1;
    track_invalidate(tl->tl_current, 0x0002, 0);
  } else {
    timeline_eraseloopline(tl);
  }
  return nullptr;
}

void *tl_scroll(t_timeline *tl) {
  t_wind *w = tl->tl_wind;
  if (!w) return nullptr;
  // The mode is dropped before the positions are compared, so even a scroll message without
  // movement ends it.
  timeline_setmode(tl, TL_MODE_NONE);
  if (w->w_vscroll == tl->tl_lastvscroll && w->w_hscroll == tl->tl_lasthscroll) return nullptr;
  tl->tl_lastvscroll = w->w_vscroll;
  tl->tl_lasthscroll = w->w_hscroll;
  tl->tl_firstvisible = w->w_vscroll;
  // The horizontal position counts steps of tl_scrollunit: 20 steps of 500 start the display at
  // 10000. The product is formed in 64 bits and then narrowed.
  tl->tl_displaystart = int32_t(int64_t(w->w_hscroll) * tl->tl_scrollunit);
  timeline_layouttracks(tl);
  timeline_invalidate(0xFFFF, tl, 0xFFFF);
  return nullptr;
}

// Every event with an "eventvis" ("eventinvis") method hears that the window was shown (hidden).
void tell_events(t_timeline *tl, const char *name) {
  t_symbol *s = gensym(name);
  for (t_track *t = tl->tl_first; t; t = t->t_next)
    for (t_tlevent *e = t->t_first; e; e = e->e_next) {
      method m = zgetfn(e, s);
      if (!m) continue;
      Rect r{0, 0, 0, 0};
      // An event's rectangle is relative to its track's top, so only top and bottom move: 5 and 20
      // in a track at 100 become 105 and 120. An event without one gets the empty rectangle.
      if (e->e_rect) r = Rect{int16_t(t->t_top + e->e_rect->top), e->e_rect->left, int16_t(t->t_top + e->e_rect->bottom), e->e_rect->right};
      m(e, &r);
    }
}

void *tl_vis(t_timeline *tl) {
  tell_events(tl, "eventvis");
  return nullptr;
}

void *tl_invis(t_timeline *tl) {
  tell_events(tl, "eventinvis");
  return nullptr;
}

// The Edit menu by window mode: word 0 Cut, Copy and Clear; word 1 Paste.
void *tl_chkmenu(t_timeline *tl, int16_t *state) {
  if (!state) return nullptr;
  timeline_eraseloopline(tl);
  method m = track_method(tl->tl_current, "t_chkmenu");
  switch (tl->tl_wmode) {
    case TL_MODE_TRACKEDIT:
      // Here the track alone decides; without a method the words stay as the sender set them.
      if (m) m(tl->tl_current, state);
      break;
    case TL_MODE_TRACKSEL:
      // Paste is enabled first, so the track's method can still overrule it.
      state[1] = 1;
      if (m) m(tl->tl_current, state);
      break;
    case TL_MODE_SETTIME:
    case TL_MODE_DRAGTIME:
    case TL_MODE_INSERT:
      break;
    default: state[1] = 1; break;
  }
  return nullptr;
}

void *tl_dialog(t_timeline *tl) {
  // A track being edited gets its own dialog, a selected track gets none, and the other modes open
  // the inspector if that hook is set.
  if (tl->tl_wmode == TL_MODE_TRACKEDIT) {
    if (method m = track_method(tl->tl_current, "t_dialog")) m(tl->tl_current);
  } else if (tl->tl_wmode != TL_MODE_TRACKSEL && patcher_inspector) {
    patcher_inspector((t_object *)tl, tl->tl_box ? tl->tl_box->b_patcher : nullptr, tl->tl_box);
  }
  return nullptr;
}

void *tl_info(t_timeline *tl) {
  timeline_front(tl);
  return tl_dialog(tl);
}

void *tl_post(t_timeline *tl, const char *text) {
  timeline_status(tl, text ? text : "");
  return nullptr;
}

void *tl_filename(t_timeline *tl, const char *name, t_atom_long path, t_atom_long format) {
  if (tl->tl_wind) wind_filename(tl->tl_wind, name, int16_t(path), int16_t(format));
  return nullptr;
}

}  // namespace

void timeline_keymethods(void) {
  // A_CANT leaves the arguments unchecked, so a sender has to match each handler's parameters
  // exactly.
  addmess((method)tl_cursor, "cursor", A_CANT, 0);
  addmess((method)tl_key, "key", A_CANT, 0);
  addmess((method)tl_widle, "widle", A_CANT, 0);
  addmess((method)tl_activate, "activate", A_CANT, 0);
  addmess((method)tl_scroll, "scroll", A_CANT, 0);
  addmess((method)tl_vis, "vis", A_CANT, 0);
  addmess((method)tl_invis, "invis", A_CANT, 0);
  addmess((method)tl_chkmenu, "chkmenu", A_CANT, 0);
  addmess((method)tl_dialog, "dialog", A_CANT, 0);
  addmess((method)tl_info, "info", A_CANT, 0);
  addmess((method)tl_post, "post", A_CANT, 0);
  addmess((method)tl_filename, "filename", A_CANT, 0);
}

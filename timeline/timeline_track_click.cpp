// A track edited in place: its modes and their status texts, clicks in its header and its event
// area, the move, resize and selection drags, the selection of its events, name editing, keys,
// activation, idle and the cursor.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kel/kel_draw.h"
#include "shell/windows/wind_internal.h"
#include "timeline/timeline_internal.h"
#include "toolbox/events.h"
#include "toolbox/quickdraw.h"

namespace {

// Turns mouse, key, idle and cursor calls into changes to a track and its events.
// timeline_trackclick finds the track and track_click picks the header box or the event area. A
// press that may become a drag fills the one shared drag record, then drag_begin hands drag_step
// to the window; it runs a follow step while the button is down and a release step at the end.
// track_setmode ties these together, since the mode decides what later clicks and keys do. Event
// rectangles are stored relative to the track's top and converted whenever they meet window
// coordinates.
constexpr t_atom_long kCommand = 0x100, kShift = 0x200, kOption = 0x800;
constexpr uint16_t kNoResize = 0x08;

enum DragKind { DRAG_NONE, DRAG_MOVE, DRAG_RESIZE, DRAG_SELECT, DRAG_ICON };

// The drag in progress (one per process: the mouse makes one at a time).
struct TrackDrag {
  DragKind kind = DRAG_NONE;
  t_timeline *tl = nullptr;
  t_track *track = nullptr;
  // Null for selection and icon drags, which have no single event; drag_step checks it only when
  // it is set.
  t_tlevent *event = nullptr;
  uint32_t starttick = 0;
  Point start{};      // mouse-down point, window coordinates
  bool shift = false;
  // Selection: true until the mouse first leaves the small square around the start point.
  bool waiting = false;
  // Kept as a time and not as a pixel, so the starting edge stays on the same moment when the
  // display scrolls.
  int32_t anchor = 0;  // drag selection: the time at the start point
  std::vector<std::pair<t_tlevent *, char>> states;  // drag selection with Shift: states at start
  RgnHandle outline = nullptr;  // move: the frames of the selected events
  int16_t dh = 0, dv = 0;       // move: the outline's offset as drawn
  Rect feedback{};              // resize and selection: the rectangle as drawn
  // Has to match what is on the screen: the feedback is XORed, so a wrong value would leave a
  // figure behind or draw one where it should vanish.
  bool drawn = false;
  int32_t startdisplay = 0;  // the display start at the mouse-down
  int32_t startms = 0;       // move: the time under the mouse-down point
  int16_t startleft = 0;     // resize: the event's left edge at the mouse-down
};

TrackDrag drag;

Rect rect(int l, int t, int r, int b) { return Rect{int16_t(t), int16_t(l), int16_t(b), int16_t(r)}; }

// The right and bottom edges lie outside, so boxes that touch don't both claim a point.
bool in_rect(Point p, const Rect &r) { return p.h >= r.left && p.h < r.right && p.v >= r.top && p.v < r.bottom; }

bool shown(t_track *t) { return t && t->t_tl && timeline_visible(t->t_tl) && t->t_tl->tl_wind->w_syswind; }

// Compares addresses only and never looks inside the track it is given, so it can be asked about
// one that may be freed.
bool track_alive(t_timeline *tl, t_track *t) {
  for (t_track *u = tl->tl_first; u; u = u->t_next)
    if (u == t) return true;
  return false;
}

bool event_alive(t_track *t, t_tlevent *e) {
  for (t_tlevent *u = t->t_first; u; u = u->e_next)
    if (u == e) return true;
  return false;
}

// Only the vertical places are shifted by the track's top; the horizontal ones are already the
// window's. The event must have a rectangle.
Rect window_rect(t_tlevent *e, t_track *t) {
  const t_boxrect *r = e->e_rect;
  return rect(r->left, t->t_top + r->top, r->right, t->t_top + r->bottom);
}

// Header places of a track (window coordinates).
Rect number_box(t_track *t) { return rect(2, t->t_top + 2, 17, t->t_top + 18); }
Rect icon_box(t_track *t) { return rect(19, t->t_top + 3, 35, t->t_top + 19); }
Rect mute_box(t_track *t) {
  const int16_t d = t->t_tl->tl_divider;
  return rect(d - 14, t->t_top + 5, d - 2, t->t_top + 17);
}
Rect name_text(t_track *t) {
  t_timeline *tl = t->t_tl;
  // The name ends further left when the mute box is shown: with the divider at 120 its right edge
  // is 101 instead of 115, clear of the box that starts at 106.
  const int16_t e = tl->tl_showmute ? int16_t(tl->tl_divider - 14) : tl->tl_divider;
  return rect(41, t->t_top + 5, e - 5, t->t_top + 17);
}

bool answers(t_object *x, const char *sel) { return x && zgetfn(x, gensym(sel)); }

// Calls an event's method with its rectangle in window coordinates and drawing clipped to the
// track, as editors expect when they draw.
template <typename F>
void in_window(t_track *t, t_tlevent *e, F f) {
  if (!e->e_rect) {
    f();
    return;
  }
  Rect clip;
  void *saved = track_setport(t);
  track_clipBegin(t, &clip);
  // The shift is undone by subtraction and not from a saved copy, so a change the event makes to
  // its own rectangle during the call is kept.
  e->e_rect->top = int16_t(e->e_rect->top + t->t_top);
  e->e_rect->bottom = int16_t(e->e_rect->bottom + t->t_top);
  f();
  // The event may have gone (Backspace in an empty field deletes it).
  if (event_alive(t, e) && e->e_rect) {
    e->e_rect->top = int16_t(e->e_rect->top - t->t_top);
    e->e_rect->bottom = int16_t(e->e_rect->bottom - t->t_top);
  }
  track_clipEnd(t);
  if (saved) MacSetPort((GrafPtr)saved);
}

bool takes_input(t_tlevent *e) { return e && e->e_takesinput; }

void status_mode(t_track *t, int16_t mode) {
  t_timeline *tl = t->t_tl;
  char buf[64];
  const int n = int(t->t_index + 1);
  switch (mode) {
    case TRACK_IDLE: std::snprintf(buf, sizeof buf, "Idle"); break;
    case TRACK_SELECTED: {
      int count = 0;
      // Runs after the new mode is stored, so this track is in the count.
      for (t_track *u = tl->tl_first; u; u = u->t_next) count += u->t_mode == TRACK_SELECTED;
      if (count >= 2) std::snprintf(buf, sizeof buf, "%d Tracks Selected", count);
      else std::snprintf(buf, sizeof buf, "Track %d Selected", n);
      break;
    }
    case TRACK_NAME: std::snprintf(buf, sizeof buf, "Edit Track %d Name", n); break;
    case TRACK_EVENTS: std::snprintf(buf, sizeof buf, "Select Event in Track %d", n); break;
    case TRACK_EDITEVENT: std::snprintf(buf, sizeof buf, "Edit Event in Track %d", n); break;
    case TRACK_ADDEVENT: std::snprintf(buf, sizeof buf, "Add Event to Track %d", n); break;
    case TRACK_MOVE: std::snprintf(buf, sizeof buf, "Move Event in Track %d", n); break;
    case TRACK_DRAGSELECT: std::snprintf(buf, sizeof buf, "Drag Select Event in Track %d", n); break;
    default: buf[0] = 0; break;
  }
  timeline_status(tl, buf);
}

// ---- drag feedback ----

// XOR drawing in the window, clipped to the track; drawing twice removes it.
template <typename F>
void feedback(t_track *t, F f) {
  if (!shown(t)) return;
  Rect clip;
  void *saved = track_setport(t);
  track_clipBegin(t, &clip);
  PenState pen;
  GetPenState(&pen);
  // The caller's pen is saved and put back, because XOR mode and the grey pattern would otherwise
  // carry over into later drawing.
  PenMode(patXor);
  PenPat(&draw_patterns()->grey);
  f();
  SetPenState(&pen);
  track_clipEnd(t);
  if (saved) MacSetPort((GrafPtr)saved);
}

void toggle_rect(t_track *t, const Rect &r) {
  feedback(t, [&] {
    Rect x = r;
    // A rectangle without width or height is drawn one pixel wide or high. The same input gives
    // the same figure, so the second call still erases the first.
    if (x.right <= x.left) x.right = int16_t(x.left + 1);
    if (x.bottom <= x.top) x.bottom = int16_t(x.top + 1);
    FrameRect(&x);
  });
}

void toggle_outline(t_track *t) {
  if (!drag.outline) return;
  feedback(t, [&] {
    // The region is moved only for drawing and then put back, so it stays at its mouse-down place
    // and rounding or repeated steps can't add up.
    OffsetRgn(drag.outline, drag.dh, drag.dv);
    FrameRgn(drag.outline);
    OffsetRgn(drag.outline, int16_t(-drag.dh), int16_t(-drag.dv));
  });
}

void show_times(t_track *t, int16_t left, int16_t right) {
  if (!shown(t)) return;
  void *saved = track_setport(t);
  track_drawDragTime(t, track_posToMS(t, left), track_posToMS(t, right));
  if (saved) MacSetPort((GrafPtr)saved);
}

void erase_times(t_track *t) {
  if (!shown(t)) return;
  void *saved = track_setport(t);
  track_eraseDragTime(t);
  if (saved) MacSetPort((GrafPtr)saved);
}

void end_drag() {
  // The region is disposed of before the record is reset, since the reset drops the only handle to
  // it. Safe to repeat: an empty record has no region.
  if (drag.outline) DisposeRgn(drag.outline);
  drag = TrackDrag{};
}

int16_t clamp_v(t_track *t, int16_t v) {
  return int16_t(std::clamp<int>(v, t->t_top, t->t_top + t->t_height));
}

// How far the display's pixels moved right since the drag began (left when negative).
int16_t scrolled(t_track *t) {
  t_timeline *tl = t->t_tl;
  // If the display start went from 1000 ms to 500 ms at 10 ms a pixel, the content moved 50 pixels
  // to the right and the result is 50.
  return int16_t(timeline_MSToPos(tl, drag.startdisplay) - timeline_MSToPos(tl, tl->tl_displaystart));
}

void after_drag_mode(t_track *t) {
  // Event editing resumes only when the current event takes input and is the only one selected.
  const bool one = track_selectedcount(t) == 1;
  track_setmode(t, takes_input(t->t_current) && one ? TRACK_EDITEVENT : TRACK_EVENTS);
}

// ---- move drag ----

void move_follow(t_track *t, Point p) {
  const Rect b = (*drag.outline)->rgnBBox;
  // The outline is kept where it was at the mouse-down: a scroll since then moves it too.
  int16_t dh = int16_t(p.h - drag.start.h + scrolled(t));
  const int16_t zero = timeline_MSToPos(t->t_tl, 0);
  // The outline may not go left of time 0: with its left edge at 50 and time 0 at pixel 40, an
  // offset of -30 becomes -10.
  if (b.left + dh < zero) dh = int16_t(zero - b.left);
  const int16_t dv = int16_t(clamp_v(t, p.v) - drag.start.v);
  // Nothing is redrawn while the offset is unchanged, which avoids flicker. When drawn is false
  // the step goes on, so the outline returns after a scroll.
  if (dh == drag.dh && dv == drag.dv && drag.drawn) return;
  if (drag.drawn) toggle_outline(t);
  drag.dh = dh;
  drag.dv = dv;
  toggle_outline(t);
  drag.drawn = true;
  show_times(t, int16_t(b.left + dh), int16_t(b.right + dh));
}

void move_release(t_track *t, Point p) {
  erase_times(t);
  if (drag.drawn) toggle_outline(t);
  t_timeline *tl = t->t_tl;
  // The shift is the difference of two times, so scrolling during the drag is already included.
  const int32_t dt = timeline_posToMS(tl, p.h) - drag.startms;
  const int16_t dv = int16_t(clamp_v(t, p.v) - drag.start.v);
  if (dt || dv) {
    track_moveselected(t, dt, dv, false);
    // Starts have changed, so the next event to play is looked up again.
    track_findnext(t);
    if (dt) timeline_setscroll(tl);
  }
  after_drag_mode(t);
}

void move_start(t_track *t, t_tlevent *e, Point p) {
  // Clears whatever an earlier drag left before the record is filled.
  end_drag();
  drag.kind = DRAG_MOVE;
  drag.tl = t->t_tl;
  drag.track = t;
  drag.event = e;
  drag.start = p;
  drag.startdisplay = t->t_tl->tl_displaystart;
  drag.startms = timeline_posToMS(t->t_tl, p.h);
  drag.outline = NewRgn();
  RgnHandle r = NewRgn();
  // The outline joins the frames of all selected events, so a group moves as one figure.
  for (t_tlevent *s = t->t_first; s; s = s->e_next) {
    if (!s->e_selected || !s->e_rect) continue;
    Rect f = window_rect(s, t);
    RectRgn(r, &f);
    UnionRgn(drag.outline, r, drag.outline);
  }
  DisposeRgn(r);
  track_setmode(t, TRACK_MOVE);
  // The first step runs at once, so outline and times show before the mouse moves.
  move_follow(t, p);
}

// ---- resize drag ----

void resize_follow(t_track *t, Point p) {
  t_tlevent *e = drag.event;
  Rect r = drag.feedback;
  // The left edge follows the scrolling content while the right edge follows the mouse. The bottom
  // follows the mouse only for boxes with this flag; otherwise it stays at the event's own.
  r.left = int16_t(drag.startleft + scrolled(t));
  r.right = p.h;
  r.bottom = (e->e_box && (e->e_box->b_flagsb & 0x01)) ? p.v : int16_t(t->t_top + e->e_rect->bottom);
  if (drag.drawn && std::memcmp(&r, &drag.feedback, sizeof r) == 0) return;
  if (drag.drawn) toggle_rect(t, drag.feedback);
  drag.feedback = r;
  toggle_rect(t, r);
  drag.drawn = true;
  // With Option held the length is shown in place of the start and end times.
  if (modifiers_get() & kOption) {
    char len[32], text[48];
    timeline_formattime(t->t_tl, track_pixToMS(t, int16_t(std::max(0, r.right - r.left))), len);
    std::snprintf(text, sizeof text, "Dur %s", len);
    if (shown(t)) {
      void *saved = track_setport(t);
      track_drawDragParam(t, text);
      if (saved) MacSetPort((GrafPtr)saved);
    }
  } else {
    show_times(t, r.left, r.right);
  }
}

void resize_release(t_track *t, Point p) {
  t_tlevent *e = drag.event;
  if (drag.drawn) toggle_rect(t, drag.feedback);
  // The event is erased while its rectangle still has the old size; after the change the old area
  // would no longer be known.
  track_eraseevent(e, t);
  track_unframeevent(e, t);
  t_boxrect *r = e->e_rect;
  r->left = int16_t(drag.startleft + scrolled(t));
  // Width and height are kept at 2 pixels or more, so dragging past the left edge can't turn the
  // event inside out.
  r->right = int16_t(std::max<int>(p.h, r->left + 2));
  if (e->e_box && (e->e_box->b_flagsb & 0x01)) r->bottom = int16_t(std::max<int>(p.v - t->t_top, r->top + 2));
  else r->bottom = int16_t(std::max<int>(r->bottom, r->top + 2));
  t_timeline *tl = t->t_tl;
  // The new length comes from the width and the zoom: 50 pixels at 1000 ms per 100 pixels give 500
  // ms.
  e->e_duration = int32_t(double(r->right - r->left) * tl->tl_zoomms / tl->tl_zoompix);
  track_spoolend(t, e);
  timeline_setdirty(tl);
  erase_times(t);
}

void resize_start(t_track *t, t_tlevent *e, Point p) {
  end_drag();
  drag.kind = DRAG_RESIZE;
  drag.tl = t->t_tl;
  drag.track = t;
  drag.event = e;
  drag.start = p;
  // The top of the feedback is set here once; resize_follow changes only the other three sides.
  drag.feedback = window_rect(e, t);
  drag.startdisplay = t->t_tl->tl_displaystart;
  drag.startleft = drag.feedback.left;
  resize_follow(t, p);
}

// ---- drag selection ----

bool meets(t_tlevent *e, t_track *t, const Rect &r) {
  if (!e->e_rect) return false;
  Rect a = window_rect(e, t), x;
  Rect n = r;
  // A drag to the left or upwards gives crossed edges, so they are swapped: 80..50 becomes 50..80.
  // An empty side gets one pixel, since SectRect finds no overlap with an empty rectangle.
  if (n.right < n.left) std::swap(n.left, n.right);
  if (n.bottom < n.top) std::swap(n.top, n.bottom);
  if (n.right == n.left) n.right++;
  if (n.bottom == n.top) n.bottom++;
  return SectRect(&a, &n, &x);
}

void select_follow(t_track *t, Point p) {
  // Until the mouse leaves a square of 3 pixels around the start, no selection is drawn. Once it
  // has left, the add-event menu can't come up in this drag any more.
  if (drag.waiting) {
    const bool inside = p.h >= drag.start.h - 3 && p.h < drag.start.h + 3 && p.v >= drag.start.v - 3 &&
                        p.v < drag.start.v + 3;
    if (!inside) {
      drag.waiting = false;
    } else {
      if (TickCount() - drag.starttick > 25) {
        // Held still: the drag becomes the add-event menu at the mouse.
        if (drag.drawn) toggle_rect(t, drag.feedback);
        const Point at = p;
        // The record is cleared before the menu opens, so nothing from the drag may be used after
        // this.
        end_drag();
        track_setmode(t, TRACK_ADDEVENT);
        track_addeventmenu(t, at);
      }
      return;
    }
  }
  Rect r = rect(timeline_MSToPos(t->t_tl, drag.anchor), drag.start.v, p.h, clamp_v(t, p.v));
  if (drag.drawn && std::memcmp(&r, &drag.feedback, sizeof r) == 0) return;
  if (drag.drawn) toggle_rect(t, drag.feedback);
  for (t_tlevent *e = t->t_first; e; e = e->e_next) {
    bool want = meets(e, t, r);
    // With Shift, events inside the rectangle take the opposite of their state at the mouse-down
    // and those outside get that state back. Comparing with the current state would flip them
    // again at every step.
    if (drag.shift) {
      char was = 0;
      for (auto &s : drag.states)
        if (s.first == e) was = s.second;
      want = want ? !was : was;
    }
    if (want && !e->e_selected) track_selectevent(t, e);
    else if (!want && e->e_selected) track_deselectevent(t, e);
  }
  drag.feedback = r;
  toggle_rect(t, r);
  drag.drawn = true;
  show_times(t, std::min(r.left, r.right), std::max(r.left, r.right));
}

void select_release(t_track *t, Point) {
  erase_times(t);
  if (drag.drawn) toggle_rect(t, drag.feedback);
  after_drag_mode(t);
}

void select_start(t_track *t, Point p, bool shift) {
  end_drag();
  drag.kind = DRAG_SELECT;
  drag.tl = t->t_tl;
  drag.track = t;
  drag.shift = shift;
  drag.starttick = TickCount();
  drag.start = p;
  drag.waiting = true;
  drag.anchor = std::max(0, timeline_posToMS(t->t_tl, p.h));
  if (shift) {
    // The states are noted for the whole track before anything changes. Later the pointers are
    // only compared with events still in the list.
    for (t_tlevent *e = t->t_first; e; e = e->e_next) drag.states.emplace_back(e, e->e_selected);
  } else {
    track_deselectall(t);
  }
  drag.feedback = rect(p.h, p.v, p.h, p.v);
  track_setmode(t, TRACK_DRAGSELECT);
}

// ---- the icon box held down ----

void icon_follow(t_track *t, Point) {
  // A release before 11 ticks have passed brings up no menu. The drag ends first, so later steps
  // find nothing to do.
  if (TickCount() - drag.starttick < 11) return;
  end_drag();
  track_templatemenu(t);
}

// Takes the drag's feedback off the event area before the display scrolls under it.
void hide_feedback(void *) {
  t_track *t = drag.track;
  if (!drag.drawn) return;
  if (drag.kind == DRAG_MOVE) toggle_outline(t);
  else toggle_rect(t, drag.feedback);
  // The next follow step sees that nothing is drawn and draws the figure anew at its scrolled
  // place.
  drag.drawn = false;
}

void drag_step(void *, Point p, int down) {
  if (drag.kind == DRAG_NONE) return;
  t_track *t = drag.track;
  // The track or the dragged event may have gone while the mouse was down.
  if (!drag.tl || !track_alive(drag.tl, t) || (drag.event && !event_alive(t, drag.event))) {
    end_drag();
    return;
  }
  // Kept aside because a follow step may end the drag and clear the record.
  const DragKind kind = drag.kind;
  if (down) {
    // Past either end of the event area the display scrolls, the feedback following it.
    if (kind == DRAG_MOVE || kind == DRAG_RESIZE || kind == DRAG_SELECT)
      timeline_autoscroll(drag.tl, p, hide_feedback, nullptr);
    switch (kind) {
      case DRAG_MOVE: move_follow(t, p); break;
      case DRAG_RESIZE: resize_follow(t, p); break;
      case DRAG_SELECT: select_follow(t, p); break;
      case DRAG_ICON: icon_follow(t, p); break;
      default: break;
    }
    return;
  }
  // The icon drag has no release step; it just ends.
  switch (kind) {
    case DRAG_MOVE: move_release(t, p); break;
    case DRAG_RESIZE: resize_release(t, p); break;
    case DRAG_SELECT: select_release(t, p); break;
    default: break;
  }
  // Comes last, since the release steps still read the record.
  end_drag();
}

// The record must be filled before this is called, as its start point is used here and drag_step
// reads the rest.
void drag_begin(t_track *t) {
  timeline_autoscrollbegin(t->t_tl, drag.start);
  if (t->t_tl->tl_wind) wind_drag_start(t->t_tl->tl_wind, drag_step, nullptr);
}

// ---- name editing ----

// A click in the name of the current track: the first opens the name for editing with all of it
// selected; later ones place the insertion point, a double-click selects it all again.
void name_edit(t_track *t, const Point *p, bool dbl, t_atom_long mods) {
  if (!t->t_active || !shown(t)) return;
  void *saved = track_setport(t);
  Rect r = name_text(t);
  // The text field is made on first use and then kept for the track's life; only its rectangles
  // are renewed, since the track or the divider may have moved.
  if (!t->t_nameedit) t->t_nameedit = TENew(&r, &r);
  TEHandle te = t->t_nameedit;
  if (!te) {
    if (saved) MacSetPort((GrafPtr)saved);
    return;
  }
  (*te)->destRect = r;
  (*te)->viewRect = r;
  if (t->t_mode == TRACK_NAME && p) {
    if (dbl) TESetSelect(0, 32767, te);
    else TEClick(*p, (mods & kShift) != 0, te);
  } else {
    // Also reached without a point, as from track_editname. The field is then filled from the
    // stored name again, even if editing was already under way.
    track_setmode(t, TRACK_NAME);
    const char *name = t->t_name ? t->t_name->s_name : "";
    TESetText(name, int32_t(std::strlen(name)), te);
    TESetSelect(0, 32767, te);
  }
  EraseRect(&r);
  TEUpdate(&r, te);
  TEActivate(te);
  if (saved) MacSetPort((GrafPtr)saved);
}

void name_click(t_track *t, Point p, bool dbl, t_atom_long mods) { name_edit(t, &p, dbl, mods); }

void name_key(t_track *t, int16_t key) {
  TEHandle te = t->t_nameedit;
  if (!te) return;
  if (key == 3 || key == 13) {
    // Enter and Return don't store the name here: leaving the name mode makes track_setmode call
    // track_endnameedit, which does.
    track_setmode(t, TRACK_IDLE);
    return;
  }
  void *saved = track_setport(t);
  if (key == 27) {
    // Escape selects the whole text and leaves the editing open.
    TESetSelect(0, 32767, te);
  } else {
    TEKey(key, te);
    timeline_setdirty(t->t_tl);
  }
  if (shown(t)) {
    Rect r = (*te)->viewRect;
    EraseRect(&r);
    TEUpdate(&r, te);
  }
  if (saved) MacSetPort((GrafPtr)saved);
}

// ---- the event area ----

void area_click(t_track *t, Point p, bool dbl, t_atom_long mods) {
  p.v = clamp_v(t, p.v);
  t_tlevent *e = track_hitevent(t, p);
  if (!e) {
    // On empty ground Option opens the add-event menu, a double-click selects the track, and a
    // plain press starts a drag selection, with Shift adding to what is selected.
    if (mods & kOption) {
      track_setmode(t, TRACK_ADDEVENT);
      track_addeventmenu(t, p);
    } else if (dbl) {
      track_setmode(t, TRACK_SELECTED);
    } else {
      select_start(t, p, (mods & kShift) != 0);
      drag_begin(t);
    }
    return;
  }
  if (mods & kCommand) {
    // A Command-click plays the event by itself: it starts now, and a node set for its duration
    // later calls eventEnd for each of its receivers.
    track_eventstart(e);
    event_schedulenode(t, TLNODE_ABSOLUTE, e,
                       [](t_tlevent *ev, intptr_t, intptr_t) {
                         method fn = zgetfn(ev, gensym("eventEnd"));
                         if (!fn) return;
                         for (t_tlrecvnode *r = ev->e_receivers; r; r = r->next)
                           if (r->receiver) ((void *(*)(void *, void *))fn)(ev, r->receiver);
                       },
                       0, 0, e->e_duration);
    return;
  }
  // The resize corner is tested before the selection is touched, so resizing leaves the selection
  // as it was.
  if (event_growTest(e, p.h, int16_t(p.v - t->t_top))) {
    resize_start(t, e, p);
    drag_begin(t);
    return;
  }
  if (e == t->t_current && t->t_mode == TRACK_EDITEVENT) {
    bool onframe = false;
    {
      const Rect r = window_rect(e, t);
      // A point within one pixel of an edge counts as on the frame: with the left edge at 100, 99
      // to 101 do. There the event is moved; further inside, the click belongs to the event
      // itself.
      onframe = std::abs(p.v - r.top) <= 1 || std::abs(p.v - (r.bottom - 1)) <= 1 || std::abs(p.h - r.left) <= 1 ||
                std::abs(p.h - (r.right - 1)) <= 1;
    }
    if (onframe) {
      track_setmode(t, TRACK_EDITEVENT);
      track_hilite(t, e, false);
      move_start(t, e, p);
      drag_begin(t);
      return;
    }
    if (answers((t_object *)e, "click")) {
      method fn = zgetfn(e, gensym("click"));
      in_window(t, e, [&] { ((void *(*)(void *, Point, t_atom_long, t_atom_long))fn)(e, p, dbl, mods); });
    }
    return;
  }
  if (e == t->t_current && takes_input(e) && dbl) {
    track_setmode(t, TRACK_EDITEVENT);
    track_hilite(t, e, true);
  }
  // A plain press on a selected event keeps the whole selection, so a group can be dragged by any
  // of its members.
  if (e->e_selected) {
    if (mods & kShift) {
      track_deselectevent(t, e);
      return;
    }
    if (dbl && answers((t_object *)e, "dblclick")) {
      object_method(e, gensym("dblclick"));
      return;
    }
  } else {
    if (!(mods & kShift)) {
      track_deselectall(t);
    } else if (takes_input(e) && t->t_mode == TRACK_EDITEVENT && track_selectedcount(t) == 1) {
      track_setmode(t, TRACK_EDITEVENT);
      if (t->t_current) track_hilite(t, t->t_current, false);
    }
    // From here on the event is selected, which move_start needs to include it in the outline.
    track_selectevent(t, e);
  }
  move_start(t, e, p);
  drag_begin(t);
}

}  // namespace

// ---- modes ----

int16_t track_setmode(t_track *t, int16_t mode) {
  if (!t) {
    post_checkfailed("timeline: null track mode control");
    return 0;
  }
  t_timeline *tl = t->t_tl;
  // Read first: the window mode's change may deselect the selected tracks.
  const int16_t old = t->t_mode;
  timeline_setmode(tl, mode == TRACK_SELECTED ? TL_MODE_TRACKSEL : TL_MODE_TRACKEDIT);
  if (mode == TRACK_IDLE || mode == TRACK_SELECTED || mode == TRACK_NAME) track_deselectall(t);
  // Stored before the loop below, so this track is not among those set back to idle.
  t->t_mode = mode;
  if (old == TRACK_NAME && mode != TRACK_NAME) track_endnameedit(t);
  if (old == TRACK_SELECTED && mode != TRACK_SELECTED) {
    // Several tracks can be selected together, and leaving that mode on one of them ends it for
    // all.
    for (t_track *u = tl->tl_first; u; u = u->t_next)
      if (u->t_mode == TRACK_SELECTED) {
        u->t_mode = TRACK_IDLE;
        track_invalidate(u, 0x0F1F, 0);
      }
    if (old != mode) track_invalidate(t, 0x0F1F, 0);
  }
  if (mode == TRACK_SELECTED) track_invalidate(t, 0x0008, 0);
  status_mode(t, mode);
  return old;
}

// Makes one track current and active and puts the others to rest, which ends their name editing
// and event selection. With null, all are put to rest and none is current.
void timeline_selecttrack(t_timeline *tl, t_track *t) {
  for (t_track *u = tl->tl_first; u; u = u->t_next) {
    if (u == t) continue;
    if (u->t_mode != TRACK_IDLE || u->t_active) {
      track_activate(u, false);
      track_invalidate(u, 0x0F1F, 0);
    }
  }
  tl->tl_current = t;
  if (t) t->t_active = 1;
}

t_track *timeline_trackat(t_timeline *tl, int16_t y) {
  for (t_track *t = tl->tl_first; t; t = t->t_next) {
    if (!t->t_visible) continue;
    // The top line is excluded and the bottom one included: a track at 20 with height 42 takes 21
    // to 62, so neighbours don't overlap.
    if (t->t_top < y && y <= t->t_top + t->t_height) return t;
  }
  return nullptr;
}

void timeline_setdirty(t_timeline *tl) {
  if (tl->tl_wind) wind_dirty(tl->tl_wind);
}

// ---- selection ----

int32_t track_selectedcount(t_track *t) {
  int32_t n = 0;
  for (t_tlevent *e = t->t_first; e; e = e->e_next) n += e->e_selected ? 1 : 0;
  return n;
}

// Records the highlight in the box even when the track isn't shown; only the event's own activate
// call needs the window.
void track_hilite(t_track *t, t_tlevent *e, bool on) {
  if (!e || !e->e_box) return;
  if (on) e->e_box->b_flagsb |= TL_EVENT_HILITE;
  else e->e_box->b_flagsb &= uint16_t(~TL_EVENT_HILITE);
  if (shown(t) && answers((t_object *)e, "activate"))
    in_window(t, e, [&] { object_method(e, gensym("activate"), (void *)(intptr_t)(on ? 1 : 0)); });
}

void track_selectevent(t_track *t, t_tlevent *e) {
  // Without an event only the current one is deselected; other selected events stay.
  if (!e) {
    if (t_tlevent *c = t->t_current) {
      track_hilite(t, c, false);
      track_unframeevent(c, t);
      c->e_selected = 0;
    }
    t->t_current = nullptr;
    return;
  }
  if (!e->e_selected) {
    e->e_selected = 1;
    track_frameevent(t, e);
  }
  const int32_t n = track_selectedcount(t);
  // The current event is the one that gets input, so it is set only while it is the sole selected
  // event. From two on, the highlight goes and there is none.
  if (n == 1 && takes_input(e)) {
    t->t_current = e;
    track_hilite(t, e, true);
  } else if (n >= 2) {
    if (t->t_current) track_hilite(t, t->t_current, false);
    t->t_current = nullptr;
  }
}

void track_deselectevent(t_track *t, t_tlevent *e) {
  if (!e->e_selected) return;
  if (t->t_current == e) {
    track_hilite(t, e, false);
    t->t_current = nullptr;
  }
  track_unframeevent(e, t);
  e->e_selected = 0;
  event_spool(e);
}

void track_deselectall(t_track *t) {
  for (t_tlevent *e = t->t_first; e; e = e->e_next) {
    // The highlight is cleared apart from the selection, so one left on an unselected event goes
    // too.
    if (e->e_box && (e->e_box->b_flagsb & TL_EVENT_HILITE)) track_hilite(t, e, false);
    if (e->e_selected) {
      track_unframeevent(e, t);
      e->e_selected = 0;
      event_spool(e);
    }
  }
  t->t_current = nullptr;
}

void track_selectallevents(t_track *t) {
  for (t_tlevent *e = t->t_first; e; e = e->e_next)
    if (!e->e_selected) {
      e->e_selected = 1;
      track_frameevent(t, e);
    }
  const int32_t n = track_selectedcount(t);
  if (n >= 2) {
    if (t->t_current) track_hilite(t, t->t_current, false);
    t->t_current = nullptr;
  } else if (n == 1) {
    // All events are selected at this point, so a count of 1 means the track has just one and it
    // is the first.
    track_selectevent(t, t->t_first);
  }
}

t_tlevent *track_hitevent(t_track *t, Point p) {
  const int32_t time = std::max(0, timeline_posToMS(t->t_tl, p.h));
  t_tlevent *best = nullptr;
  int64_t bestarea = 0;
  for (t_tlevent *e = t->t_first; e; e = e->e_next) {
    if (!e->e_rect || e->e_start > time) continue;
    if (int64_t(e->e_start) + e->e_duration < time) continue;
    Rect r = window_rect(e, t);
    // The hit area reaches two pixels past the right and bottom edges.
    r.right = int16_t(r.right + 2);
    r.bottom = int16_t(r.bottom + 2);
    if (!in_rect(p, r)) continue;
    const int64_t area = int64_t(r.right - r.left) * (r.bottom - r.top);
    // The smallest event wins, so a short one lying on a long one can be reached: 42 by 22 gives
    // 924 against 202 by 42 with 8484. On equal areas a selected one is preferred.
    if (!best || area < bestarea || (area == bestarea && e->e_selected)) {
      best = e;
      bestarea = area;
    }
  }
  return best;
}

void track_findnext(t_track *t) {
  OverdriveLock lock;
  t_tlevent *e = t->t_first;
  while (e && e->e_start < t->t_tl->tl_time) e = e->e_next;
  t->t_nextev = e;
}

// ---- moving, deleting, fitting ----

void track_moveselected(t_track *t, int32_t dt, int16_t dv, bool clamp) {
  bool first = true;
  int top = 32767, bottom = -32768;
  for (t_tlevent *e = t->t_first; e; e = e->e_next) {
    if (!e->e_selected) continue;
    track_eraseevent(e, t);
    track_unframeevent(e, t);
    // The first selected event is the earliest, so limiting the shift by it keeps the spacing:
    // starts of 300 and 500 moved by -400 end at 0 and 200.
    if (first && dt < 0 && int64_t(e->e_start) + dt < 0) dt = -e->e_start;
    first = false;
    if (e->e_rect) {
      top = std::min<int>(top, e->e_rect->top);
      bottom = std::max<int>(bottom, e->e_rect->bottom);
    }
  }
  if (first) return;
  if (clamp && top <= bottom) {
    // The whole selection stops at the track's edges: with its top at 5, -10 becomes -3; with its
    // bottom at 38 in a height of 42, +10 becomes +4.
    if (dv < 0 && top + dv < 2) dv = int16_t(std::min(0, 2 - top));
    if (dv > 0 && bottom + dv > t->t_height) dv = int16_t(std::max(0, t->t_height - bottom));
  }
  {
    OverdriveLock lock;
    for (t_tlevent *e = t->t_first; e; e = e->e_next) {
      if (!e->e_selected) continue;
      e->e_start = int32_t(std::clamp<int64_t>(int64_t(e->e_start) + dt, 0, INT32_MAX));
      track_eventrect(e, t, dv);
    }
    if (dt) {
      // Back in start order: the selected events merge into the others, an unselected one first
      // on equal starts.
      std::vector<t_tlevent *> sel, rest;
      for (t_tlevent *e = t->t_first; e; e = e->e_next) (e->e_selected ? sel : rest).push_back(e);
      std::vector<t_tlevent *> all;
      // Both parts are still in start order, since all selected events moved by the same amount,
      // so one merge is enough.
      std::merge(rest.begin(), rest.end(), sel.begin(), sel.end(), std::back_inserter(all),
                 [](t_tlevent *a, t_tlevent *b) { return a->e_start < b->e_start; });
      t->t_first = nullptr;
      // Linking from the back lets each event simply go in front of the list built so far.
      for (auto it = all.rbegin(); it != all.rend(); ++it) {
        (*it)->e_next = t->t_first;
        t->t_first = *it;
      }
      // The search shortcut in track_insertevent relies on this event's place in the old order, so
      // it is dropped.
      t->t_lastread = nullptr;
    }
  }
  for (t_tlevent *e = t->t_first; e; e = e->e_next)
    if (e->e_selected) track_spoolend(t, e);
  timeline_setdirty(t->t_tl);
}

void track_deleteselected(t_track *t) {
  for (t_tlevent *e = t->t_first, *next; e; e = next) {
    // Read now, because the event is freed further down.
    next = e->e_next;
    if (!e->e_selected) continue;
    track_eraseevent(e, t);
    track_unframeevent(e, t);
    if (e->e_box) e->e_box->b_flagsa &= uint16_t(~0x40);
    track_deleteevent(t, e);
  }
  t->t_current = nullptr;
  track_findnext(t);
  timeline_setscroll(t->t_tl);
  timeline_setdirty(t->t_tl);
}

void track_fitheight(t_track *t, int16_t oldh, int16_t newh) {
  for (t_tlevent *e = t->t_first; e; e = e->e_next) {
    if (!e->e_rect) continue;
    t_boxrect *r = e->e_rect;
    // Function tracks scale their events with the height: a top of 10 becomes 20 when 40 grows to
    // 80. An old height of 0 is passed over, as it can't be divided by.
    if (t->t_fntrack) {
      if (oldh > 0) {
        r->top = int16_t(int32_t(r->top) * newh / oldh);
        r->bottom = int16_t(int32_t(r->bottom) * newh / oldh);
      }
      continue;
    }
    const int16_t h = int16_t(r->bottom - r->top);
    if (newh < oldh) {
      if (r->bottom > newh) {
        // The place before the first push is remembered and later pushes don't replace it; 0 means
        // none is held. An event at 30..40 in a track shrunk to 30 goes to 19 and remembers 30.
        if (!e->e_savedtop) e->e_savedtop = r->top;
        int top = newh - h - 1;
        if (top < 1) top = 1;
        r->top = int16_t(top);
        r->bottom = int16_t(top + h);
      }
    } else if (newh > oldh && e->e_savedtop) {
      // Growing brings the event back towards its remembered top, never higher than it is now.
      // Grown to 60, the event remembered at 30 returns there and the memory is cleared.
      int top = std::min<int>(e->e_savedtop, newh - h - 1);
      if (top < r->top) top = r->top;
      r->top = int16_t(top);
      r->bottom = int16_t(top + h);
      if (top == e->e_savedtop) e->e_savedtop = 0;
    }
  }
}

// ---- clicks, keys, activation, idle, cursor ----

void track_click(t_track *t, Point p, bool dbl, t_atom_long mods) {
  t_timeline *tl = t->t_tl;
  // The number box comes first because it handles the selection of tracks itself: with Shift the
  // others stay selected, without it only this one is.
  if (in_rect(p, number_box(t))) {
    if (mods & kShift) {
      t_track *old = tl->tl_current;
      if (old && old != t) {
        // It ends its name editing and returns to idle unless it is selected.
        if (old->t_mode != TRACK_SELECTED) track_activate(old, false);
        old->t_active = 0;
      }
      tl->tl_current = t;
      t->t_active = 1;
      // The other selected tracks stay selected.
      track_setmode(t, TRACK_SELECTED);
      return;
    }
    timeline_selecttrack(tl, t);
    track_setmode(t, TRACK_SELECTED);
    return;
  }
  // Has to come before the name test, since name_edit does nothing on a track that isn't active.
  timeline_selecttrack(tl, t);
  if (in_rect(p, name_text(t))) {
    name_click(t, p, dbl, mods);
  } else if (in_rect(p, icon_box(t))) {
    if (dbl) {
      if (t->t_actionobj && object_isvalid(t->t_actionobj) && answers(t->t_actionobj, "dblclick"))
        object_method(t->t_actionobj, gensym("dblclick"));
    } else {
      end_drag();
      // A single press only starts the waiting time; icon_follow opens the menu if the button
      // stays down.
      drag.kind = DRAG_ICON;
      drag.tl = tl;
      drag.track = t;
      drag.starttick = TickCount();
      drag.start = p;
      drag_begin(t);
    }
  } else if (tl->tl_showmute && in_rect(p, mute_box(t))) {
    t->t_mute = !t->t_mute;
    track_invalidate(t, 0x0100, 0);
  } else if (p.h <= tl->tl_divider) {
    track_locatemenu(t, p);
  } else {
    area_click(t, p, dbl, mods);
  }
}

void track_editname(t_track *t) {
  if (t) name_edit(t, nullptr, false, 0);
}

void track_endnameedit(t_track *t) {
  TEHandle te = t->t_nameedit;
  if (!te) return;
  CharsHandle h = TEGetText(te);
  // The name is cut at 255 bytes to leave room for the closing zero. Without a text handle it
  // becomes empty.
  const int32_t n = std::min<int32_t>((*te)->teLength, 255);
  char buf[256];
  std::memcpy(buf, h ? *h : "", size_t(h ? n : 0));
  buf[h ? n : 0] = 0;
  t->t_name = gensym(buf);
  if (shown(t) && t->t_visible) {
    void *saved = track_setport(t);
    TESetSelect(0, 0, te);
    TEDeactivate(te);
    if (saved) MacSetPort((GrafPtr)saved);
    track_invalidate(t, 0x0002 | 0x0010 | 0x000F, 0);
  }
}

void track_key(t_track *t, int16_t key, t_atom_long a, t_atom_long b) {
  switch (t->t_mode) {
    case TRACK_NAME: name_key(t, key); return;
    case TRACK_EDITEVENT: {
      t_tlevent *e = t->t_current;
      if (!e) break;
      // Stays 0 when the event has no selected method, so all keys then go to the event.
      t_atom_long whole = 0;
      if (answers((t_object *)e, "selected")) object_method(e, gensym("selected"), &whole);
      // Backspace and the arrow keys act on the event as a whole only when it reports itself
      // wholly selected. Otherwise they belong to the text or data being edited inside it.
      const bool ours = key == 8 || (key >= 28 && key <= 31);
      if (!whole || !ours) {
        if (method fn = zgetfn(e, gensym("key")))
          in_window(t, e, [&] { ((void *(*)(void *, t_atom_long, t_atom_long, t_atom_long))fn)(e, key, a, b); });
        return;
      }
      break;
    }
    case TRACK_EVENTS: break;
    default: return;
  }
  switch (key) {
    // Returns at once because track_deleteselected looks up the next event itself.
    case 8: track_deleteselected(t); return;
    case 30: track_moveselected(t, 0, -1, true); break;
    case 31: track_moveselected(t, 0, 1, true); break;
    case 28: track_moveselected(t, track_pixToMS(t, -1), 0, true); break;
    case 29: track_moveselected(t, track_pixToMS(t, 1), 0, true); break;
    default: return;
  }
  track_findnext(t);
}

void track_activate(t_track *t, bool on) {
  if (!on) {
    track_deselectall(t);
    if (t->t_mode == TRACK_NAME) {
      // Set directly and not through track_setmode, so the window's mode and status text stay as
      // they are while another track takes over.
      t->t_mode = TRACK_IDLE;
      track_endnameedit(t);
    }
    if (t->t_mode == TRACK_SELECTED) track_invalidate(t, 0x0F1F, 0);
    t->t_mode = TRACK_IDLE;
  }
  t->t_active = on ? 1 : 0;
}

void track_idle(t_track *t) {
  switch (t->t_mode) {
    case TRACK_NAME:
      if (t->t_nameedit && shown(t)) {
        void *saved = track_setport(t);
        TEIdle(t->t_nameedit);
        if (saved) MacSetPort((GrafPtr)saved);
      }
      break;
    case TRACK_EVENTS:
      for (t_tlevent *e = t->t_first; e; e = e->e_next)
        if (e->e_selected) track_frameevent(t, e);
      // The phase runs through 0 to 7 and starts over, and is stepped once after all selected
      // frames are drawn, so they move together.
      track_framephase = int16_t((track_framephase + 1) & 7);
      break;
    case TRACK_EDITEVENT:
      if (t_tlevent *e = t->t_current) {
        track_frameevent(t, e);
        track_framephase = int16_t((track_framephase + 1) & 7);
        if (track_selectedcount(t) == 1 && answers((t_object *)e, "idle"))
          in_window(t, e, [&] { object_method(e, gensym("idle")); });
      }
      break;
    default: break;
  }
}

void track_cursor(t_track *t, Point p, t_atom_long a, t_atom_long b) {
  if (!t->t_visible) {
    wind_setcursor(1);
    return;
  }
  if (t_tlevent *e = track_hitevent(t, p)) {
    // The resize corner decides the cursor before the mode does, as it also comes first in
    // area_click.
    if (event_growTest(e, p.h, int16_t(p.v - t->t_top))) {
      wind_setcursor(8);
      return;
    }
  }
  if (t->t_mode == TRACK_NAME) {
    wind_setcursor(in_rect(p, name_text(t)) ? 3 : 1);
    return;
  }
  t_tlevent *c = t->t_current;
  if (t->t_mode == TRACK_EDITEVENT && c && track_selectedcount(t) == 1 && c->e_rect && in_rect(p, window_rect(c, t))) {
    // The event being edited chooses its own cursor inside its rectangle when it has a method for
    // it.
    if (method fn = zgetfn(c, gensym("cursor"))) {
      in_window(t, c, [&] { ((void *(*)(void *, Point, t_atom_long, t_atom_long))fn)(c, p, a, b); });
      return;
    }
  }
  wind_setcursor(1);
}

void track_forgetdrag(t_track *t) {
  // drag_step recognises tracks by address alone, so a new track at a freed one's address would
  // pass for it if the record were kept.
  if (drag.track == t) end_drag();
}

void timeline_trackclick(t_timeline *tl, Point p, bool dbl, t_atom_long mods) {
  t_track *t = timeline_trackat(tl, p.v);
  if (!t) {
    // Below the tracks: none is focused.
    timeline_selecttrack(tl, nullptr);
    return;
  }
  track_click(t, p, dbl, mods);
}

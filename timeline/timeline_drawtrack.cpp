// Track drawing: the redraw bits and the queues that collect them, a track's header and its
// events drawn through their editors, the selection frames, the clipping to a track, and the
// functions event editors call to map times to positions and draw into the window.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kel/kel_draw.h"
#include "timeline/timeline_internal.h"
#include "toolbox/fonts.h"
#include "toolbox/quickdraw.h"

// Redraw requests gather as bits on a track and are served later in one pass. track_invalidate
// adds the bits, links the track into its timeline's redraw list and sets the queue element, and
// track_update then draws the parts those bits name inside the current clip and clears them.
// Single events can be spooled on a track instead of redrawing all its events. Event drawing runs
// between track_clipBegin and track_clipEnd, which share one saved clip, so the calls must pair.
int16_t track_framephase = 0;

namespace {

// Nesting of track_clipBegin, with the clip it replaced.
int clip_depth = 0;
// Holds a region only while clip_depth is above zero: the outermost track_clipBegin allocates it,
// and the matching track_clipEnd restores and disposes it.
RgnHandle clip_saved = nullptr;

// The visible time range of the track being drawn.
int32_t visible_from = 0, visible_to = 0;

Rect rect(int l, int t, int r, int b) { return Rect{int16_t(t), int16_t(l), int16_t(b), int16_t(r)}; }

void line(int x1, int y1, int x2, int y2) {
  MoveTo(int16_t(x1), int16_t(y1));
  LineTo(int16_t(x2), int16_t(y2));
}

bool shown(t_track *t) { return t && t->t_tl && timeline_visible(t->t_tl) && t->t_tl->tl_wind->w_syswind; }

int16_t bottom_limit(t_timeline *tl) { return int16_t(timeline_height(tl) - TL_BAR); }

// The event's rectangle in window coordinates (its top and bottom are kept track-relative).
Rect window_rect(t_tlevent *e, t_track *t) {
  const t_boxrect *r = e->e_rect;
  return rect(r->left, t->t_top + r->top, r->right, t->t_top + r->bottom);
}

void queue_track(t_track *t) {
  t_timeline *tl = t->t_tl;
  // A track already linked must not be pushed again: that would overwrite t_nextredraw and cut the
  // list or make it loop.
  if (!t->t_onredraw) {
    t->t_onredraw = 1;
    t->t_nextredraw = tl->tl_redrawlist;
    tl->tl_redrawlist = t;
  }
}

// The look every event gets under what its editor draws: a framed box with its label.
void draw_body(t_tlevent *e, const Rect &r) {
  Rect box = r;
  // An event too short for the zoom still gets one pixel, so left 100 and right 100 are drawn as
  // 100 to 101.
  if (box.right - box.left < 1) box.right = int16_t(box.left + 1);
  forecolor(0, 0);
  PaintRect(&box);
  forecolor(1, 0);
  FrameRect(&box);
  const char *text = e->e_label && *e->e_label->s_name ? e->e_label->s_name
                     : e->e_target && *e->e_target->s_name ? e->e_target->s_name
                                                           : nullptr;
  // The baseline is 11 below the top but stays 2 above the bottom: a box 11 high puts it at top +
  // 9, one 15 high at top + 11.
  if (text && box.right - box.left > 8 && box.bottom - box.top >= 11) {
    MoveTo(int16_t(box.left + 3), int16_t(std::min<int>(box.top + 11, box.bottom - 2)));
    drawstr_ellipsis(text, int16_t(box.right - box.left - 5));
  }
}

void draw_event(t_tlevent *e, t_track *t, Rect *clip) {
  if (!e->e_rect) return;
  const Rect r = window_rect(e, t);
  draw_body(e, r);
  if (e->e_editor && e->e_editor->draw) {
    // The editor draws at the rectangle in window coordinates.
    const int16_t top = e->e_rect->top, bottom = e->e_rect->bottom;
    // Only top and bottom are converted, as left and right are already window positions. They must
    // be put back after the call, or window_rect would add t_top a second time.
    e->e_rect->top = r.top;
    e->e_rect->bottom = r.bottom;
    e->e_editor->draw(e, clip, t->t_preview);
    e->e_rect->top = top;
    e->e_rect->bottom = bottom;
  }
  if (t->t_active && e->e_selected) track_frameevent(t, e);
}

bool in_range(t_tlevent *e) {
  // The sum is taken in 64 bits so that a late start with a long duration cannot wrap. Both ends
  // are inclusive: an event from 100 to 200 still counts when visible_from is 200.
  return !(int64_t(e->e_start) + e->e_duration < visible_from || e->e_start > visible_to);
}

void draw_number(t_track *t) {
  Rect box = rect(2, t->t_top + 2, 17, t->t_top + 18);
  EraseRect(&box);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%-2ld", long(t->t_index + 1));
  MoveTo(5, int16_t(t->t_top + 15));
  drawstr(buf);
}

void draw_name(t_track *t) {
  t_timeline *tl = t->t_tl;
  // With the mute picture shown the name gives up 14 pixels: a divider at 120 ends the name box at
  // 103 instead of 117.
  const int16_t e = tl->tl_showmute ? int16_t(tl->tl_divider - 14) : tl->tl_divider;
  Rect name = rect(38, t->t_top + 4, e - 3, t->t_top + 20);
  Rect text = rect(name.left + 3, name.top + 1, name.right - 2, name.bottom - 3);
  EraseRect(&name);
  if (t->t_mode == 2 && t->t_nameedit) {
    // Being edited: the editor draws the text, framed with the plain pen.
    TEHandle te = t->t_nameedit;
    (*te)->destRect = text;
    (*te)->viewRect = text;
    TECalText(te);
    TEUpdate(&text, te);
    TEActivate(te);
    Rect frame = text;
    InsetRect(&frame, -2, -2);
    FrameRect(&frame);
    return;
  }
  MoveTo(42, int16_t(t->t_top + 15));
  drawstr_ellipsissmall(t->t_name ? t->t_name->s_name : "", int16_t(text.right - text.left - 1));
  Rect frame = text;
  InsetRect(&frame, -2, -2);
  // The pattern is for this frame alone. PenNormal puts the pen back, or the parts drawn
  // afterwards would come out patterned.
  PenPat(&draw_patterns()->second);
  FrameRect(&frame);
  PenNormal();
}

void draw_icon(t_track *t) {
  Rect box = rect(19, t->t_top + 3, 35, t->t_top + 19);
  EraseRect(&box);
  if (t->t_icon) {
    t->t_icon(t->t_actionobj, &box);
  } else {
    InsetRect(&box, 2, 2);
    FrameRect(&box);
  }
}

void draw_mute(t_track *t) {
  t_timeline *tl = t->t_tl;
  if (!tl->tl_showmute) return;
  draw_pictureid(t->t_mute ? 4214 : 4216, int16_t(tl->tl_divider - 14), int16_t(t->t_top + 5), 0, 1);
}

}  // namespace

Rect track_eventarea(t_track *t) {
  t_timeline *tl = t->t_tl;
  const int16_t limit = bottom_limit(tl);
  int16_t b = int16_t(t->t_top + t->t_height);
  // Only a track that starts above the limit is cut, which keeps the rectangle from turning upside
  // down. With a limit of 200, a track at 180 and 60 high ends at 200, while one at 210 keeps its
  // own bottom of 270.
  if (t->t_top < limit && b > limit) b = limit;
  return rect(tl->tl_divider + 1, t->t_top + 1, timeline_width(tl) - TL_BAR, b);
}

// The bits are kept even when the timeline is hidden; only the scheduling is skipped then.
void track_invalidate(t_track *t, uint16_t bits, uint16_t tlflags) {
  t->t_redraw |= bits;
  queue_track(t);
  t_timeline *tl = t->t_tl;
  tl->tl_redraw |= tlflags;
  if (tl->tl_redrawq && timeline_visible(tl)) qelem_set(tl->tl_redrawq);
}

void timeline_invalidate(uint16_t bits, t_timeline *tl, uint16_t tlflags) {
  // Without tracks there is none to carry tlflags to the timeline, so they are set on it directly.
  if (!tl->tl_first) {
    if (tlflags) timeline_setredraw(tl, tlflags);
    return;
  }
  for (t_track *t = tl->tl_first; t; t = t->t_next) track_invalidate(t, bits, tlflags);
}

void track_spoolend(t_track *t, t_tlevent *e) {
  if (!t || !timeline_visible(t->t_tl) || !e->e_box || (e->e_box->b_flagsa & 0x40)) return;
  // This flag marks an event as spooled and keeps it from entering the list twice; track_update
  // clears it. The event goes to the tail, so events are redrawn in the order they were spooled.
  e->e_box->b_flagsa |= 0x40;
  e->e_nextredraw = nullptr;
  t_tlevent **p = &t->t_redrawlist;
  while (*p) p = &(*p)->e_nextredraw;
  *p = e;
  track_invalidate(t, 0x40, 0);
}

void track_spooloverlaps(t_track *t, t_tlevent *e) {
  if (!e->e_rect) return;
  Rect r = window_rect(e, t);
  // A selected event's frame lies one pixel outside its rectangle, so neighbours touched only by
  // the frame count too.
  if (e->e_selected) InsetRect(&r, -1, -1);
  for (t_tlevent *o = t->t_first; o; o = o->e_next) {
    if (o == e || !o->e_rect) continue;
    Rect a = window_rect(o, t), x;
    if (SectRect(&a, &r, &x)) event_spool(o);
  }
}

void track_eventrect(t_tlevent *e, t_track *t, int16_t shift) {
  if (!e->e_rect) return;
  t_timeline *tl = t->t_tl;
  t_boxrect *r = e->e_rect;
  const int16_t oldwidth = int16_t(r->right - r->left);
  r->left = timeline_MSToPos(tl, e->e_start);
  if (e->e_fixedwidth) {
    r->right = int16_t(r->left + oldwidth);
    // For a fixed width the pixels rule and the duration follows the zoom: 35 pixels at 1000 ms
    // per 50 pixels make 700 ms.
    e->e_duration = int32_t(double(oldwidth) * tl->tl_zoomms / tl->tl_zoompix);
  } else {
    const int16_t right = timeline_MSToPos(tl, int32_t(int64_t(e->e_start) + e->e_duration));
    // An old width of 40 survives a new 39 or 38, while 37 or 41 is taken as computed.
    const int16_t width = int16_t(right - r->left);
    // Widths that only lose a pixel or two to rounding keep the old one, so they do not flicker.
    r->right = width == oldwidth - 1 || width == oldwidth - 2 ? int16_t(r->left + oldwidth) : right;
  }
  r->top = int16_t(r->top + shift);
  r->bottom = int16_t(r->bottom + shift);
}

void track_frameevent(t_track *t, t_tlevent *e) {
  static const uint8_t stripes[15] = {0xF8, 0xF1, 0xE3, 0xC7, 0x8F, 0x1F, 0x3E, 0x7C,
                                      0xF8, 0xF1, 0xE3, 0xC7, 0x8F, 0x1F, 0x3E};
  if (!shown(t) || !e->e_rect) return;
  Rect r = window_rect(e, t);
  InsetRect(&r, -1, -1);
  Pattern p;
  // Eight bytes are copied from a start of 0 to 7, which is why the table repeats its first seven
  // entries: phase 7 reads entries 7 to 14, and phase 8 begins at 0 again.
  std::memcpy(&p, stripes + (track_framephase & 7), 8);
  PenState pen;
  GetPenState(&pen);
  Rect clip;
  track_clipBegin(t, &clip);
  PenPat(&p);
  FrameRect(&r);
  track_clipEnd(t);
  SetPenState(&pen);
}

void track_unframeevent(t_tlevent *e, t_track *t) {
  // Call this before clearing e_selected, since an unselected event is passed over.
  if (!shown(t) || !e->e_rect || !e->e_selected) return;
  Rect r = window_rect(e, t);
  InsetRect(&r, -1, -1);
  PenState pen;
  GetPenState(&pen);
  Rect clip;
  track_clipBegin(t, &clip);
  PenMode(patBic);
  FrameRect(&r);
  track_clipEnd(t);
  SetPenState(&pen);
}

void track_eraseevent(t_tlevent *e, t_track *t) {
  if (!shown(t) || !t->t_visible || !e->e_rect) return;
  t_timeline *tl = t->t_tl;
  // The width of the event area as time: 500 pixels at 1000 ms per 50 pixels span 10000 ms. Events
  // wholly outside it have nothing on screen to erase.
  const int32_t span = int32_t(double(timeline_width(tl) - TL_BAR - tl->tl_divider) * tl->tl_zoomms / tl->tl_zoompix);
  if (int64_t(e->e_start) + e->e_duration < tl->tl_displaystart ||
      e->e_start > int64_t(tl->tl_displaystart) + span)
    return;
  Rect r = window_rect(e, t), clip;
  InsetRect(&r, -1, -1);
  track_clipBegin(t, &clip);
  EraseRect(&r);
  track_clipEnd(t);
  // The erase may have cut into neighbours, so those are spooled for redrawing; the erased event
  // itself is not.
  track_spooloverlaps(t, e);
}

void track_update(t_track *t) {
  t_timeline *tl = t->t_tl;
  const uint16_t bits = t->t_redraw;
  const int16_t w = timeline_width(tl);
  // Despite its name this covers the whole track, header and events, and serves to test whether
  // the clip touches it.
  Rect header = rect(0, t->t_top, w, t->t_top + t->t_height);
  bool drawn = false;
  if (shown(t) && t->t_visible && t->t_top < bottom_limit(tl) && bits) {
    RgnHandle clip = NewRgn();
    GetClip(clip);
    Rect cb, x;
    GetRegionBounds(clip, &cb);
    if (SectRect(&header, &cb, &x)) {
      drawn = true;
      // A clip that starts inside the header says nothing about time, so the range then begins at
      // the display start.
      visible_from = cb.left > tl->tl_divider ? timeline_posToMS(tl, cb.left) : tl->tl_displaystart;
      visible_to = timeline_posToMS(tl, int16_t(std::min<int>(cb.right, w - TL_BAR)));
      TextFont(3);
      TextSize(9);
      TextFace(normal);
      forecolor(1, 0);
      // The erase must come before the header parts, and parts whose bits are not set with it stay
      // blank.
      if (bits & 0x0010) {
        Rect h = rect(0, t->t_top + 1, tl->tl_divider, t->t_top + t->t_height);
        EraseRect(&h);
      }
      if (bits & 0x0001) draw_number(t);
      if (bits & 0x0800) line(0, t->t_top + t->t_height, w - TL_BAR, t->t_top + t->t_height);
      if (bits & 0x0004) draw_icon(t);
      if (bits & 0x0002) draw_name(t);
      if (bits & 0x0100) draw_mute(t);
      if (bits & 0x0020) {
        Rect area = track_eventarea(t), c;
        EraseRect(&area);
        track_clipBegin(t, &c);
        for (t_tlevent *e = t->t_first; e; e = e->e_next) {
          // Rectangles are recomputed even for events out of view, because track_spooloverlaps
          // compares the stored ones.
          track_eventrect(e, t, 0);
          if (in_range(e)) draw_event(e, t, &c);
        }
        track_clipEnd(t);
      } else if (bits & 0x0040) {
        Rect c;
        track_clipBegin(t, &c);
        for (t_tlevent *e = t->t_redrawlist; e; e = e->e_nextredraw) {
          if (!e->e_rect) continue;
          // A spooled event keeps its pixel width and only its left edge is taken from its time,
          // unlike the full redraw above.
          const int16_t width = int16_t(e->e_rect->right - e->e_rect->left);
          e->e_rect->left = timeline_MSToPos(tl, e->e_start);
          e->e_rect->right = int16_t(e->e_rect->left + width);
          if (!in_range(e)) continue;
          Rect r = window_rect(e, t);
          InsetRect(&r, -1, -1);
          EraseRect(&r);
          draw_event(e, t, &c);
        }
        track_clipEnd(t);
      }
      // The highlight comes after the header parts because it lies over them. It is needed again
      // whenever 0x0010 has erased the header.
      if (t->t_mode == 1 && (bits & (0x0010 | 0x0008))) {
        Rect h = rect(0, t->t_top + 1, tl->tl_divider, t->t_top + t->t_height);
        draw_hiliterect(&h, 1);
      }
    }
    DisposeRgn(clip);
  }
  (void)drawn;
  // The spool and the bits are emptied even when nothing was drawn, so anything skipped needs a
  // new track_invalidate. The next link is read before it is cleared.
  for (t_tlevent *e = t->t_redrawlist, *next; e; e = next) {
    next = e->e_nextredraw;
    if (e->e_box) e->e_box->b_flagsa &= ~0x40;
    e->e_nextredraw = nullptr;
  }
  t->t_redrawlist = nullptr;
  t->t_redraw = 0;
}

int32_t track_MSToPix(t_track *t, int32_t ms) {
  t_timeline *tl = t->t_tl;
  // Converts a length, with no offset for the display start. Truncation can lose time on the way
  // back: at 30 pixels per 1000 ms, 110 ms gives 3 pixels, and track_pixToMS turns 3 pixels into
  // 100 ms.
  return int32_t(std::trunc(double(ms) * tl->tl_zoompix / tl->tl_zoomms));
}

int32_t track_MSToPos(t_track *t, int32_t ms) { return timeline_MSToPos(t->t_tl, ms); }

int32_t track_pixToMS(t_track *t, int16_t pixels) {
  t_timeline *tl = t->t_tl;
  return int32_t(std::trunc(double(tl->tl_zoomms) * pixels / tl->tl_zoompix));
}

int32_t track_posToMS(t_track *t, int16_t x) {
  const int32_t ms = timeline_posToMS(t->t_tl, x);
  return ms < 0 ? 0 : ms;
}

void *track_setport(t_track *t) {
  // Null means the port was left alone. Otherwise the caller keeps the result to restore the port,
  // as number_inwindow does with MacSetPort.
  if (!shown(t)) return nullptr;
  return wind_setport(t->t_tl->tl_wind);
}

void track_clipBegin(t_track *t, Rect *out) {
  if (!shown(t)) return;
  wind_setport(t->t_tl->tl_wind);
  // A nested call keeps the outer clip, even for another track, and leaves out unwritten.
  // track_frameevent nests this way when draw_event calls it.
  if (clip_depth > 0) {
    clip_depth++;
    return;
  }
  clip_saved = NewRgn();
  GetClip(clip_saved);
  RgnHandle area = NewRgn();
  Rect a = track_eventarea(t);
  RectRgn(area, &a);
  // Intersecting with the old clip keeps event drawing inside the area being updated.
  SectRgn(area, clip_saved, area);
  SetClip(area);
  if (out) GetRegionBounds(area, out);
  DisposeRgn(area);
  clip_depth = 1;
}

void track_clipEnd(t_track *t) {
  // The track must stay shown from begin to end, as a hidden one returns here before the count
  // goes down.
  if (!shown(t) || clip_depth == 0) return;
  wind_setport(t->t_tl->tl_wind);
  if (--clip_depth > 0) return;
  SetClip(clip_saved);
  DisposeRgn(clip_saved);
  clip_saved = nullptr;
}

namespace {

// The drag functions draw into the current port with the clip opened to the header band.
struct HeaderClip {
  HeaderClip() {
    // Saves the clip of the current port, which must still be current when the destructor puts it
    // back.
    saved = NewRgn();
    GetClip(saved);
    Rect head = rect(0, 0, 32767, TL_HEADERBOTTOM);
    ClipRect(&head);
  }
  ~HeaderClip() {
    SetClip(saved);
    DisposeRgn(saved);
  }
  RgnHandle saved;
};

}  // namespace

void track_drawTime(t_track *t, int32_t ms) {
  HeaderClip c;
  timeline_drawtimefield(t->t_tl, int32_t(ms));
}

void track_drawDragTime(t_track *t, int32_t a, int32_t b) {
  HeaderClip c;
  // The earlier time goes to the time field and the later one to the drag text, whichever way the
  // drag went: 900 and 400 show 400, then 900.
  timeline_drawtimefield(t->t_tl, int32_t(a < b ? a : b));
  char buf[32];
  timeline_formattime(t->t_tl, int32_t(a < b ? b : a), buf);
  timeline_drawdragtext(t->t_tl, buf);
}

void track_drawDragParam(t_track *t, const char *text) {
  HeaderClip c;
  timeline_drawdragtext(t->t_tl, text ? text : "");
}

void track_eraseDragTime(t_track *t) {
  HeaderClip c;
  (void)t;
  Rect r = rect(290, 5, 356, 17);
  EraseRect(&r);
}

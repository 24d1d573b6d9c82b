// The timeline window's header band and bottom band: the time fields, the ruler's ticks and
// labels, the play marker, the loop bar and its line, the frame lines and pictures, the drag
// lines across the tracks, the zoom control and the status line.
#include <cstdio>
#include <cstring>

#include "kel/kel_draw.h"
#include "timeline/timeline_internal.h"
#include "toolbox/fonts.h"
#include "toolbox/quickdraw.h"
#include "toolbox/resources.h"

namespace {

constexpr int16_t kRulerBase = 42, kLabelBase = 32, kMarkerTop = 36;
constexpr int16_t kLoopTop = 43, kLoopBottom = 51;
// The x positions of the zoom ticks. Level n uses entry 10 - n, so level 10 is leftmost at 9 and
// level 1 is at 63.
const int16_t kZoomTicks[11] = {9, 11, 14, 18, 23, 29, 36, 44, 53, 63, 80};
// The pictures of the header, the play marker and the zoom marker; the pattern list.
enum { kPictMarker = 4200, kPictInsert = 4202, kPictMenu = 4204, kPictClock = 4206, kPictFields = 4207,
       kPictTransport = 4210, kPictZoom = 4212, kPatterns = 256 };

// Takes left, top, right, bottom, while Rect itself stores top, left, bottom, right.
Rect rect(int l, int t, int r, int b) { return Rect{int16_t(t), int16_t(l), int16_t(b), int16_t(r)}; }

void line(int x1, int y1, int x2, int y2) {
  MoveTo(int16_t(x1), int16_t(y1));
  LineTo(int16_t(x2), int16_t(y2));
}

// Makes the window's port current for the life of the object; nothing while it is hidden.
struct InWindow {
  explicit InWindow(t_timeline *tl) {
    // The drawing functions test ok and return early when it is false. Nested objects are fine:
    // each puts back the port it found, so the outer function goes on in the window.
    ok = timeline_visible(tl) && tl->tl_wind->w_syswind;
    if (ok) saved = wind_setport(tl->tl_wind);
  }
  ~InWindow() {
    if (ok && saved) MacSetPort((GrafPtr)saved);
  }
  bool ok = false;
  void *saved = nullptr;
};

// Replaces the text of a field: erases it, then writes with the baseline 2 pixels above the
// bottom, shortened to the width. It draws in the current port, which the caller must have set.
void textin(const Rect &r, const char *s, int16_t face) {
  TextFont(3);
  TextSize(9);
  TextFace(face);
  EraseRect(&r);
  MoveTo(r.left, int16_t(r.bottom - 2));
  drawstr_ellipsis(s, int16_t(r.right - r.left));
  TextFace(normal);
}

int16_t right_edge(t_timeline *tl) { return int16_t(timeline_width(tl) - TL_BAR); }

// The bottom band is outside the content clip: draws there with the clip opened to the port.
struct OpenClip {
  // Works on the current port, so it has to be declared after InWindow; being destroyed first, it
  // restores the clip while that port is still set.
  explicit OpenClip(t_timeline *tl) {
    saved = NewRgn();
    GetClip(saved);
    if (!tl->tl_wind->w_noclip) {
      Rect all = rect(0, 0, timeline_width(tl), timeline_height(tl));
      ClipRect(&all);
    }
  }
  ~OpenClip() {
    SetClip(saved);
    DisposeRgn(saved);
  }
  RgnHandle saved;
};

// The zoom control ends at 72, or just before the window's divider if that is further left: a
// divider at 60 gives 59, one at 100 or at 0 gives 72.
int16_t zoom_right(t_timeline *tl) {
  const int16_t start = tl->tl_wind->w_divider;
  return start > 0 && start <= 73 ? int16_t(start - 1) : 72;
}

// The loop selection's rectangle cut to the event area; false when nothing of it shows.
bool loop_rect(t_timeline *tl, Rect *r, bool *leftmark, bool *rightmark) {
  // An end before the start means that there is no selection.
  if (tl->tl_loopend < tl->tl_loopstart) return false;
  int16_t l = timeline_MSToPos(tl, tl->tl_loopstart), rr = timeline_MSToPos(tl, tl->tl_loopend);
  if (rr <= tl->tl_divider) return false;
  *leftmark = true;
  // A start scrolled out of view is cut to the first column after the divider and loses its mark.
  // With the divider at 100 and a selection from 80 to 200, the rectangle runs from 101 to 200 and
  // only the right mark is drawn.
  if (l <= tl->tl_divider) l = int16_t(tl->tl_divider + 1), *leftmark = false;
  *rightmark = rr < right_edge(tl);
  if (rr > right_edge(tl)) rr = right_edge(tl);
  *r = rect(l, kLoopTop, rr, kLoopBottom);
  return true;
}

}  // namespace

// Shows a negative time as 0. Unlike timeline_drawtime it does not set the port; the callers here
// do so first.
void timeline_drawtimefield(t_timeline *tl, int32_t ms) {
  char buf[32];
  timeline_formattime(tl, ms < 0 ? 0 : ms, buf);
  textin(rect(241, 5, 287, 17), buf, normal);
}

void timeline_drawdragtext(t_timeline *, const char *text) { textin(rect(290, 5, 356, 17), text, normal); }

void timeline_drawtime(t_timeline *tl, int32_t ms) {
  InWindow in(tl);
  if (!in.ok) return;
  char buf[32];
  timeline_formattime(tl, ms, buf);
  textin(rect(151, 5, 213, 16), buf, bold);
}

// The order of a and b does not matter: 900 and 400 show 400 in the time field and 900 beside it.
void timeline_drawdragtimes(t_timeline *tl, int32_t a, int32_t b) {
  InWindow in(tl);
  if (!in.ok) return;
  PenNormal();
  timeline_drawtimefield(tl, a < b ? a : b);
  char buf[32];
  timeline_formattime(tl, a < b ? b : a, buf);
  timeline_drawdragtext(tl, buf);
}

// Draws the base line and the ticks between x1 and x2 only, so timeline_erasemarker can repair
// just the strip it erased. With a step of 800 ms, 1 pixel per 16 ms and 5 divisions, major ticks
// are 50 pixels apart and minor ones 10.
void timeline_rulerticks(t_timeline *tl, int16_t x1, int16_t x2) {
  const int16_t d = tl->tl_divider;
  if (x2 < d) return;
  if (x1 < d) x1 = d;
  const double per = double(tl->tl_zoompix) / double(tl->tl_zoomms);
  const int32_t divisions = tl->tl_divisions > 0 ? tl->tl_divisions : 1;
  const int32_t minor = int32_t(double(tl->tl_step) * tl->tl_zoompix / (double(tl->tl_zoomms) * divisions));
  const int32_t major = int32_t(double(tl->tl_step) * per);
  forecolor(1, 0);
  line(x1, kRulerBase, x2, kRulerBase);
  // A step narrower than a pixel would divide by zero below and never advance the loop.
  if (major <= 0) return;
  // Starts at the major tick at or before x1, so that the minor ticks following it are not missed.
  // With the divider at 100, x1 at 170 and 50 pixels a step, x starts at 150; that tick is skipped
  // and the minor one at 170 is drawn.
  int32_t x = d + (x1 - d) / major * major;
  for (; x < x2; x += major) {
    if (x >= x1) line(x, kRulerBase, x, 34);
    if (minor > 0) {
      forecolor(22, 0);
      for (int32_t i = 1, m = x + minor; i < divisions && m <= x2; i++, m += minor)
        if (m >= x1) line(m, 41, m, 36);
      forecolor(1, 0);
    }
  }
}

// The erased strip takes in the play marker's rows while tl_markerx keeps its value. The marker
// therefore needs timeline_drawmarker afterwards; timeline_movemarker would do nothing at an
// unchanged position.
void timeline_drawruler(t_timeline *tl) {
  InWindow in(tl);
  if (!in.ok) return;
  Rect r = rect(tl->tl_divider, 33, right_edge(tl), 41);
  EraseRect(&r);
  timeline_rulerticks(tl, tl->tl_divider, right_edge(tl));
  tl->tl_looplinex = TL_NOX;
}

void timeline_drawlabels(t_timeline *tl) {
  InWindow in(tl);
  if (!in.ok) return;
  // Begins 5 pixels left of the divider because each label starts 5 pixels left of its tick.
  Rect band = rect(tl->tl_divider - 5, 23, right_edge(tl), 33);
  EraseRect(&band);
  const int32_t spacing = int32_t(double(tl->tl_step) * tl->tl_zoompix / tl->tl_zoomms);
  // With a spacing of 0 the loop below would never reach the right edge.
  if (spacing <= 0) return;
  TextFont(3);
  TextSize(9);
  TextFace(normal);
  char buf[32];
  // Labels every second major tick. The spacing is cut to whole pixels just as in
  // timeline_rulerticks, so labels and ticks stay aligned: 800 ms at 50 pixels gives 0, 1600 and
  // 3200 ms at 0, 100 and 200 pixels, counted from the display start.
  for (int32_t i = 0; tl->tl_divider + i * spacing < right_edge(tl); i += 2) {
    timeline_formattime(tl, int32_t(int64_t(tl->tl_displaystart) + int64_t(i) * tl->tl_step), buf);
    MoveTo(int16_t(tl->tl_divider + i * spacing - 5), kLabelBase);
    drawstr(buf);
  }
}

// Draws without erasing an earlier marker. A position left of the divider draws nothing and is
// stored as TL_NOX, which tells timeline_erasemarker that there is nothing to erase.
void timeline_putmarker(t_timeline *tl, int16_t x) {
  InWindow in(tl);
  if (!in.ok) return;
  if (x < tl->tl_divider) {
    tl->tl_markerx = TL_NOX;
    return;
  }
  forecolor(1, 0);
  draw_pictureid(kPictMarker, int16_t(x - 4), kMarkerTop, 0, 0);
  tl->tl_markerx = x;
}

void timeline_erasemarker(t_timeline *tl, int16_t distance) {
  InWindow in(tl);
  if (!in.ok || tl->tl_markerx == TL_NOX) return;
  const int16_t x = tl->tl_markerx;
  // The marker takes 9 columns from x - 4. When it moves right by 1 to 8 pixels, only the columns
  // the new one will not cover are erased: a move by 3 clears x - 4 to x - 2. Any other distance
  // clears all 9.
  Rect r = rect(x - 4, kMarkerTop, distance >= 1 && distance <= 8 ? x - 4 + distance : x + 5, 41);
  EraseRect(&r);
  timeline_rulerticks(tl, r.left, int16_t(r.right));
  tl->tl_markerx = TL_NOX;
}

void timeline_drawmarker(t_timeline *tl, int32_t ms) {
  timeline_erasemarker(tl, 0);
  timeline_putmarker(tl, timeline_MSToPos(tl, ms));
}

void timeline_movemarker(t_timeline *tl, int32_t ms) {
  const int16_t x = timeline_MSToPos(tl, ms);
  if (x == tl->tl_markerx) return;
  const int16_t old = tl->tl_markerx;
  // Only a move to the right passes its distance; a move to the left, or no marker before, asks
  // for the full erase.
  timeline_erasemarker(tl, old != TL_NOX && x > old ? int16_t(x - old) : 0);
  timeline_putmarker(tl, x);
}

// Draws in the current port, which the caller must have set.
void timeline_drawloopsel(t_timeline *tl) {
  Rect r;
  bool lm, rm;
  if (!loop_rect(tl, &r, &lm, &rm)) return;
  forecolor(32, 0);
  PaintRect(&r);
  forecolor(33, 0);
  // Too narrow for the end marks, which are 4 columns wide, so all of it gets their colour.
  if (r.right - r.left < 4) {
    PaintRect(&r);
  } else {
    for (int i = 0; i < 4; i++) {
      // The marks are small triangles pointing inwards: their columns are 7, 5, 3 and 1 pixels
      // high from the edge on.
      if (lm) line(r.left + i, r.top + i, r.left + i, r.top + 6 - i);
      if (rm) line(r.right - 1 - i, r.top + i, r.right - 1 - i, r.top + 6 - i);
    }
  }
  forecolor(1, 0);
}

void timeline_eraseloopsel(t_timeline *tl) {
  Rect r;
  bool lm, rm;
  if (!loop_rect(tl, &r, &lm, &rm)) return;
  backcolor(20, 0);
  EraseRect(&r);
  backcolor(0, 0);
}

void timeline_drawloopbar(t_timeline *tl) {
  InWindow in(tl);
  if (!in.ok || tl->tl_holdloopbar) return;
  const int16_t d = tl->tl_divider, right = right_edge(tl);
  Rect sel;
  bool lm, rm;
  // Without a visible selection both stay at the right edge, so the first rectangle below covers
  // the whole bar and the second is empty.
  int16_t a = right, b = right;  // the part of the bar the selection covers
  if (loop_rect(tl, &sel, &lm, &rm)) a = sel.left, b = sel.right;
  backcolor(20, 0);
  Rect left = rect(d + 1, kLoopTop, a, kLoopBottom), after = rect(b + 1, kLoopTop, right, kLoopBottom);
  if (left.right > left.left) EraseRect(&left);
  if (after.right > after.left) EraseRect(&after);
  backcolor(0, 0);
  timeline_drawloopsel(tl);
}

// Drawing the line again in exclusive-or mode restores what was under it, so tl_looplinex must be
// exactly where it was last drawn.
void timeline_eraseloopline(t_timeline *tl) {
  InWindow in(tl);
  if (!in.ok || tl->tl_looplinex == TL_NOX) return;
  PenMode(patXor);
  line(tl->tl_looplinex, kLoopBottom, tl->tl_looplinex, kLoopTop);
  PenNormal();
  tl->tl_looplinex = TL_NOX;
}

// Moves the loop line while dragging: the old line is removed by drawing it a second time, then
// the new one is drawn and its time shown. Outside the event area there is no line, and TL_NOX
// keeps the next call from removing one that was never drawn.
void timeline_loopline(t_timeline *tl, Point p) {
  InWindow in(tl);
  if (!in.ok) return;
  if (p.h == tl->tl_looplinex && p.v == tl->tl_looplinev) return;
  PenNormal();
  PenMode(patXor);
  forecolor(1, 0);
  if (tl->tl_looplinex != TL_NOX) line(tl->tl_looplinex, kLoopBottom, tl->tl_looplinex, kLoopTop);
  if (p.h > tl->tl_divider && p.h < right_edge(tl)) {
    line(p.h, kLoopBottom, p.h, kLoopTop);
    PenNormal();
    timeline_drawtimefield(tl, timeline_posToMS(tl, p.h));
    tl->tl_looplinex = p.h;
  } else {
    tl->tl_looplinex = TL_NOX;
  }
  PenNormal();
  tl->tl_looplinev = p.v;
}

// A second call with the same x removes the line. The position is not stored here, so the caller
// has to remember it, and the window must not be redrawn in between.
void timeline_trackline(t_timeline *tl, int16_t x) {
  InWindow in(tl);
  if (!in.ok || x < tl->tl_divider) return;
  Pattern grey;
  GetIndPattern(&grey, kPatterns, 4);
  forecolor(1, 0);
  PenPat(&grey);
  PenMode(patXor);
  line(x, TL_HEADERBOTTOM + 1, x, timeline_height(tl) - TL_BAR);
  PenNormal();
}

// The background comes first, since it would wipe out the lines and pictures laid over it.
void timeline_drawframe(t_timeline *tl) {
  InWindow in(tl);
  if (!in.ok) return;
  const int16_t w = timeline_width(tl);
  Rect head = rect(0, 0, w - TL_BAR, 22);
  backcolor(20, 0);
  EraseRect(&head);
  Rect rulerleft = rect(0, 23, tl->tl_divider, TL_HEADERBOTTOM);
  EraseRect(&rulerleft);
  backcolor(0, 0);
  forecolor(1, 0);
  line(0, 22, w - TL_BAR, 22);
  line(0, TL_HEADERBOTTOM, w - TL_BAR, TL_HEADERBOTTOM);
  // The pictures' white shows the header's colour.
  backcolor(20, 0);
  draw_pictureid(kPictClock, 133, 4, 0, 1);
  draw_pictureid(kPictFields, 220, 4, 0, 1);
  draw_pictureid(kPictTransport, 4, 3, 0, 1);
  backcolor(0, 0);
  timeline_drawdivider(tl);
}

void timeline_drawtransport(t_timeline *tl, const Rect *clip) {
  InWindow in(tl);
  if (!in.ok) return;
  RgnHandle saved = NewRgn();
  GetClip(saved);
  RgnHandle r = NewRgn();
  RectRgn(r, clip);
  // Narrows the clip to the part of the given rectangle already inside it, so the redraw cannot
  // spill past the former clip.
  SectRgn(r, saved, r);
  SetClip(r);
  forecolor(1, 0);
  backcolor(20, 0);
  draw_pictureid(kPictTransport, 4, 3, 0, 1);
  backcolor(0, 0);
  SetClip(saved);
  DisposeRgn(r);
  DisposeRgn(saved);
}

void timeline_drawdivider(t_timeline *tl) {
  InWindow in(tl);
  if (!in.ok) return;
  forecolor(1, 0);
  line(tl->tl_divider, kRulerBase, tl->tl_divider, timeline_height(tl) - TL_BAR - 1);
}

void timeline_drawbuttons(t_timeline *tl) {
  InWindow in(tl);
  if (!in.ok) return;
  forecolor(1, 0);
  backcolor(20, 0);
  draw_pictureid(kPictInsert, 4, 25, 0, 1);
  draw_pictureid(kPictMenu, 50, 25, 0, 1);
  backcolor(0, 0);
}

// The erased area includes the zoom marker's place, so the marker must be drawn again after this.
void timeline_drawzoomcontrol(t_timeline *tl) {
  InWindow in(tl);
  if (!in.ok) return;
  OpenClip clip(tl);
  const int16_t h = timeline_height(tl);
  backcolor(20, 0);
  Rect r = rect(0, h - 14, zoom_right(tl), h);
  EraseRect(&r);
  forecolor(1, 0);
  for (int i = 0; i < 10; i++) line(kZoomTicks[i], h - 14, kZoomTicks[i], h - 12);
  backcolor(0, 0);
}

void timeline_drawzoommarker(t_timeline *tl, int32_t level) {
  InWindow in(tl);
  if (!in.ok || level < 1 || level > 10) return;
  OpenClip clip(tl);
  // One offscreen copy of the marker's picture for the life of the program.
  static GWorldPtr marker = nullptr;
  if (!marker) GWorldFromPict(&marker, kPictZoom);
  if (!marker) return;
  const int16_t h = timeline_height(tl), x = kZoomTicks[10 - level];
  // Source and target are both 9 by 8 pixels, so the copy is not scaled; level 1 lands at 58 to
  // 67.
  Rect src = rect(0, 0, 9, 8), dst = rect(x - 5, h - 10, x + 4, h - 2);
  forecolor(1, 0);
  backcolor(20, 0);
  CopyFromGWorld(marker, nullptr, &src, &dst);
  backcolor(0, 0);
}

void timeline_movezoommarker(t_timeline *tl, int32_t level, int32_t old) {
  InWindow in(tl);
  if (!in.ok) return;
  // An old level outside 1 to 10 means no marker to erase. The erasing must come before the new
  // marker is drawn because neighbours overlap: level 10 covers 4 to 13 and level 9 covers 6 to
  // 15.
  if (old >= 1 && old <= 10) {
    OpenClip clip(tl);
    const int16_t h = timeline_height(tl), x = kZoomTicks[10 - old];
    Rect r = rect(x - 5, h - 10, x + 4, h - 2);
    backcolor(20, 0);
    EraseRect(&r);
    backcolor(0, 0);
    // The ticks under the old marker.
    forecolor(1, 0);
    for (int i = 0; i < 10; i++)
      if (kZoomTicks[i] >= r.left && kZoomTicks[i] < r.right) line(kZoomTicks[i], h - 14, kZoomTicks[i], h - 12);
  }
  timeline_drawzoommarker(tl, level);
  timeline_zoomtext(tl, level);
}

void timeline_zoomtext(t_timeline *tl, int32_t level) {
  if (level < 1 || level > 10) return;
  Str255 text;
  // If the lookup leaves the string untouched, its length stays 0 and the status line keeps its
  // text.
  text[0] = 0;
  GetIndString(text, 4200, int16_t(level));
  if (!text[0]) return;
  // A Pascal string holds at most 255 characters, which leaves room for the closing zero.
  char buf[256];
  std::memcpy(buf, text + 1, text[0]);
  buf[text[0]] = 0;
  timeline_status(tl, buf);
}

void timeline_drawstatus(t_timeline *tl) {
  InWindow in(tl);
  if (!in.ok) return;
  OpenClip clip(tl);
  const int16_t w = timeline_width(tl), h = timeline_height(tl);
  int16_t s = w - TL_BAR;
  // The status text ends one pixel before the window's divider, if it has one, or else at the
  // vertical bar's edge.
  if (tl->tl_wind->w_divider > 0 && tl->tl_wind->w_divider - 1 < s) s = int16_t(tl->tl_wind->w_divider - 1);
  Rect r = rect(72, h - 14, s, h);
  if (r.right <= r.left) return;
  backcolor(20, 0);
  EraseRect(&r);
  backcolor(0, 0);
  forecolor(1, 0);
  line(72, h - 15, s, h - 15);
  TextFont(3);
  TextSize(9);
  TextFace(normal);
  MoveTo(82, int16_t(h - 4));
  // The text begins 10 pixels inside the area, and these are taken off the width it may fill.
  drawstr_ellipsis(tl->tl_status, int16_t(s - 72 - 10));
}

void timeline_drawemptyarea(t_timeline *tl) {
  InWindow in(tl);
  if (!in.ok) return;
  const int16_t w = timeline_width(tl), h = timeline_height(tl);
  // Starts below the last track, or right under the header when no track reaches further down.
  const int16_t top = tl->tl_trackbottom > TL_HEADERBOTTOM ? tl->tl_trackbottom : int16_t(TL_HEADERBOTTOM + 1);
  if (top < h - TL_BAR) {
    Pattern dots;
    GetIndPattern(&dots, kPatterns, 21);
    forecolor(22, 0);
    PenPat(&dots);
    // Two rectangles, so that the divider's column between them is not painted over.
    Rect a = rect(0, top, tl->tl_divider, h - TL_BAR), b = rect(tl->tl_divider + 1, top, w - TL_BAR, h - TL_BAR);
    PaintRect(&a);
    PaintRect(&b);
  }
  forecolor(1, 0);
  // The dotted pattern has to be gone before the closing line is drawn. Without tracks that line
  // falls on the header's bottom line.
  PenNormal();
  if (top - 1 < h - TL_BAR) line(0, top - 1, w - TL_BAR, top - 1);
}

// Shapes: rectangles, ovals, rounded rectangles, arcs, lines, polygons, regions and single
// pixels, each as a span set handed to the painter. Frames lie inside the shape, as wide and
// as tall as the pen.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "qd_internal.h"
#include "toolbox/memory.h"

namespace tbx {
namespace {

// The x extent [x0, x1) of the ellipse inscribed in r on row y, sampled at pixel centres.
bool ellipse_row(const Rect &r, int y, int *x0, int *x1) {
  // In a 4 by 4 square, row 0 has its centre 1.5 above the middle, so dy is -0.75 and dx about
  // 1.32: the row covers [1, 3). Row 1 covers [0, 4).
  double a = (r.right - r.left) / 2.0, b = (r.bottom - r.top) / 2.0;
  if (a <= 0 || b <= 0) return false;
  double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
  double dy = (y + 0.5 - cy) / b;
  if (dy <= -1 || dy >= 1) return false;
  double dx = a * std::sqrt(1 - dy * dy);
  *x0 = int(std::ceil(cx - dx - 0.5));
  *x1 = int(std::floor(cx + dx - 0.5)) + 1;
  // Near the tip of a narrow ellipse a row may contain no pixel centre; it then counts as empty.
  return *x0 < *x1;
}

// The frame is what remains when the shape shrunk by the pen is taken away, so it never reaches
// outside the shape.
Spans frame_of(const Spans &interior, const GrafPort *port) {
  return combine(interior, inset(interior, port->pnSize.h, port->pnSize.v), SetOp::Diff);
}

// The common line, a one-pixel pen of a solid pattern in copy mode in a port clipped to a
// rectangle, written point by point straight to the pixels: the same points as the span path
// without building a span set for each line. False when the line needs the general path.
bool line_direct(GrafPtr port, Point a, Point b) {
  // The checks that return false come first, before any pixel is written, so the caller can still
  // draw the whole line through spans.
  if (port->pnSize.h != 1 || port->pnSize.v != 1) return false;
  const int mode = port->pnMode & ~ditherCopy;
  if (mode != patCopy && mode != srcCopy) return false;
  const uint8_t first = port->pnPat.pat[0];
  if (first != 0 && first != 0xFF) return false;
  // All eight rows must match the first, as any mixed pattern depends on the pixel's position.
  for (uint8_t row : port->pnPat.pat)
    if (row != first) return false;
  Rect clip;
  if (!port_clip_rect(port, &clip)) return false;
  PixMap *pm = port_pixmap(port);
  // True here means the line is finished: with no pixels, or with an empty clip below, there is
  // nothing left for the general path.
  if (!pm) return true;
  const int ox = pm->bounds.left, oy = pm->bounds.top;
  // The clip is also cut to the pixel map's bounds, because the port rectangle and regions can be
  // larger than the pixels and the writes below have no other guard.
  const int left = std::max<int>(clip.left, ox), top = std::max<int>(clip.top, oy);
  const int right = std::min<int>(clip.right, pm->bounds.right), bottom = std::min<int>(clip.bottom, pm->bounds.bottom);
  if (left >= right || top >= bottom) return true;
  // Set bits take the foreground colour and clear bits the background.
  const uint32_t color = first ? px_make(rgb8(port->rgbFgColor)) : px_make(rgb8(port->rgbBkColor));
  const int stride = pixmap_stride(pm);
  int x0 = a.h, y0 = a.v;
  const int x1 = b.h, y1 = b.v;
  const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  // The error term decides which axis steps. From (0, 0) to (3, 1), dx is 3, dy is -1 and err
  // starts at 2; the points are (0, 0), (1, 0), (2, 1), (3, 1).
  int err = dx + dy;
  // The changed area starts inside out, so a line with no visible point leaves minx above maxx and
  // reports nothing.
  int minx = right, miny = bottom, maxx = left - 1, maxy = top - 1;
  for (;;) {
    // Points outside are skipped but still walked, since a line may start outside and come in
    // later, and starting at the clip edge could pick other points.
    if (x0 >= left && x0 < right && y0 >= top && y0 < bottom) {
      reinterpret_cast<uint32_t *>(pm->baseAddr + size_t(y0 - oy) * size_t(stride))[x0 - ox] = color;
      minx = std::min(minx, x0);
      maxx = std::max(maxx, x0);
      miny = std::min(miny, y0);
      maxy = std::max(maxy, y0);
    }
    // Tested after drawing, so the end point is included and a line of no length draws one pixel.
    if (x0 == x1 && y0 == y1) break;
    // Both tests use the error from before the step; reading err again after the first update
    // would change the path.
    const int e2 = 2 * err;
    if (e2 >= dy) err += dy, x0 += sx;
    if (e2 <= dx) err += dx, y0 += sy;
  }
  if (minx <= maxx) pixels_changed(pm, Rect{int16_t(miny), int16_t(minx), int16_t(maxy + 1), int16_t(maxx + 1)});
  return true;
}

// Rows of the current port, with room for the pen, beyond which shapes need not be built.
int rows_from() {
  // The margin matters for frames. Where a shape is cut, the cut looks like an edge and gets
  // framed; a pen height plus one row further out, that false edge stays outside the port.
  GrafPtr port = current_port();
  return port ? port->portRect.top - port->pnSize.v - 1 : -32768;
}
int rows_to() {
  GrafPtr port = current_port();
  return port ? port->portRect.bottom + port->pnSize.v + 1 : 32767;
}

void verb_shape(Verb verb, const Spans &interior, const Pattern *pat) {
  GrafPtr port = current_port();
  if (!port) return;
  Spans frame;
  // The frame is computed only for the verb that needs it; the others pass an empty one.
  if (verb == Verb::Frame) frame = frame_of(interior, port);
  draw_spans_verb(port, verb, interior, frame, pat);
}

void verb_rect(Verb verb, const Rect *r, const Pattern *pat) {
  GrafPtr port = current_port();
  if (!port || !r || EmptyRect(r)) return;
  Spans interior = Spans::rect(*r);
  Spans frame;
  if (verb == Verb::Frame) {
    // The frame's bands, written out directly: the top edge, the two sides, the bottom edge.
    int pw = port->pnSize.h, ph = port->pnSize.v;
    // A pen that reaches the middle from both sides leaves no hole: at width 10, a pen 5 wide
    // already covers everything.
    if (2 * pw >= r->right - r->left || 2 * ph >= r->bottom - r->top) {
      frame = interior;
    } else if (pw > 0 && ph > 0) {
      // The x values are sorted pairs of half-open runs. For a rectangle 20 wide and 10 high at
      // the origin with a pen 2 wide and 3 high: rows 0 to 3 hold {0, 20}, rows 3 to 7 {0, 2, 18,
      // 20}, rows 7 to 10 {0, 20}.
      frame.bands.push_back(Band{r->top, r->top + ph, {r->left, r->right}});
      frame.bands.push_back(Band{r->top + ph, r->bottom - ph, {r->left, r->left + pw, r->right - pw, r->right}});
      frame.bands.push_back(Band{r->bottom - ph, r->bottom, {r->left, r->right}});
    }
  }
  draw_spans_verb(port, verb, interior, frame, pat);
}

// Angles start at 0 straight up and grow clockwise: (1, 0), to the right, gives 90, and (-1, 0)
// gives -90, returned as 270.
double wedge_angle(double nx, double ny) {
  double deg = std::atan2(nx, -ny) * 180.0 / M_PI;
  return deg < 0 ? deg + 360 : deg;
}

bool in_wedge(double angle, int start, int arc) {
  if (arc >= 360 || arc <= -360) return true;
  // A negative arc runs the other way, so it is turned into a positive one from its far end: start
  // 0 with arc -90 becomes start -90 with arc 90.
  if (arc < 0) {
    start += arc;
    arc = -arc;
  }
  // fmod keeps the sign of its input, so the second pass is needed to bring negative starts into 0
  // to 360: -90 becomes 270.
  double s = std::fmod(std::fmod(double(start), 360.0) + 360.0, 360.0);
  double d = std::fmod(angle - s + 360.0, 360.0);
  // The start angle is inside and the end angle is not, so adjoining wedges share no pixel and an
  // arc of 0 takes none.
  return d < arc;
}

Spans wedge_filter(const Spans &s, const Rect &r, int start, int arc) {
  // Offsets are divided by these half sizes before the angle is taken, so 45 degrees points at the
  // rectangle's corner whatever its proportions.
  double a = (r.right - r.left) / 2.0, b = (r.bottom - r.top) / 2.0;
  double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
  if (s.empty()) return s;
  Rect bb = s.bbox();
  SpanBuilder out(bb.top, bb.bottom);
  for (const Band &band : s.bands)
    for (int y = band.top; y < band.bottom; ++y)
      for (size_t i = 0; i + 1 < band.xs.size(); i += 2)
        for (int x = band.xs[i]; x < band.xs[i + 1]; ++x)
          if (in_wedge(wedge_angle((x + 0.5 - cx) / a, (y + 0.5 - cy) / b), start, arc)) out.add(y, x, x + 1);
  return out.build();
}

// The count comes from the handle's size, not from polySize, which stops at 0xFFFF. After the
// 10-byte header each point takes 4 bytes, so 22 bytes hold 3 points. The result is a copy and
// stays valid if the handle's block moves.
std::vector<Point> poly_points(PolyHandle poly) {
  std::vector<Point> pts;
  if (!poly || !*poly) return pts;
  Size size = GetHandleSize(reinterpret_cast<Handle>(poly));
  if (size < 10) return pts;
  size_t n = size_t(size - 10) / sizeof(Point);
  const Point *p = (*poly)->polyPoints;
  pts.assign(p, p + n);
  return pts;
}

}  // namespace

// The row limits only skip rows. The curve is still computed from the whole rectangle, so the rows
// that remain are the same as without limits.
Spans oval_spans(const Rect &r, int ymin, int ymax) {
  int top = std::max<int>(r.top, ymin), bottom = std::min<int>(r.bottom, ymax);
  SpanBuilder b(top, bottom);
  for (int y = top; y < bottom; ++y) {
    int x0, x1;
    if (ellipse_row(r, y, &x0, &x1)) b.add(y, x0, x1);
  }
  return b.build();
}

Spans roundrect_spans(const Rect &r, int ow, int oh, int ymin, int ymax) {
  int w = r.right - r.left, h = r.bottom - r.top;
  // The corner oval's diameters are held to the rectangle, so large values turn the shape into a
  // plain oval.
  ow = std::clamp(ow, 0, w);
  oh = std::clamp(oh, 0, h);
  // An oval under two pixels across has no half to round off. This result is the full rectangle,
  // not cut to ymin and ymax.
  if (ow < 2 || oh < 2) return Spans::rect(r);
  int top = std::max<int>(r.top, ymin), bottom = std::min<int>(r.bottom, ymax);
  SpanBuilder b(top, bottom);
  Rect top_corner{r.top, r.left, int16_t(r.top + oh), int16_t(r.left + ow)};
  Rect bottom_corner{int16_t(r.bottom - oh), r.left, r.bottom, int16_t(r.left + ow)};
  for (int y = top; y < bottom; ++y) {
    const Rect *corner = nullptr;
    // Half of the corner oval serves the top and half the bottom. An odd height rounds down: 5
    // gives two curved rows at each end.
    if (y < r.top + oh / 2)
      corner = &top_corner;
    else if (y >= r.bottom - oh / 2)
      corner = &bottom_corner;
    if (!corner) {
      b.add(y, r.left, r.right);
      continue;
    }
    int x0, x1;
    if (!ellipse_row(*corner, y, &x0, &x1)) continue;
    // Only the left corner's oval is computed; the right side reuses its far edge. For a shape
    // from 0 to 20 with a 4 by 4 oval, row 0 of the oval is [1, 3), so both insets are 1 and the
    // row is [1, 19).
    int inset_left = x0 - r.left, inset_right = (r.left + ow) - x1;
    b.add(y, r.left + inset_left, r.right - inset_right);
  }
  return b.build();
}

Spans arc_spans(const Rect &r, int startAngle, int arcAngle, const Rect &limit) {
  // The wedge is tested pixel by pixel, so only the part that can show is tested.
  return wedge_filter(combine(oval_spans(r, limit.top, limit.bottom), Spans::rect(limit), SetOp::Intersect), r,
                      startAngle, arcAngle);
}

// Fills by the even-odd rule. The edges must form closed outlines, in any order or direction, so
// that every row is crossed an even number of times.
Spans edge_spans(const std::vector<Edge> &edges, int ymin, int ymax) {
  if (edges.empty()) return Spans();
  int top = edges[0].first.v, bottom = top;
  for (const Edge &e : edges) {
    top = std::min<int>(top, std::min(e.first.v, e.second.v));
    bottom = std::max<int>(bottom, std::max(e.first.v, e.second.v));
  }
  top = std::max(top, ymin);
  bottom = std::min(bottom, ymax);
  if (top >= bottom) return Spans();
  // Each edge leaves its crossings in the rows it spans, so the cost is the edges' height
  // within the limit, not rows times edges.
  std::vector<std::vector<double>> rows(size_t(bottom - top));
  for (const Edge &e : edges) {
    Point p = e.first, q = e.second;
    // A level edge passes through no row centre, and its zero height would be the divisor below.
    if (p.v == q.v) continue;
    // The lower end is left out, so a vertex shared by two edges counts once: edges from 0 to 5
    // and 5 to 10 take rows 0 to 4 and 5 to 9.
    int y0 = std::max<int>(std::min(p.v, q.v), top), y1 = std::min<int>(std::max(p.v, q.v), bottom);
    for (int y = y0; y < y1; ++y) {
      double yc = y + 0.5;
      // The crossing is taken at the row's centre. From h 0, v 0 to h 10, v 4, row 1 gives 1.5 *
      // 10 / 4 = 3.75.
      rows[size_t(y - top)].push_back(p.h + (yc - p.v) * (q.h - p.h) / double(q.v - p.v));
    }
  }
  SpanBuilder b(top, bottom);
  for (int y = top; y < bottom; ++y) {
    std::vector<double> &xs = rows[size_t(y - top)];
    std::sort(xs.begin(), xs.end());
    // A pixel is in when its centre is at or after the first crossing and before the second. A
    // start of 3.75 gives pixel 4, as 3.5 lies before it, so shapes sharing an edge neither
    // overlap nor leave a gap.
    for (size_t i = 0; i + 1 < xs.size(); i += 2)
      b.add(y, int(std::ceil(xs[i] - 0.5)), int(std::ceil(xs[i + 1] - 0.5)));
  }
  return b.build();
}

Spans polygon_spans(const std::vector<Point> &pts, int ymin, int ymax) {
  if (pts.size() < 3) return Spans();
  std::vector<Edge> edges;
  // The last point is joined to the first. If the outline is already closed, that extra edge has
  // no height and adds nothing.
  for (size_t i = 0; i < pts.size(); ++i) edges.emplace_back(pts[i], pts[(i + 1) % pts.size()]);
  return edge_spans(edges, ymin, ymax);
}

// The pen hangs to the right of and below each point: a level line from 2 to 8 with a pen one
// pixel wide covers [2, 9).
Spans line_spans(Point a, Point b, int w, int h, const Rect &limit) {
  if (w <= 0 || h <= 0) return Spans();
  int x0 = a.h, y0 = a.v, x1 = b.h, y1 = b.v;
  Spans lim = Spans::rect(limit);
  if (y0 == y1)
    return combine(Spans::rect(std::min(x0, x1), y0, std::max(x0, x1) + w, y0 + h), lim, SetOp::Intersect);
  if (x0 == x1)
    return combine(Spans::rect(x0, std::min(y0, y1), x0 + w, std::max(y0, y1) + h), lim, SetOp::Intersect);
  // Only the rows and columns within the limit are collected: a long line costs its steps,
  // not rows it cannot show.
  SpanBuilder sb(std::max(std::min(y0, y1), int(limit.top)), std::min(std::max(y0, y1) + h, int(limit.bottom)));
  // The same stepping as in line_direct. The two must stay alike, or a line would change its
  // pixels with the clip or the pattern.
  int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    // A pen rectangle that straddles the limit's side goes in whole, so unlike the straight cases
    // the result can stick out past it.
    if (x0 + w > limit.left && x0 < limit.right) sb.add_rect(x0, y0, x0 + w, y0 + h);
    if (x0 == x1 && y0 == y1) break;
    int e2 = 2 * err;
    if (e2 >= dy) err += dy, x0 += sx;
    if (e2 <= dx) err += dx, y0 += sy;
  }
  return sb.build();
}

// Needs an open polygon in polySave. The first line stores both its ends, later ones only their
// end, so the handle grows from 10 to 18 to 22 bytes. A pen move between lines is therefore not
// stored.
void poly_record_line(GrafPtr port, Point from, Point to) {
  auto poly = static_cast<PolyHandle>(port->polySave);
  Size size = GetHandleSize(reinterpret_cast<Handle>(poly));
  size_t n = size_t(size - 10) / sizeof(Point);
  size_t add = n == 0 ? 2 : 1;
  SetHandleSize(reinterpret_cast<Handle>(poly), Size(10 + (n + add) * sizeof(Point)));
  // Without memory the line is left out and the polygon keeps its earlier points.
  if (MemError() != noErr) return;
  // Read only after the resize, which may have moved the block.
  Point *pts = (*poly)->polyPoints;
  if (n == 0) pts[n++] = from;
  pts[n++] = to;
  Rect bb{pts[0].v, pts[0].h, pts[0].v, pts[0].h};
  for (size_t i = 1; i < n; ++i) {
    bb.top = std::min(bb.top, pts[i].v);
    bb.bottom = std::max(bb.bottom, pts[i].v);
    bb.left = std::min(bb.left, pts[i].h);
    bb.right = std::max(bb.right, pts[i].h);
  }
  (*poly)->polyBBox = bb;
  (*poly)->polySize = uint16_t(std::min<size_t>(10 + n * sizeof(Point), 0xFFFF));
}

}  // namespace tbx

using namespace tbx;

extern "C" {

// Only moves the pen; nothing is drawn or recorded until the next line.
void MoveTo(int16_t h, int16_t v) {
  if (GrafPtr port = current_port()) port->pnLoc = Point{v, h};
}

void Move(int16_t dh, int16_t dv) {
  if (GrafPtr port = current_port()) port->pnLoc = Point{int16_t(port->pnLoc.v + dv), int16_t(port->pnLoc.h + dh)};
}

void MacLineTo(int16_t h, int16_t v) {
  GrafPtr port = current_port();
  if (!port) return;
  Point to{v, h};
  // Recording comes before the visibility test because OpenPoly hides the pen: the lines must be
  // collected although they are not painted. It also needs the old pen location, which is replaced
  // at the end.
  if (port->polySave) poly_record_line(port, port->pnLoc, to);
  if (port->rgnSave) rgn_record_line(port, port->pnLoc, to);
  if (port->pnVis >= 0 && !line_direct(port, port->pnLoc, to))
    paint_area(port, line_spans(port->pnLoc, to, port->pnSize.h, port->pnSize.v, port->portRect), port->pnPat,
               port->pnMode);
  // The pen moves even when hidden or clipped, so the next line starts in the right place.
  port->pnLoc = to;
}

void LineTo(int16_t h, int16_t v) { MacLineTo(h, v); }

void Line(int16_t dh, int16_t dv) {
  if (GrafPtr port = current_port()) MacLineTo(int16_t(port->pnLoc.h + dh), int16_t(port->pnLoc.v + dv));
}

void MacFrameRect(const Rect *r) { verb_rect(Verb::Frame, r, nullptr); }
void FrameRect(const Rect *r) { MacFrameRect(r); }
void PaintRect(const Rect *r) { verb_rect(Verb::Paint, r, nullptr); }
void EraseRect(const Rect *r) { verb_rect(Verb::Erase, r, nullptr); }
void MacInvertRect(const Rect *r) { verb_rect(Verb::Invert, r, nullptr); }
void InvertRect(const Rect *r) { MacInvertRect(r); }
void MacFillRect(const Rect *r, const Pattern *pat) { verb_rect(Verb::Fill, r, pat); }
void FillRect(const Rect *r, const Pattern *pat) { MacFillRect(r, pat); }

void FrameOval(const Rect *r) {
  if (r) verb_shape(Verb::Frame, oval_spans(*r, rows_from(), rows_to()), nullptr);
}
void PaintOval(const Rect *r) {
  if (r) verb_shape(Verb::Paint, oval_spans(*r, rows_from(), rows_to()), nullptr);
}
void EraseOval(const Rect *r) {
  if (r) verb_shape(Verb::Erase, oval_spans(*r, rows_from(), rows_to()), nullptr);
}
void InvertOval(const Rect *r) {
  if (r) verb_shape(Verb::Invert, oval_spans(*r, rows_from(), rows_to()), nullptr);
}
void FillOval(const Rect *r, const Pattern *pat) {
  if (r) verb_shape(Verb::Fill, oval_spans(*r, rows_from(), rows_to()), pat);
}

void FrameRoundRect(const Rect *r, int16_t ow, int16_t oh) {
  if (r) verb_shape(Verb::Frame, roundrect_spans(*r, ow, oh, rows_from(), rows_to()), nullptr);
}
void PaintRoundRect(const Rect *r, int16_t ow, int16_t oh) {
  if (r) verb_shape(Verb::Paint, roundrect_spans(*r, ow, oh, rows_from(), rows_to()), nullptr);
}
void EraseRoundRect(const Rect *r, int16_t ow, int16_t oh) {
  if (r) verb_shape(Verb::Erase, roundrect_spans(*r, ow, oh, rows_from(), rows_to()), nullptr);
}
void InvertRoundRect(const Rect *r, int16_t ow, int16_t oh) {
  if (r) verb_shape(Verb::Invert, roundrect_spans(*r, ow, oh, rows_from(), rows_to()), nullptr);
}
void FillRoundRect(const Rect *r, int16_t ow, int16_t oh, const Pattern *pat) {
  if (r) verb_shape(Verb::Fill, roundrect_spans(*r, ow, oh, rows_from(), rows_to()), pat);
}

// An arc's frame is its curved edge only.
void FrameArc(const Rect *r, int16_t start, int16_t arc) {
  GrafPtr port = current_port();
  if (!r || !port) return;
  Spans oval = combine(oval_spans(*r, rows_from(), rows_to()), Spans::rect(port->portRect), SetOp::Intersect);
  // The ring is made from the oval at its full width and cut to the port afterwards. Cutting first
  // would make the port's sides look like edges of the oval and frame them.
  Spans ring = combine(frame_of(oval_spans(*r, rows_from(), rows_to()), port), Spans::rect(port->portRect),
                       SetOp::Intersect);
  // The wedge is taken from the finished ring; framing the wedge itself would add its two straight
  // sides.
  Spans edge = wedge_filter(ring, *r, start, arc);
  draw_spans_verb(port, Verb::Frame, wedge_filter(oval, *r, start, arc), edge, nullptr);
}
static void verb_arc(Verb verb, const Rect *r, int start, int arc, const Pattern *pat) {
  GrafPtr port = current_port();
  if (r && port) verb_shape(verb, arc_spans(*r, start, arc, port->portRect), pat);
}
void PaintArc(const Rect *r, int16_t start, int16_t arc) { verb_arc(Verb::Paint, r, start, arc, nullptr); }
void EraseArc(const Rect *r, int16_t start, int16_t arc) { verb_arc(Verb::Erase, r, start, arc, nullptr); }
void InvertArc(const Rect *r, int16_t start, int16_t arc) { verb_arc(Verb::Invert, r, start, arc, nullptr); }
void FillArc(const Rect *r, int16_t start, int16_t arc, const Pattern *pat) { verb_arc(Verb::Fill, r, start, arc, pat); }

void SetCPixel(int16_t h, int16_t v, const RGBColor *color) {
  GrafPtr port = current_port();
  if (!port || !color) return;
  // The foreground colour is borrowed for one pixel and put back. Pen location, mode and pattern
  // are not touched, and the pixel passes through the painter like any shape.
  RGBColor saved = port->rgbFgColor;
  port->rgbFgColor = *color;
  static const Pattern black = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
  paint_area(port, Spans::rect(h, v, h + 1, v + 1), black, patCopy);
  port->rgbFgColor = saved;
}

void GetCPixel(int16_t h, int16_t v, RGBColor *color) {
  GrafPtr port = current_port();
  // A null port gives a null pixel map, which ends below with black.
  PixMap *pm = port_pixmap(port);
  if (!color) return;
  *color = RGBColor{0, 0, 0};
  if (!pm) return;
  int x = h - pm->bounds.left, y = v - pm->bounds.top;
  // Reads are limited by the pixel map's bounds alone, not by the clip or the visible region;
  // outside them the answer stays black.
  if (x < 0 || y < 0 || x >= pm->bounds.right - pm->bounds.left || y >= pm->bounds.bottom - pm->bounds.top) return;
  uint32_t px;
  std::memcpy(&px, pm->baseAddr + size_t(y) * pixmap_stride(pm) + size_t(x) * 4, 4);
  // Multiplying by 257 repeats the byte, so the full range is reached: 0xFF becomes 0xFFFF and
  // 0x80 becomes 0x8080.
  Rgb8 c = px_rgb(px);
  *color = RGBColor{uint16_t(c.r * 257), uint16_t(c.g * 257), uint16_t(c.b * 257)};
}

PolyHandle OpenPoly(void) {
  GrafPtr port = current_port();
  if (!port) return nullptr;
  // Just the 10-byte header, with no points yet. The handle belongs to the caller, who releases it
  // with KillPoly.
  auto poly = reinterpret_cast<PolyHandle>(NewHandleClear(10));
  if (!poly) return nullptr;
  (*poly)->polySize = 10;
  port->polySave = poly;
  HidePen();
  return poly;
}

void ClosePoly(void) {
  GrafPtr port = current_port();
  if (!port || !port->polySave) return;
  // The handle is not freed, as the caller holds it. The pen is shown only if a polygon was open,
  // which keeps the hide count balanced with OpenPoly.
  port->polySave = nullptr;
  ShowPen();
}

void KillPoly(PolyHandle poly) {
  GrafPtr port = current_port();
  // Killing the polygon being recorded ends the recording first, so later lines do not write to a
  // disposed handle and the pen is shown again. Only the current port is looked at.
  if (port && port->polySave == poly) ClosePoly();
  if (poly) DisposeHandle(reinterpret_cast<Handle>(poly));
}

void OffsetPoly(PolyHandle poly, int16_t dh, int16_t dv) {
  if (!poly) return;
  std::vector<Point> pts = poly_points(poly);
  for (size_t i = 0; i < pts.size(); ++i)
    (*poly)->polyPoints[i] = Point{int16_t(pts[i].v + dv), int16_t(pts[i].h + dh)};
  MacOffsetRect(&(*poly)->polyBBox, dh, dv);
}

// A polygon's frame is its lines as drawn, not closed unless they close it.
void FramePoly(PolyHandle poly) {
  GrafPtr port = current_port();
  std::vector<Point> pts = poly_points(poly);
  if (!port || pts.empty()) return;
  // A region being recorded takes the closed interior, even if the lines drawn leave the outline
  // open. This comes before the visibility test, so it also works with the pen hidden.
  if (port->rgnSave) rgn_record_spans(port, polygon_spans(pts));
  if (port->pnVis < 0) return;
  Spans frame;
  // The lines are joined into one set before painting, so a pixel shared by two of them is painted
  // once; in an inverting mode a second pass would undo the first.
  for (size_t i = 0; i + 1 < pts.size(); ++i)
    frame = combine(frame, line_spans(pts[i], pts[i + 1], port->pnSize.h, port->pnSize.v, port->portRect),
                    SetOp::Union);
  paint_area(port, frame, port->pnPat, port->pnMode);
}
// Fills are built only for the port's rows, as ovals are: a polygon may span the whole plane.
void PaintPoly(PolyHandle poly) {
  verb_shape(Verb::Paint, polygon_spans(poly_points(poly), rows_from(), rows_to()), nullptr);
}
void ErasePoly(PolyHandle poly) {
  verb_shape(Verb::Erase, polygon_spans(poly_points(poly), rows_from(), rows_to()), nullptr);
}
void InvertPoly(PolyHandle poly) {
  verb_shape(Verb::Invert, polygon_spans(poly_points(poly), rows_from(), rows_to()), nullptr);
}
void FillPoly(PolyHandle poly, const Pattern *pat) {
  verb_shape(Verb::Fill, polygon_spans(poly_points(poly), rows_from(), rows_to()), pat);
}

// The region calls pass the whole region, with no row limits; region_spans turns it into the same
// span form as the other shapes.
void MacFrameRgn(RgnHandle rgn) { verb_shape(Verb::Frame, region_spans(rgn), nullptr); }
void FrameRgn(RgnHandle rgn) { MacFrameRgn(rgn); }
void MacPaintRgn(RgnHandle rgn) { verb_shape(Verb::Paint, region_spans(rgn), nullptr); }
void PaintRgn(RgnHandle rgn) { MacPaintRgn(rgn); }
void EraseRgn(RgnHandle rgn) { verb_shape(Verb::Erase, region_spans(rgn), nullptr); }
void MacInvertRgn(RgnHandle rgn) { verb_shape(Verb::Invert, region_spans(rgn), nullptr); }
void InvertRgn(RgnHandle rgn) { MacInvertRgn(rgn); }
void MacFillRgn(RgnHandle rgn, const Pattern *pat) { verb_shape(Verb::Fill, region_spans(rgn), pat); }
void FillRgn(RgnHandle rgn, const Pattern *pat) { MacFillRgn(rgn, pat); }

}  // extern "C"

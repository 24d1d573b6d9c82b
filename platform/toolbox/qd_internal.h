// QuickDraw's private interfaces: span sets (the inside of regions and shapes), the
// per-thread drawing state and the painter that every primitive ends in.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "toolbox/files.h"  // the shared error codes (paramErr, ioErr ...)
#include "toolbox/quickdraw.h"

namespace tbx {

// A horizontal band of rows [top, bottom) covering the x intervals [x0, x1), [x2, x3) ...
struct Band {
  int top;
  int bottom;
  std::vector<int> xs;
};

// A set of pixels as y-x banded intervals: bands sorted by y, never overlapping, never empty.
struct Spans {
  std::vector<Band> bands;

  bool empty() const { return bands.empty(); }
  static Spans rect(int left, int top, int right, int bottom);
  static Spans rect(const Rect &r) { return rect(r.left, r.top, r.right, r.bottom); }
  Rect bbox() const;
  bool is_rect() const { return bands.size() == 1 && bands[0].xs.size() == 2; }
  void offset(int dh, int dv);
  bool contains(int h, int v) const;
  bool operator==(const Spans &o) const;
};

enum class SetOp { Union, Intersect, Diff, Xor };
Spans combine(const Spans &a, const Spans &b, SetOp op);
// Shrinks (positive) or grows (negative) a span set by dh, dv on every side.
Spans inset(const Spans &s, int dh, int dv);

// The union of many rectangles in one pass (visible and update regions of the window layer).
Spans union_rects(const std::vector<Rect> &rects);

// Collects intervals row by row and turns them into a span set.
class SpanBuilder {
 public:
  SpanBuilder(int top, int bottom);
  void add(int y, int x0, int x1);
  void add_rect(int left, int top, int right, int bottom);
  Spans build() const;

 private:
  int top_;
  std::vector<std::vector<std::pair<int, int>>> rows_;
};

// Region handles in their stored form, and conversion from and to span sets.
Spans region_spans(RgnHandle rgn);
void region_set(RgnHandle rgn, const Spans &s);
// Decodes the stored form of a region from bytes (big-endian, as in pictures), bounds-checked.
// False when the data is malformed.
bool region_decode_bytes(const uint8_t *data, size_t size, bool big_endian, Spans *out);

// Shapes as span sets.
// Ovals and rounded rectangles, built only for rows ymin to ymax (the port, with room for the pen).
Spans oval_spans(const Rect &r, int ymin = -32768, int ymax = 32767);
Spans roundrect_spans(const Rect &r, int ovalWidth, int ovalHeight, int ymin = -32768, int ymax = 32767);
// Arcs and polygons are built only within a limit (the port), since they cost per pixel or row.
Spans arc_spans(const Rect &r, int startAngle, int arcAngle, const Rect &limit);
Spans polygon_spans(const std::vector<Point> &pts, int ymin = -32768, int ymax = 32767);
// The inside of a set of edges by the even-odd rule (each edge a line from first to second).
using Edge = std::pair<Point, Point>;
Spans edge_spans(const std::vector<Edge> &edges, int ymin = -32768, int ymax = 32767);
// Picture headers are kept in the processor's order in memory.
void picture_header_swap(void *data, size_t size);
// The area the pen covers moving from a to b with a pen of w x h, within a limit (the port).
Spans line_spans(Point a, Point b, int w, int h, const Rect &limit);

// A colour as 8-bit channels.
struct Rgb8 {
  uint8_t r, g, b;
};
inline Rgb8 rgb8(const RGBColor &c) { return {uint8_t(c.red >> 8), uint8_t(c.green >> 8), uint8_t(c.blue >> 8)}; }

// Pixel words: bytes in memory alpha, red, green, blue.
uint32_t px_make(uint8_t r, uint8_t g, uint8_t b);
inline uint32_t px_make(Rgb8 c) { return px_make(c.r, c.g, c.b); }
Rgb8 px_rgb(uint32_t px);

// The stride of a bitmap or pixel map in bytes. A pixel map's whole stride is in qdRowBytes,
// used only while it agrees with the 14-bit field, so that a pixel map made by a caller who
// never set it is read by the field alone.
int32_t bitmap_stride(const BitMap *bm);
inline int32_t pixmap_stride(const PixMap *pm) { return bitmap_stride(reinterpret_cast<const BitMap *>(pm)); }
// Sets both the 14-bit field (with the pixmap flag) and the whole stride.
void pixmap_set_stride(PixMap *pm, int32_t stride);
// White 32-bit pixels of size bytes for a world or a window, and their freeing by that size.
void *pixels_alloc(size_t size);
void pixels_free(void *pixels, size_t size);

// Pixels of a map changed within r (the map's coordinates). A window's pixels changing marks
// the desktop to be shown anew there; other maps are not followed.
void pixels_changed(const BitMap *map, const Rect &r);
inline void pixels_changed(const PixMap *map, const Rect &r) {
  pixels_changed(reinterpret_cast<const BitMap *>(map), r);
}

// Row-limited set operations for sets built or cut one rectangle at a time: only the bands in
// the rectangle's rows are visited, so a long sequence of them stays near-linear.
void spans_add_rect(Spans &s, const Rect &r);
Spans rect_minus_spans(const Rect &r, const Spans &s);

// The port's pixel buffer, and the clip every primitive honours: portRect, visRgn and clipRgn.
PixMap *port_pixmap(GrafPtr port);
Spans port_clip(GrafPtr port);
// True, and the rectangle, when the port's clip is one rectangle.
bool port_clip_rect(GrafPtr port, Rect *out);

// Paints an area (local coordinates of the port) with a pattern in a transfer mode, with the
// port's colours; clipped to the port.
void paint_area(GrafPtr port, const Spans &area, const Pattern &pat, int mode);
// Applies one transfer mode to one destination pixel. bit: the source bit (pattern or 1-bit
// source); src: the source colour for colour sources and arithmetic modes.
uint32_t transfer(uint32_t dst, bool bit, uint32_t src, int mode, const GrafPort *port);

// The result QDError answers, per thread.
void set_qderr(QDErr err);

// The per-thread current port and device.
GrafPtr current_port();
void register_port(GrafPtr port, bool live);

// Recording: polygon and region under construction in the current port.
void poly_record_line(GrafPtr port, Point from, Point to);
void rgn_record_spans(GrafPtr port, const Spans &s);
void rgn_record_line(GrafPtr port, Point from, Point to);
// Ends a port's region recording without a result (the port is closing).
void rgn_recording_free(GrafPtr port);

// The shape verbs that pictures and the public calls share.
enum class Verb { Frame, Paint, Erase, Invert, Fill };
void draw_spans_verb(GrafPtr port, Verb verb, const Spans &interior, const Spans &frame, const Pattern *fillPat);

// The next NewGWorld fails with err (once), for tests of its callers.
void gworld_failnext(QDErr err);

}  // namespace tbx

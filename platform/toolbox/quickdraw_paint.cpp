// The painter: applies a pattern in a transfer mode to an area of a port's pixels, clipped
// to the port. Every shape, line and region call ends here.
#include <algorithm>

#include "qd_internal.h"

namespace tbx {
namespace {

// Paints span sets into a port's 32-bit pixels. A shape verb picks the area, pattern and mode,
// then the painter intersects the area with the port's clip, reports the changed rectangle and
// walks the bands row by row. Solid copies are filled directly, while other pixels go through the
// transfer function, which works from the old pixel, the pattern bit and the port's colours.
uint8_t pin(int v) { return uint8_t(std::clamp(v, 0, 255)); }

// Arithmetic modes combine source and destination channel by channel.
uint32_t arithmetic(uint32_t dst, uint32_t src, int mode, const GrafPort *port) {
  Rgb8 d = px_rgb(dst), s = px_rgb(src), op = rgb8(port->rgbOpColor);
  auto each = [&](auto f) { return px_make(f(s.r, d.r, op.r), f(s.g, d.g, op.g), f(s.b, d.b, op.b)); };
  switch (mode) {
    case blend:
      // The op colour is a weight per channel: source 200 over destination 100 with weight 128
      // gives 100 + 100 * 128 / 255 = 150.
      return each([](int s, int d, int w) { return pin(d + (s - d) * w / 255); });
    case addPin:
      return each([](int s, int d, int lim) { return pin(std::min(s + d, lim)); });
    case addOver:
      // Sums wrap instead of pinning: 200 + 100 = 300 becomes 44.
      return each([](int s, int d, int) { return uint8_t((s + d) & 0xFF); });
    case subPin:
      return each([](int s, int d, int lim) { return pin(std::max(d - s, lim)); });
    case addMax:
      return each([](int s, int d, int) { return uint8_t(std::max(s, d)); });
    case subOver:
      return each([](int s, int d, int) { return uint8_t((d - s) & 0xFF); });
    case adMin:
      return each([](int s, int d, int) { return uint8_t(std::min(s, d)); });
    case transparent: {
      Rgb8 bk = rgb8(port->rgbBkColor);
      return (s.r == bk.r && s.g == bk.g && s.b == bk.b) ? dst : src;
    }
    default:
      return src;
  }
}

uint32_t invert(uint32_t px) {
  Rgb8 c = px_rgb(px);
  return px_make(uint8_t(~c.r), uint8_t(~c.g), uint8_t(~c.b));
}

}  // namespace

uint32_t transfer(uint32_t dst, bool bit, uint32_t src, int mode, const GrafPort *port) {
  // The dither flag is removed first so that the comparisons below see the bare mode.
  int m = mode & ~ditherCopy;
  if (m >= blend && m <= adMin) return arithmetic(dst, src, m, port);
  if (m == hilite) {
    // Hilighting swaps the background colour and the hilite colour where the source is set.
    if (!bit) return dst;
    uint32_t back = px_make(rgb8(port->rgbBkColor)), hi = px_make(rgb8(port->rgbHiliteColor));
    // Pixels of neither colour stay as they are, so hilighting the same area twice restores it
    // when the two colours differ.
    return dst == back ? hi : dst == hi ? back : dst;
  }
  if (m == grayishTextOr) m = srcOr;
  if (m > notPatBic) return src;
  // Bit 2 of the mode selects the inverted source and the low two bits the operation: notPatCopy,
  // 12, flips the bit and then takes case 0.
  if (m & 4) bit = !bit;
  switch (m & 3) {
    case 0: return bit ? px_make(rgb8(port->rgbFgColor)) : px_make(rgb8(port->rgbBkColor));
    case 1: return bit ? px_make(rgb8(port->rgbFgColor)) : dst;
    case 2: return bit ? invert(dst) : dst;
    default: return bit ? px_make(rgb8(port->rgbBkColor)) : dst;
  }
}

void paint_area(GrafPtr port, const Spans &area, const Pattern &pat, int mode) {
  PixMap *pm = port_pixmap(port);
  if (!pm || area.empty()) return;
  Rect clip;
  Spans visible;
  // A rectangular clip avoids building the port's full clip, and a rectangular area then needs no
  // general span operation either.
  if (port_clip_rect(port, &clip)) {
    if (area.is_rect()) {
      Rect a = area.bbox(), r;
      if (!SectRect(&a, &clip, &r)) return;
      visible = Spans::rect(r);
    } else {
      visible = combine(area, Spans::rect(clip), SetOp::Intersect);
    }
  } else {
    visible = combine(area, port_clip(port), SetOp::Intersect);
  }
  if (visible.empty()) return;
  pixels_changed(pm, visible.bbox());
  const int width = pm->bounds.right - pm->bounds.left, height = pm->bounds.bottom - pm->bounds.top;
  const int stride = pixmap_stride(pm);
  const int ox = pm->bounds.left, oy = pm->bounds.top;
  const uint32_t fore = px_make(rgb8(port->rgbFgColor)), back = px_make(rgb8(port->rgbBkColor));
  bool solid = true;
  // Solid means that all eight bytes are equal and either 0 or 0xFF; a repeated byte such as 0xAA
  // still has to go pixel by pixel.
  for (uint8_t b : pat.pat) solid = solid && (b == 0xFF || b == 0) && b == pat.pat[0];
  const int m = mode & ~ditherCopy;

  for (const Band &band : visible.bands) {
    // Bands are in local coordinates and rows count from the map's top: with bounds.top at -10,
    // local rows 0 to 5 become buffer rows 10 to 15. Clamping keeps writes inside the buffer.
    int y0 = std::max(band.top - oy, 0), y1 = std::min(band.bottom - oy, height);
    for (int y = y0; y < y1; ++y) {
      auto *row = reinterpret_cast<uint32_t *>(pm->baseAddr + size_t(y) * stride);
      // The row is already relative to the buffer, so the pattern is aligned to the map's top left
      // corner, not to the shape, and adjoining areas tile without a seam.
      const uint8_t patrow = pat.pat[y & 7];
      for (size_t i = 0; i + 1 < band.xs.size(); i += 2) {
        int x0 = std::max(band.xs[i] - ox, 0), x1 = std::min(band.xs[i + 1] - ox, width);
        if (x0 >= x1) continue;
        // The common cases, a solid fill in copy mode, go straight to memory.
        if (solid && (m == patCopy || m == srcCopy)) {
          std::fill(row + x0, row + x1, pat.pat[0] ? fore : back);
          continue;
        }
        for (int x = x0; x < x1; ++x) {
          // The high bit of a pattern byte is its leftmost pixel.
          bool bit = (patrow >> (7 - (x & 7))) & 1;
          uint32_t src = bit ? fore : back;
          row[x] = transfer(row[x], bit, src, m, port);
        }
      }
    }
  }
}

void draw_spans_verb(GrafPtr port, Verb verb, const Spans &interior, const Spans &frame, const Pattern *fillPat) {
  if (!port) return;
  static const Pattern black = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
  switch (verb) {
    case Verb::Frame:
      // The interior is handed to region recording even while the pen is hidden; only the drawing
      // depends on pnVis.
      rgn_record_spans(port, interior);
      if (port->pnVis >= 0) paint_area(port, frame, port->pnPat, port->pnMode);
      break;
    case Verb::Paint:
      paint_area(port, interior, port->pnPat, port->pnMode);
      break;
    case Verb::Erase:
      paint_area(port, interior, port->bkPat, patCopy);
      break;
    case Verb::Invert:
      // An all-ones pattern sets the bit at each pixel, so patXor inverts the whole area whatever
      // the pen pattern is.
      paint_area(port, interior, black, patXor);
      break;
    case Verb::Fill:
      paint_area(port, interior, fillPat ? *fillPat : port->fillPat, patCopy);
      break;
  }
}

}  // namespace tbx

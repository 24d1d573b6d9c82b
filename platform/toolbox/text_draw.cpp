// The text calls of QuickDraw: port text state, drawing at the pen on the baseline, widths
// and font metrics.
#include <algorithm>

#include "qd_internal.h"
#include "text_internal.h"
#include "toolbox/fonts.h"

namespace tbx {
namespace {

// Draws and measures text with the font, size, face, mode and space width stored in the current
// port. The setters only store values; each draw or measurement then looks up the font instance
// from the port, so the setters may be called in any order. DrawText and TextWidth check their
// arguments and take the text lock before calling the _locked helpers, and the character and
// string calls go through those two. Drawing writes pixels directly under a rectangular clip and
// otherwise paints a shape built from spans, and both ways move the pen by the measured width.
FontSpec spec_of(const GrafPort *port) { return FontSpec{port->txFont, port->txSize, port->txFace}; }

// Keeps the whole pixels of the 16.16 value: 0x00018000, or 1.5, adds 1 to each space.
int space_extra(const GrafPort *port) { return int(port->spExtra >> 16); }

int width_locked(const GrafPort *port, FontInstance *spec, const uint8_t *text, int count) {
  int w = 0;
  for (int i = 0; i < count; ++i) {
    w += font_glyph(spec, text[i]).advance;
    if (text[i] == ' ') w += space_extra(port);
  }
  return w;
}

void draw_locked(GrafPtr port, const uint8_t *text, int count) {
  FontInstance *spec = font_instance(spec_of(port));
  const FontMetrics &fm = font_metrics(spec);
  int pen = port->pnLoc.h, base = port->pnLoc.v;
  int width = width_locked(port, spec, text, count);
  // The dither flag is masked off so that the comparisons below see the bare mode.
  int mode = port->txMode & ~ditherCopy;
  static const Pattern black = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
  static const Pattern white = {{0, 0, 0, 0, 0, 0, 0, 0}};
  // Copy mode paints the text's cell in the background colour, then the ink.
  if (mode == srcCopy || mode == notSrcCopy)
    paint_area(port, Spans::rect(pen, base - fm.ascent, pen + width, base + fm.descent), white, patCopy);
  // The ink is painted as a black pattern through the glyph shapes, so source modes become their
  // pattern counterparts. The "not" forms share the case of the plain ones.
  int ink_mode;
  switch (mode) {
    case srcXor: case notSrcXor: ink_mode = patXor; break;
    case srcBic: case notSrcBic: ink_mode = patBic; break;
    case srcCopy: case srcOr: case notSrcCopy: case notSrcOr: case grayishTextOr: ink_mode = patOr; break;
    default: ink_mode = mode; break;  // arithmetic modes apply the foreground colour as source
  }
  PixMap *pm = port_pixmap(port);
  Rect clip;
  if (pm && port_clip_rect(port, &clip)) {
    // The common case, a rectangular clip: glyph ink goes straight to the pixels.
    Rect bounds = pm->bounds;
    // Limiting the clip to the pixmap's bounds keeps the row and column arithmetic below inside
    // its pixels.
    SectRect(&clip, &bounds, &clip);
    // The ink stays within the glyphs' boxes along the pen's way.
    int above = 0, below = 0, ink_left = pen, ink_right = pen;
    // Ink can reach outside the advance widths, so it is measured glyph by glyph: with the pen at
    // 10, a glyph whose left is -2 moves ink_left to 8.
    for (int i = 0, gx = pen; i < count; ++i) {
      const Glyph &g = font_glyph(spec, text[i]);
      above = std::max(above, g.top);
      below = std::max(below, g.height - g.top);
      ink_left = std::min(ink_left, gx + g.left);
      ink_right = std::max(ink_right, gx + g.left + g.width);
      gx += g.advance + (text[i] == ' ' ? space_extra(port) : 0);
    }
    // Rect fields are 16-bit; a plain cast would turn 40000 into -25536, where the clamp gives
    // 32767.
    auto c16 = [](int v) { return int16_t(std::clamp(v, -32768, 32767)); };
    const Rect inked{c16(base - above), c16(ink_left), c16(base + below), c16(ink_right)};
    Rect touched;
    if (SectRect(&inked, &clip, &touched)) pixels_changed(pm, touched);
    const int stride = pixmap_stride(pm);
    const uint32_t fore = px_make(rgb8(port->rgbFgColor));
    int x = pen;
    for (int i = 0; i < count; ++i) {
      const Glyph &g = font_glyph(spec, text[i]);
      for (int gy = 0; gy < g.height; ++gy) {
        int y = base - g.top + gy;
        if (y < clip.top || y >= clip.bottom) continue;
        // The stride counts bytes and is applied before the cast. Subtracting bounds.left lets the
        // row be indexed by port x: with bounds.left 20, x 25 is the sixth pixel.
        auto *row = reinterpret_cast<uint32_t *>(pm->baseAddr + size_t(y - bounds.top) * stride) - bounds.left;
        const uint8_t *bits = g.bits.data() + size_t(gy) * g.width;
        const int origin = x + g.left;
        // With origin 7, width 8 and a clip from 10 to 12, columns 3 and 4 are drawn. A glyph
        // wholly outside gives to <= from and the loop does not run.
        const int from = std::max(0, clip.left - origin), to = std::min(g.width, clip.right - origin);
        for (int gx = from; gx < to; ++gx) {
          if (!bits[gx]) continue;
          uint32_t &px = row[origin + gx];
          px = ink_mode == patOr ? fore : transfer(px, true, fore, ink_mode, port);
        }
      }
      // This must match the step in width_locked, or the glyphs would drift from the underline and
      // the final pen position.
      x += g.advance + (text[i] == ' ' ? space_extra(port) : 0);
    }
    if (port->txFace & underline) paint_area(port, Spans::rect(pen, base + 1, pen + width, base + 2), black, ink_mode);
    port->pnLoc.h = int16_t(pen + width);
    return;
  }
  // The extra 2 leaves room for the underline row at base + 1 even when the font has no descent;
  // the loop then widens the range for taller glyphs.
  int above = fm.ascent, below = fm.descent + 2;
  for (int i = 0; i < count; ++i) {
    const Glyph &g = font_glyph(spec, text[i]);
    above = std::max(above, g.top);
    below = std::max(below, g.height - g.top);
  }
  SpanBuilder ink(base - above, base + below);
  int x = pen;
  for (int i = 0; i < count; ++i) {
    const Glyph &g = font_glyph(spec, text[i]);
    for (int gy = 0; gy < g.height; ++gy) {
      const uint8_t *row = g.bits.data() + size_t(gy) * g.width;
      int y = base - g.top + gy;
      // Turns each row into runs with an exclusive end: 0 1 1 0 1 gives columns 1 to 3 and 4 to 5.
      for (int gx = 0; gx < g.width;) {
        if (!row[gx]) {
          ++gx;
          continue;
        }
        int start = gx;
        while (gx < g.width && row[gx]) ++gx;
        ink.add(y, x + g.left + start, x + g.left + gx);
      }
    }
    x += g.advance + (text[i] == ' ' ? space_extra(port) : 0);
  }
  if (port->txFace & underline) ink.add(base + 1, pen, pen + width);
  paint_area(port, ink.build(), black, ink_mode);
  port->pnLoc.h = int16_t(pen + width);
}

}  // namespace
}  // namespace tbx

using namespace tbx;

extern "C" {

void TextFont(int16_t font) {
  if (GrafPtr port = current_port()) port->txFont = font;
}

void TextFace(int16_t face) {
  if (GrafPtr port = current_port()) port->txFace = uint8_t(face);
}

void TextMode(int16_t mode) {
  if (GrafPtr port = current_port()) port->txMode = mode;
}

void TextSize(int16_t size) {
  if (GrafPtr port = current_port()) port->txSize = size;
}

void SpaceExtra(Fixed extra) {
  if (GrafPtr port = current_port()) port->spExtra = extra;
}

void GetFontInfo(FontInfo *info) {
  GrafPtr port = current_port();
  // The result is zeroed before the port check, so a caller with no current port still gets
  // defined values.
  if (!info) return;
  *info = FontInfo{0, 0, 0, 0};
  if (!port) return;
  auto lock = text_lock();
  const FontMetrics &m = font_metrics(font_instance(spec_of(port)));
  *info = FontInfo{int16_t(m.ascent), int16_t(m.descent), int16_t(m.widMax), int16_t(m.leading)};
}

void DrawText(const void *text, int16_t firstByte, int16_t byteCount) {
  GrafPtr port = current_port();
  if (!port || !text || byteCount <= 0 || firstByte < 0) return;
  auto lock = text_lock();
  draw_locked(port, static_cast<const uint8_t *>(text) + firstByte, byteCount);
}

void DrawChar(int16_t ch) {
  // Only the low byte counts: 0x0141 draws character 0x41.
  uint8_t c = uint8_t(ch);
  DrawText(&c, 0, 1);
}

void DrawString(ConstStr255Param s) {
  if (s) DrawText(s + 1, 0, s[0]);
}

int16_t TextWidth(const void *text, int16_t firstByte, int16_t byteCount) {
  GrafPtr port = current_port();
  if (!port || !text || byteCount <= 0 || firstByte < 0) return 0;
  auto lock = text_lock();
  FontInstance *font = font_instance(spec_of(port));
  // The sum is capped before narrowing, so a very long run reports 32767 and not a wrapped
  // negative width.
  return int16_t(std::min(32767, width_locked(port, font, static_cast<const uint8_t *>(text) + firstByte, byteCount)));
}

int16_t CharWidth(int16_t ch) {
  uint8_t c = uint8_t(ch);
  return TextWidth(&c, 0, 1);
}

int16_t StringWidth(ConstStr255Param s) { return s ? TextWidth(s + 1, 0, s[0]) : 0; }

}  // extern "C"

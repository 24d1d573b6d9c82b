// CopyBits, CopyMask and ScrollRect: moving pixels between pixel maps and one-bit bitmaps,
// scaled to the destination rectangle, in a transfer mode, clipped like any drawing.
#include <algorithm>
#include <cstring>
#include <vector>

#include "qd_internal.h"

namespace tbx {
namespace {


// A readable source: a 32-bit pixel map or a one-bit bitmap.
struct Source {
  // Address of the pixel at bounds.left, bounds.top, not of coordinate zero. After snapshot it
  // points into the caller's vector, which must then outlive each read through this record.
  const uint8_t *base;
  int stride;
  Rect bounds;
  bool deep;  // 32-bit pixels, else one bit per pixel

  // The right and bottom edges are outside. pixel and bit check nothing themselves, so a caller
  // has to ask here first or it may read beyond the map.
  bool inside(int x, int y) const { return x >= bounds.left && x < bounds.right && y >= bounds.top && y < bounds.bottom; }
  uint32_t pixel(int x, int y) const {
    uint32_t px;
    std::memcpy(&px, base + size_t(y - bounds.top) * stride + size_t(x - bounds.left) * 4, 4);
    return px;
  }
  bool bit(int x, int y) const {
    // The highest bit of a byte is its leftmost pixel: column 10 from the left edge is in byte 1,
    // shifted down by 7 - 2 = 5.
    int cx = x - bounds.left;
    return (base[size_t(y - bounds.top) * stride + size_t(cx >> 3)] >> (7 - (cx & 7))) & 1;
  }
};

bool is_pixmap(const BitMap *bm) { return bm->rowBytes & kPixMapFlag; }

// Fields are filled in before the later checks, so out is usable only after true. Null maps,
// depths other than 1 and 32, reversed bounds and rows too short for the width all give false.
bool make_source(const BitMap *bm, Source *out) {
  if (!bm || !bm->baseAddr) return false;
  out->base = reinterpret_cast<const uint8_t *>(bm->baseAddr);
  out->stride = bitmap_stride(bm);
  out->bounds = bm->bounds;
  if (is_pixmap(bm)) {
    int depth = reinterpret_cast<const PixMap *>(bm)->pixelSize;
    if (depth != 32 && depth != 1) return false;
    out->deep = depth == 32;
  } else {
    out->deep = false;
  }
  int width = bm->bounds.right - bm->bounds.left;
  if (width < 0 || bm->bounds.bottom < bm->bounds.top) return false;
  // A one-bit row 9 pixels wide needs (9 + 7) / 8 = 2 bytes; a 32-bit row of that width needs 36.
  return out->stride >= (out->deep ? width * 4 : (width + 7) / 8);
}

uint32_t inv(uint32_t px) {
  Rgb8 c = px_rgb(px);
  return px_make(uint8_t(~c.r), uint8_t(~c.g), uint8_t(~c.b));
}

// Works on each colour channel by itself: op 0 is AND, and every other value is OR.
uint32_t bitwise(uint32_t a, uint32_t b, int op) {
  Rgb8 x = px_rgb(a), y = px_rgb(b);
  switch (op) {
    case 0: return px_make(x.r & y.r, x.g & y.g, x.b & y.b);
    default: return px_make(x.r | y.r, x.g | y.g, x.b | y.b);
  }
}

// A colour source in a boolean mode: black source pixels take the foreground colour and white
// ones the background (colourising), as the modes define it for one-bit sources.
uint32_t transfer_color(uint32_t d, uint32_t s, int mode, const GrafPort *port, bool colourise) {
  // The dither flag is dropped before the mode is compared, so a dithered copy acts as the plain
  // mode.
  int m = mode & ~ditherCopy;
  // The arithmetic modes are left to transfer; what remains is reduced to three bits, of which the
  // low two pick the operation and the third inverts the source first.
  if (m >= blend && m <= adMin) return transfer(d, false, s, m, port);
  if (m == grayishTextOr) m = srcOr;
  m &= 7;
  if (m & 4) s = inv(s);
  uint32_t fore = px_make(rgb8(port->rgbFgColor)), back = px_make(rgb8(port->rgbBkColor));
  switch (m & 3) {
    // Colourising a black source (all channels 0) keeps fore and drops back, while a white one
    // does the reverse. Without it the source is stored as it is.
    case 0: return colourise ? bitwise(bitwise(fore, inv(s), 0), bitwise(back, s, 0), 1) : s;
    // White source channels are all ones and keep d; black ones clear d and let the foreground in.
    case 1: return bitwise(bitwise(d, s, 0), bitwise(fore, inv(s), 0), 1);
    case 2: {
      // The source is inverted so that black flips the destination and white leaves it alone.
      Rgb8 x = px_rgb(d), y = px_rgb(inv(s));
      return px_make(x.r ^ y.r, x.g ^ y.g, x.b ^ y.b);
    }
    default: return bitwise(bitwise(d, s, 0), bitwise(back, inv(s), 0), 1);
  }
}

// Stands in for a port when none is current: black on white with a mid-grey operand colour. The
// object is static, so a pointer to it stays valid after the call.
const GrafPort &default_colors() {
  static GrafPort p = [] {
    GrafPort g{};
    g.rgbFgColor = RGBColor{0, 0, 0};
    g.rgbBkColor = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    g.rgbOpColor = RGBColor{0x8000, 0x8000, 0x8000};
    return g;
  }();
  return p;
}

// The destination area in the destination's coordinates: the rectangle, the map's bounds,
// the current port's clip when drawing into that port, and the mask region.
Spans dest_area(const BitMap *dst, const Rect &dstRect, RgnHandle maskRgn) {
  Rect r;
  if (!SectRect(&dstRect, &dst->bounds, &r)) return Spans();
  Spans area = Spans::rect(r);
  GrafPtr port = current_port();
  PixMap *pm = port_pixmap(port);
  // The port is recognised by its pixel address, not by its record, so a map over other pixels
  // isn't cut to the port's clip.
  if (pm && pm->baseAddr == dst->baseAddr) area = combine(area, port_clip(port), SetOp::Intersect);
  if (maskRgn) area = combine(area, region_spans(maskRgn), SetOp::Intersect);
  return area;
}

// Copies the source rectangle aside when source and destination share pixels.
std::vector<uint8_t> snapshot(Source &src, const Rect &srcRect, std::vector<uint8_t> &store) {
  Rect r;
  // With no overlap src stays as it was; no pixel of srcRect then passes inside, so nothing gets
  // read.
  if (!SectRect(&srcRect, &src.bounds, &r)) return store;
  int rows = r.bottom - r.top;
  size_t stride = size_t(src.stride);
  // Whole rows are taken at the full stride, so the left edge and stride stay right and only base,
  // top and bottom change. For a map from row 0 and a rectangle of rows 10 to 20, the copy's first
  // row is row 10.
  store.assign(src.base + size_t(r.top - src.bounds.top) * stride,
               src.base + size_t(r.top - src.bounds.top) * stride + size_t(rows) * stride);
  src.base = store.data();
  src.bounds.top = r.top;
  src.bounds.bottom = r.bottom;
  return store;
}

// Calls fn with each destination pixel in area and the source point nearest before it. The area
// must already lie within the destination's bounds, as dest_area ensures. The source point is
// within srcRect but perhaps not within the source map, so fn must test that.
template <typename PixelFn>
void for_each_dest(const BitMap *dst, const Spans &area, const Rect &srcRect, const Rect &dstRect, PixelFn fn) {
  const int sw = srcRect.right - srcRect.left, sh = srcRect.bottom - srcRect.top;
  const int dw = dstRect.right - dstRect.left, dh = dstRect.bottom - dstRect.top;
  // Also keeps dw and dh from being zero divisors below.
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0 || area.empty()) return;
  pixels_changed(dst, area.bbox());
  const int stride = bitmap_stride(dst);
  for (const Band &band : area.bands) {
    for (int y = band.top; y < band.bottom; ++y) {
      // Scales the offset by the ratio of heights, rounding down: from 10 rows to 20, destination
      // row 5 reads source row 2. The product is 64-bit because two 16-bit spans can overflow an
      // int.
      int sy = srcRect.top + int((int64_t(y - dstRect.top) * sh) / dh);
      auto *row = reinterpret_cast<uint32_t *>(dst->baseAddr + size_t(y - dst->bounds.top) * stride);
      // A band's xs holds pairs of start and end, the end excluded.
      for (size_t i = 0; i + 1 < band.xs.size(); i += 2)
        for (int x = band.xs[i]; x < band.xs[i + 1]; ++x) {
          int sx = srcRect.left + int((int64_t(x - dstRect.left) * sw) / dw);
          fn(row[x - dst->bounds.left], sx, sy);
        }
    }
  }
}

}  // namespace

// Each thread has its own last error, so a failure in one doesn't show in another.
thread_local QDErr tl_qderr = noErr;
void set_qderr(QDErr err) { tl_qderr = err; }

}  // namespace tbx

using namespace tbx;

extern "C" {

QDErr QDError(void) { return tl_qderr; }

void CopyBits(const BitMap *srcBits, const BitMap *dstBits, const Rect *srcRect, const Rect *dstRect, int16_t mode,
              RgnHandle maskRgn) {
  Source src;
  // Set before the checks so that each early return reports it. Once the arguments pass, an empty
  // area counts as success.
  tl_qderr = paramErr;
  if (!srcBits || !dstBits || !srcRect || !dstRect || !make_source(srcBits, &src)) return;
  // Destinations are 32-bit pixel maps.
  if (!dstBits->baseAddr || !is_pixmap(dstBits) || reinterpret_cast<const PixMap *>(dstBits)->pixelSize != 32) return;
  tl_qderr = noErr;
  Spans area = dest_area(dstBits, *dstRect, maskRgn);
  if (area.empty()) return;
  std::vector<uint8_t> store;
  // Without the copy, a pixel written early in the walk could be read again later as source,
  // smearing overlapping moves.
  if (src.base == reinterpret_cast<const uint8_t *>(dstBits->baseAddr)) snapshot(src, *srcRect, store);
  GrafPtr cur = current_port();
  const GrafPort *colors = cur ? cur : &default_colors();
  Rgb8 f = rgb8(colors->rgbFgColor), b = rgb8(colors->rgbBkColor);
  // With pure black on pure white the colourising formula gives back the source unchanged, so it
  // can be skipped.
  bool colourise = !(f.r == 0 && f.g == 0 && f.b == 0 && b.r == 255 && b.g == 255 && b.b == 255);
  uint32_t fore = px_make(f), back = px_make(b);
  if (src.deep) {
    for_each_dest(dstBits, area, *srcRect, *dstRect, [&](uint32_t &d, int sx, int sy) {
      if (src.inside(sx, sy)) d = transfer_color(d, src.pixel(sx, sy), mode, colors, colourise);
    });
  } else {
    for_each_dest(dstBits, area, *srcRect, *dstRect, [&](uint32_t &d, int sx, int sy) {
      if (!src.inside(sx, sy)) return;
      bool bit = src.bit(sx, sy);
      d = transfer(d, bit, bit ? fore : back, mode, colors);
    });
  }
}

void CopyMask(const BitMap *srcBits, const BitMap *maskBits, const BitMap *dstBits, const Rect *srcRect,
              const Rect *maskRect, const Rect *dstRect) {
  Source src, mask;
  if (!srcBits || !maskBits || !dstBits || !srcRect || !maskRect || !dstRect) return;
  if (!make_source(srcBits, &src) || !make_source(maskBits, &mask)) return;
  if (!dstBits->baseAddr || !is_pixmap(dstBits) || reinterpret_cast<const PixMap *>(dstBits)->pixelSize != 32) return;
  Spans area = dest_area(dstBits, *dstRect, nullptr);
  const int sw = srcRect->right - srcRect->left, mw = maskRect->right - maskRect->left;
  const int sh = srcRect->bottom - srcRect->top, mh = maskRect->bottom - maskRect->top;
  const int dw = dstRect->right - dstRect->left, dh = dstRect->bottom - dstRect->top;
  // sw and sh divide in the lambda below, so they must be positive before it runs.
  if (sw <= 0 || sh <= 0 || mw <= 0 || mh <= 0 || dw <= 0 || dh <= 0) return;
  GrafPtr cur = current_port();
  const GrafPort *colors = cur ? cur : &default_colors();
  uint32_t fore = px_make(rgb8(colors->rgbFgColor)), back = px_make(rgb8(colors->rgbBkColor));
  for_each_dest(dstBits, area, *srcRect, *dstRect, [&](uint32_t &d, int sx, int sy) {
    // The mask point follows from the source point, not the destination: offset 10 in a source 20
    // wide falls at offset 20 in a mask 40 wide.
    int mx = maskRect->left + int(int64_t(sx - srcRect->left) * mw / sw);
    int my = maskRect->top + int(int64_t(sy - srcRect->top) * mh / sh);
    if (!src.inside(sx, sy) || !mask.inside(mx, my)) return;
    // A set mask bit, or a black mask pixel, lets the source through.
    bool through = mask.deep ? px_rgb(mask.pixel(mx, my)).r < 128 : mask.bit(mx, my);
    if (!through) return;
    // The pixel is stored directly, with no transfer mode; the port's colours matter only for a
    // one-bit source.
    d = src.deep ? src.pixel(sx, sy) : (src.bit(sx, sy) ? fore : back);
  });
}

void ScrollRect(const Rect *r, int16_t dh, int16_t dv, RgnHandle updateRgn) {
  GrafPtr port = current_port();
  PixMap *pm = port_pixmap(port);
  // Emptied before any check, so a call that scrolls nothing still leaves no stale update area.
  if (updateRgn) SetEmptyRgn(updateRgn);
  if (!r || !pm) return;
  Spans area = combine(Spans::rect(*r), port_clip(port), SetOp::Intersect);
  if (area.empty()) return;
  Spans moved = area;
  moved.offset(dh, dv);
  // Only pixels that both start and land in the area are moved. With columns 0 to 100 and dh 10,
  // moved is 10 to 110, keep is 10 to 100, and columns 0 to 10 are left exposed.
  Spans keep = combine(area, moved, SetOp::Intersect);
  if (!keep.empty() && (dh || dv)) {
    Source src;
    make_source(reinterpret_cast<const BitMap *>(pm), &src);
    std::vector<uint8_t> store;
    Rect bb = area.bbox();
    // Source and destination rows overlap, so the old pixels are set aside before any row is
    // overwritten.
    snapshot(src, bb, store);
    pixels_changed(pm, keep.bbox());
    const int stride = pixmap_stride(pm);
    // Each run of a row is copied whole from the snapshot, cut to both pixel maps.
    const int lo = std::max<int>(pm->bounds.left, src.bounds.left + dh);
    const int hi = std::min<int>(pm->bounds.right, src.bounds.right + dh);
    for (const Band &band : keep.bands)
      for (int y = band.top; y < band.bottom; ++y) {
        const int sy = y - dv;
        if (y < pm->bounds.top || y >= pm->bounds.bottom || sy < src.bounds.top || sy >= src.bounds.bottom) continue;
        uint8_t *row = reinterpret_cast<uint8_t *>(pm->baseAddr) + size_t(y - pm->bounds.top) * stride;
        const uint8_t *from = src.base + size_t(sy - src.bounds.top) * src.stride;
        for (size_t i = 0; i + 1 < band.xs.size(); i += 2) {
          const int x0 = std::max(band.xs[i], lo), x1 = std::min(band.xs[i + 1], hi);
          if (x0 < x1)
            std::memcpy(row + size_t(x0 - pm->bounds.left) * 4, from + size_t(x0 - dh - src.bounds.left) * 4,
                        size_t(x1 - x0) * 4);
        }
      }
  }
  // What no moved pixel covers is painted with the background pattern and handed back as the
  // update region.
  Spans exposed = combine(area, keep, SetOp::Diff);
  paint_area(port, exposed, port->bkPat, patCopy);
  if (updateRgn) region_set(updateRgn, exposed);
}

}  // extern "C"

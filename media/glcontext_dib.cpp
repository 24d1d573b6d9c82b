// The 32-bit bitmaps of sketches and images and the pixel helpers they share: geometry,
// pixels, fills, channel operations, copying and blending (with halving and doubling for
// bitmaps drawn at double size), mirroring and transposing.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "kel/kel_bitwrap.h"
#include "kel/kel_symbol.h"
#include "media/media_internal_gl.h"

namespace {

// Larger bitmaps are refused rather than attempted: 16384 pixels a side is past what GL offers.
constexpr int32_t kMaxSide = 16384;

inline bool usable(const t_sketch_dib *d) { return d && d->bits; }
// Rows lie bottom-up in memory, so the top row is the last one: with height 3 and rowbytes 40 it
// starts at byte 80.
inline uint8_t *toprow(t_sketch_dib *d) { return d->bits + size_t(d->height - 1) * size_t(d->rowbytes); }
// Here y counts down from the top, so each step down subtracts a row. In a 10 by 3 bitmap, pixel
// (2, 1) is at 80 - 40 + 8 = byte 48. Nothing is checked: callers must clip x and y first.
inline uint8_t *pixel(t_sketch_dib *d, int32_t x, int32_t y) {
  return toprow(d) - ptrdiff_t(y) * ptrdiff_t(d->rowbytes) + 4 * ptrdiff_t(x);
}
// Limits v to 0..1 and truncates rather than rounds, so 0.5 gives 127 and only 1 gives 255.
inline uint8_t unit_byte(float v) {
  if (!(v > 0)) v = 0;  // NaN counts as 0
  if (v > 1) v = 1;
  return (uint8_t)(int)(v * 255.0f);
}
inline int32_t clamp_byte(int64_t v) { return v < 0 ? 0 : v > 255 ? 255 : (int32_t)v; }

}  // namespace

extern "C" {

// A new bitmap is all zero bytes, transparent black, with no context attached. The side limit
// keeps rowbytes at 65536 or less and the pixels within 1 GiB. The caller owns the result and
// releases it with sketch_dib_free.
t_sketch_dib *sketch_dib_new(t_atom_long width, t_atom_long height) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
  auto *d = (t_sketch_dib *)calloc(1, sizeof(t_sketch_dib));
  if (!d) return nullptr;
  d->width = width;
  d->height = height;
  d->rowbytes = width * 4;
  d->bits = (uint8_t *)calloc(size_t(width) * size_t(height), 4);
  if (!d->bits) {
    free(d);
    return nullptr;
  }
  return d;
}

void sketch_dib_free(t_sketch_dib *dib) {
  if (!dib) return;
  // A context still drawing into it loses its bitmap, not its memory.
  if (dib->gl) dib->gl->bitmap = dib->gl->select = nullptr;
  // With the context's bitmap pointer cleared, pull and push return early, so a context that lives
  // on can't reach these bytes.
  free(dib->bits);
  free(dib);
}

t_atom_long sketch_dib_width(t_sketch_dib *dib) { return dib ? dib->width : -1; }
t_atom_long sketch_dib_height(t_sketch_dib *dib) { return dib ? dib->height : -1; }
// Negative because the row below lies at a lower address: a bitmap 10 pixels wide gives -40. Steps
// are multiples of 4, so -1 can't be mistaken for one.
t_atom_long sketch_dib_rowstep(t_sketch_dib *dib) { return dib ? -dib->rowbytes : -1; }
unsigned char *sketch_dib_toprow(t_sketch_dib *dib) {
  if (!usable(dib)) return nullptr;
  // The caller reads (and may write) the pixels from here on.
  sketch_dib_sync_read(dib);
  // Marked when the pointer is handed out, since later writes through it can't be seen here. The
  // next bind copies the pixels to GL and clears the mark, so fetch the pointer again for each
  // round of access.
  sketch_dib_mark_written(dib);
  return toprow(dib);
}

t_atom_long sketch_dib_wrap(bitwrap_bitmap *out, t_sketch_dib *dib) {
  if (!out || !usable(dib)) return -1;
  // The rescaler reads the bitmap or writes it: it must hold what GL drew, and GL must get it back.
  *out = bitwrap_bitmap{sketch_dib_toprow(dib), dib->width, dib->height, int32_t(sketch_dib_rowstep(dib)), 4, 8, {0, 0}};
  return 0;
}

// The result is the channel's byte offset within a pixel, stored as blue, green, red, alpha.
// Symbols are unique per name, so comparing pointers is enough; the -1 for other names is refused
// by the channel functions below.
t_atom_long sketch_channel_index(t_symbol *s) {
  if (s == gensym("red")) return 2;
  if (s == gensym("green")) return 1;
  if (s == gensym("blue")) return 0;
  if (s == gensym("alpha")) return 3;
  return -1;
}

// Colours go out as red, green, blue, alpha although the bytes start with blue. On -1 color is
// left untouched.
t_atom_long sketch_dib_getpixel(t_sketch_dib *dib, t_atom_long x, t_atom_long y, float *color) {
  if (!usable(dib) || x < 0 || y < 0 || x >= dib->width || y >= dib->height) return -1;
  sketch_dib_sync_read(dib);
  const uint8_t *p = pixel(dib, x, y);
  color[0] = p[2] / 255.0f;
  color[1] = p[1] / 255.0f;
  color[2] = p[0] / 255.0f;
  color[3] = p[3] / 255.0f;
  return 0;
}

t_atom_long sketch_dib_setpixel(t_sketch_dib *dib, t_atom_long x, t_atom_long y, const float *color) {
  if (!usable(dib) || x < 0 || y < 0 || x >= dib->width || y >= dib->height) return -1;
  // The next push replaces GL's whole picture with the bitmap, so even a one-pixel write must
  // first fetch what GL drew, or the push would wipe it out.
  sketch_dib_sync_read(dib);
  uint8_t *p = pixel(dib, x, y);
  p[2] = unit_byte(color[0]);
  p[1] = unit_byte(color[1]);
  p[0] = unit_byte(color[2]);
  p[3] = unit_byte(color[3]);
  sketch_dib_mark_written(dib);
  return 0;
}

t_atom_long sketch_dib_fill(t_sketch_dib *dib, unsigned char red, unsigned char green, unsigned char blue,
                            unsigned char alpha) {
  if (!usable(dib)) return 0;
  // On a little-endian machine this word lands in memory as blue, green, red, alpha: red 255,
  // green 128, blue 0, alpha 255 make 0xFFFF8000, stored as 00 80 FF FF.
  const uint32_t word = uint32_t(alpha) << 24 | uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
  for (int32_t y = 0; y < dib->height; ++y) {
    auto *row = (uint32_t *)(dib->bits + size_t(y) * dib->rowbytes);
    std::fill(row, row + dib->width, word);
  }
  // Left set, the flag would make the next sync read GL's old picture over the fill.
  if (dib->gl) dib->gl->gl_dirty = false;  // every pixel is the CPU's now
  sketch_dib_mark_written(dib);
  return 0;
}

t_atom_long sketch_dib_clear(const float *color, t_sketch_dib *dib) {
  return sketch_dib_fill(dib, unit_byte(color[0]), unit_byte(color[1]), unit_byte(color[2]), unit_byte(color[3]));
}

t_atom_long sketch_dib_fillchannel(t_sketch_dib *dib, t_atom_long channel, unsigned char value) {
  if (channel < 0 || channel > 3) return -1;
  if (!usable(dib)) return 0;
  // The other three channels must hold GL's latest values, as they go back to GL along with this
  // one.
  sketch_dib_sync_read(dib);
  for (int32_t y = 0; y < dib->height; ++y) {
    uint8_t *p = dib->bits + size_t(y) * dib->rowbytes + channel;
    for (int32_t x = 0; x < dib->width; ++x, p += 4) *p = value;
  }
  sketch_dib_mark_written(dib);
  return 0;
}

t_atom_long sketch_dib_clearchannel(t_sketch_dib *dib, t_atom_long channel, float value) {
  return sketch_dib_fillchannel(dib, channel, unit_byte(value));
}

// Each byte becomes offset * 255 + byte * scale, in fixed point with 8 fraction bits, limited to
// 0..255. Scale 0.5 and offset 0.25 give g = 128 and f = 63, so 200 becomes 63 + 100 = 163; scale
// -1 with offset 1 inverts the channel.
t_atom_long sketch_dib_adjustchannel(t_sketch_dib *dib, t_atom_long channel, float scale, float offset) {
  if (!usable(dib) || channel < 0 || channel > 3) return -1;
  // Kept within what a byte times the factor can reach in 64 bits, whatever the caller asks.
  double fs = std::clamp((double)scale * 256.0, -1.0e9, 1.0e9);
  double fo = std::clamp((double)offset * 255.0, -1.0e9, 1.0e9);
  const int64_t g = (int64_t)fs, f = (int64_t)fo;
  sketch_dib_sync_read(dib);
  for (int32_t y = 0; y < dib->height; ++y) {
    uint8_t *p = dib->bits + size_t(y) * dib->rowbytes + channel;
    for (int32_t x = 0; x < dib->width; ++x, p += 4) *p = (uint8_t)clamp_byte(f + ((g * *p) >> 8));
  }
  sketch_dib_mark_written(dib);
  return 0;
}

t_atom_long sketch_dib_flip(t_sketch_dib *dib, t_atom_long horizontal, t_atom_long vertical) {
  if (!usable(dib)) return -1;
  sketch_dib_sync_read(dib);
  const int32_t w = dib->width, h = dib->height;
  if (horizontal)
    for (int32_t y = 0; y < h; ++y) {
      auto *row = (uint32_t *)(dib->bits + size_t(y) * dib->rowbytes);
      std::reverse(row, row + w);
    }
  // Stops at half the height, as going on would swap the rows back. Of 5 rows, 0 and 4 then 1 and
  // 3 change places, and row 2 stays.
  if (vertical)
    for (int32_t y = 0; y < h / 2; ++y)
      std::swap_ranges(dib->bits + size_t(y) * dib->rowbytes, dib->bits + size_t(y) * dib->rowbytes + size_t(w) * 4,
                       dib->bits + size_t(h - 1 - y) * dib->rowbytes);
  sketch_dib_mark_written(dib);
  return 0;
}

// Flag 1 halves the source, 2 doubles pixels in the destination, 4 blends, and 8 uses alpha in
// place of the source pixel's own. Positions and sizes are in halved units for a bitmap so
// treated. A copy clipped away entirely still returns 0.
t_atom_long sketch_dib_copy(t_sketch_dib *src, t_sketch_dib *dst, t_atom_long flags, t_atom_long dx, t_atom_long dy,
                            t_atom_long dw, t_atom_long dh, t_atom_long sx, t_atom_long sy, t_atom_long w,
                            t_atom_long h, float alpha) {
  if (!usable(src) || !usable(dst)) return -1;
  const bool src2 = flags & 1, dst2 = (flags & 2) && !src2;  // both at once: the source's halving wins
  const bool blend = flags & 4, replace_alpha = flags & 8;
  // Rounding down keeps each 2 by 2 block inside the bitmap: a source 101 pixels wide counts as
  // 50, and its last column is not read.
  const int64_t sw = src2 ? src->width / 2 : src->width, shh = src2 ? src->height / 2 : src->height;
  const int64_t lw = dst2 ? dst->width / 2 : dst->width, lh = dst2 ? dst->height / 2 : dst->height;
  int64_t DX = dx, DY = dy, DW = dw, DH = dh, SX = sx, SY = sy, W = w, H = h;
  if (DW <= 0) DW = sw;
  if (W <= 0) W = sw;
  if (DH <= 0) DH = shh;
  if (H <= 0) H = shh;
  if (SX < 0) SX = 0;
  if (SY < 0) SY = 0;
  auto nothing = [&] {
    return DX >= lw || DY >= lh || SX >= sw || SY >= shh || DX + DW <= 0 || DY + DH <= 0 || SX + W <= 0 ||
           SY + H <= 0 || W <= 0 || H <= 0;
  };
  if (nothing()) return 0;
  // Cutting off the left part moves the source start along: DX = -10, SX = 0, W = 50 become DX =
  // 0, SX = 10, W = 40. DX must be zeroed last, as the other two need its old value.
  if (DX < 0) SX -= DX, W += DX, DX = 0;
  if (DY < 0) SY -= DY, H += DY, DY = 0;
  W = std::min({W, lw - DX, sw - SX});
  H = std::min({H, lh - DY, shh - SY});
  // Nothing may be left after clipping; a negative size must never reach the loops.
  if (nothing()) return 0;
  if (!(alpha > 0)) alpha = 0;
  if (alpha > 1) alpha = 1;
  // As a weight, full alpha is 256, so that >> 8 returns the pixel's alpha unchanged; as a
  // replacement it is stored in a byte and must stop at 255.
  const int32_t V = replace_alpha ? (int32_t)(alpha * 255.0f) : (int32_t)(alpha * 256.0f);
  sketch_dib_sync_read(src);
  if (src != dst) sketch_dib_sync_read(dst);
  auto put = [&](uint8_t *d, const uint8_t *s) {
    if (!blend) {
      if (replace_alpha) {
        d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = (uint8_t)V;
      } else {
        std::memcpy(d, s, 4);
      }
      return;
    }
    int32_t Y = replace_alpha ? V : (s[3] * V) >> 8;
    // Full opacity must copy exactly: with weight 255, a source byte of 200 over 0 would come out
    // as 199.
    if (Y == 255) Y = 256;
    // The destination keeps its own alpha when blending.
    for (int c = 0; c < 3; ++c) d[c] = (uint8_t)((s[c] * Y + d[c] * (256 - Y)) >> 8);
  };
  for (int64_t j = 0; j < H; ++j) {
    for (int64_t i = 0; i < W; ++i) {
      if (src2) {
        const uint8_t *a = pixel(src, int32_t(2 * (SX + i)), int32_t(2 * (SY + j)));
        const uint8_t *b = a + 4;
        // Subtracting a row reaches the pixel below, so a, b, c and e form the 2 by 2 block whose
        // truncated mean is taken, alpha included: 10, 20, 30 and 41 give 25.
        const uint8_t *c = a - src->rowbytes;
        const uint8_t *e = c + 4;
        uint8_t avg[4];
        for (int k = 0; k < 4; ++k) avg[k] = (uint8_t)((a[k] + b[k] + c[k] + e[k]) >> 2);
        uint8_t *d = pixel(dst, int32_t(DX + i), int32_t(DY + j));
        if (!blend) {
          d[0] = avg[0], d[1] = avg[1], d[2] = avg[2];
          d[3] = replace_alpha ? (uint8_t)V : avg[3];
        } else {
          int32_t Y = replace_alpha ? V : (avg[3] * V) >> 8;
          if (Y == 255) Y = 256;
          for (int k = 0; k < 3; ++k) d[k] = (uint8_t)((d[k] * (256 - Y) + avg[k] * Y) >> 8);
        }
      } else if (dst2) {
        const uint8_t *s = pixel(src, int32_t(SX + i), int32_t(SY + j));
        uint8_t *d = pixel(dst, int32_t(2 * (DX + i)), int32_t(2 * (DY + j)));
        // One source pixel fills a 2 by 2 block: itself, its right neighbour and the two below.
        put(d, s);
        put(d + 4, s);
        put(d - dst->rowbytes, s);
        put(d - dst->rowbytes + 4, s);
      } else {
        put(pixel(dst, int32_t(DX + i), int32_t(DY + j)), pixel(src, int32_t(SX + i), int32_t(SY + j)));
      }
    }
  }
  sketch_dib_mark_written(dst);
  return 0;
}

// Works on the area both bitmaps share, aligned at the top left. Flag 0x10 inverts the source
// value before any blending; alpha counts only with flag 4. At alpha 0.25 the weight is 64, so 200
// over 100 gives (12800 + 19200) >> 8 = 125.
t_atom_long sketch_dib_copychannel(t_sketch_dib *src, t_sketch_dib *dst, t_atom_long flags, t_atom_long dstchannel,
                                   t_atom_long srcchannel, float alpha) {
  if (!usable(src) || !usable(dst) || dstchannel < 0 || dstchannel > 3 || srcchannel < 0 || srcchannel > 3)
    return -1;
  if (!(alpha > 0)) alpha = 0;
  if (alpha > 1) alpha = 1;
  const int32_t A = (int32_t)(alpha * 256.0f);
  const int32_t w = std::min(src->width, dst->width), h = std::min(src->height, dst->height);
  sketch_dib_sync_read(src);
  if (src != dst) sketch_dib_sync_read(dst);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t *s = pixel(src, 0, y) + srcchannel;
    uint8_t *d = pixel(dst, 0, y) + dstchannel;
    for (int32_t x = 0; x < w; ++x, s += 4, d += 4) {
      int32_t v = (flags & 0x10) ? 255 - *s : *s;
      *d = (flags & 4) ? (uint8_t)((A * v + *d * (256 - A)) >> 8) : (uint8_t)v;
    }
  }
  sketch_dib_mark_written(dst);
  return 0;
}

// Pixel (x, y) of dst comes from (y, x) of src. The two must differ, since writing in place would
// overwrite pixels not yet read.
t_atom_long sketch_dib_transpose(t_sketch_dib *src, t_sketch_dib *dst) {
  if (!usable(src) || !usable(dst) || src == dst) return -1;
  sketch_dib_sync_read(src);
  sketch_dib_sync_read(dst);
  // Only the overlap is written: a 300 by 200 source fills 200 columns and 250 rows of a 250 by
  // 250 destination, and the rest keeps its pixels, which is why dst is synced too.
  const int32_t rows = std::min(dst->height, src->width), cols = std::min(dst->width, src->height);
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x < cols; ++x) std::memcpy(pixel(dst, x, y), pixel(src, y, x), 4);
  sketch_dib_mark_written(dst);
  return 0;
}

}  // extern "C"

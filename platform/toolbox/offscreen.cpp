// Offscreen graphics worlds: ports that own a 32-bit pixel buffer. Every depth asked for
// (0 = the deepest device, 1, 8, 16, 32) gives 32-bit pixels.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platsys/bigmem.h"
#include "qd_internal.h"

namespace tbx {

// Pixels of this size or more (a photo's, a large window's) come from huge-page blocks: filling
// them then costs a page fault per 2 MB, not per 4 KB.
constexpr size_t kBigPixels = size_t(2) << 20;

namespace {

// An error the next NewGWorld answers instead of making a world (tests of callers' failure paths).
QDErr fail_next = noErr;

// Pixels for a world of the rectangle's size, white; null when the size cannot be held.
void *alloc_pixels(const Rect &bounds, int32_t *rowBytes) {
  int width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
  if (width <= 0 || height <= 0) return nullptr;
  int32_t stride = width * 4;
  *rowBytes = stride;
  return pixels_alloc(size_t(stride) * size_t(height));
}

// Frees a world's own pixels, by the size they were made for.
void free_pixels(GWorldPtr world) {
  const PixMap &pm = world->qdPixMap;
  const size_t size = size_t(pixmap_stride(&pm)) * size_t(std::max(0, pm.bounds.bottom - pm.bounds.top));
  pixels_free(world->qdOwnedPixels, size);
  world->qdOwnedPixels = nullptr;
}

}  // namespace

void *pixels_alloc(size_t size) {
  void *p = size >= kBigPixels ? sysbig_alloc(size) : std::malloc(size);
  if (p) std::memset(p, 0xFF, size);
  return p;
}

void pixels_free(void *pixels, size_t size) {
  if (size >= kBigPixels)
    sysbig_free(pixels, size);
  else
    std::free(pixels);
}

namespace {

void attach(GWorldPtr world, void *pixels, int32_t rowBytes, const Rect &bounds) {
  PixMap &pm = world->qdPixMap;
  pm.baseAddr = static_cast<Ptr>(pixels);
  pixmap_set_stride(&pm, rowBytes);
  pm.bounds = bounds;
  world->qdOwnedPixels = pixels;
  world->portRect = bounds;
  RectRgn(world->visRgn, &bounds);
}

}  // namespace

void gworld_failnext(QDErr err) { fail_next = err; }

}  // namespace tbx

using namespace tbx;

extern "C" {

QDErr NewGWorld(GWorldPtr *world, int16_t depth, const Rect *bounds, void *, GDHandle, GWorldFlags) {
  if (!world || !bounds || EmptyRect(bounds) || (depth != 0 && depth != 1 && depth != 2 && depth != 4 && depth != 8 &&
                                                 depth != 16 && depth != 32)) {
    return paramErr;
  }
  if (fail_next != noErr) {
    const QDErr err = fail_next;
    fail_next = noErr;
    return err;
  }
  int32_t rowBytes = 0;
  void *pixels = alloc_pixels(*bounds, &rowBytes);
  if (!pixels) return memFullErr;
  auto *port = new (std::nothrow) GrafPort;
  if (!port) {
    const size_t size = size_t(rowBytes) * size_t(bounds->bottom - bounds->top);
    if (size >= kBigPixels) sysbig_free(pixels, size);
    else std::free(pixels);
    return memFullErr;
  }
  GrafPtr saved = current_port();
  OpenCPort(port);
  MacSetPort(saved);
  attach(port, pixels, rowBytes, *bounds);
  *world = port;
  return noErr;
}

GWorldFlags UpdateGWorld(GWorldPtr *world, int16_t, const Rect *bounds, void *, GDHandle, GWorldFlags flags) {
  set_qderr(paramErr);
  if (!world || !*world || !bounds || EmptyRect(bounds)) return gwFlagErr;
  GWorldPtr w = *world;
  PixMap &pm = w->qdPixMap;
  int oldw = pm.bounds.right - pm.bounds.left, oldh = pm.bounds.bottom - pm.bounds.top;
  int neww = bounds->right - bounds->left, newh = bounds->bottom - bounds->top;
  set_qderr(noErr);
  if (oldw == neww && oldh == newh) {
    // Same size: only the coordinates move.
    pm.bounds = *bounds;
    w->portRect = *bounds;
    RectRgn(w->visRgn, bounds);
    return 0;
  }
  int32_t rowBytes = 0;
  void *pixels = alloc_pixels(*bounds, &rowBytes);
  if (!pixels) {
    set_qderr(memFullErr);
    return gwFlagErr;
  }
  if (flags & (clipPix | stretchPix)) {
    // Keep the old picture: cut to the new size, or scaled to it.
    for (int y = 0; y < newh; ++y) {
      int sy = (flags & stretchPix) ? int(int64_t(y) * oldh / newh) : y;
      if (sy >= oldh) break;
      for (int x = 0; x < neww; ++x) {
        int sx = (flags & stretchPix) ? int(int64_t(x) * oldw / neww) : x;
        if (sx >= oldw) break;
        std::memcpy(static_cast<char *>(pixels) + size_t(y) * rowBytes + size_t(x) * 4,
                    pm.baseAddr + size_t(sy) * pixmap_stride(&pm) + size_t(sx) * 4, 4);
      }
    }
  }
  free_pixels(w);
  attach(w, pixels, rowBytes, *bounds);
  return reallocPix;
}

void DisposeGWorld(GWorldPtr world) {
  if (!world || !IsValidPort(world)) return;
  free_pixels(world);
  GrafPtr cur = current_port();
  ClosePort(world);
  if (cur == world) MacSetPort(nullptr);
  delete world;
}

PixMapHandle GetGWorldPixMap(GWorldPtr world) { return world ? world->portPixMap : nullptr; }

// Pixels never move or get purged here, so locking always succeeds.
Boolean LockPixels(PixMapHandle pm) { return pm != nullptr; }
void UnlockPixels(PixMapHandle) {}

Ptr GetPixBaseAddr(PixMapHandle pm) { return pm && *pm ? (*pm)->baseAddr : nullptr; }

int32_t GetPixRowBytes(PixMapHandle pm) { return pm && *pm ? pixmap_stride(*pm) : 0; }

void ASI_SetCurrentPixMapType(PixMapHandle, int16_t) {}
void ASI_UnfoldPixMap(PixMapHandle, PixMapHandle, const Rect *, const Rect *, int32_t) {}

}  // extern "C"

// KelQuicktime's graphics worlds: 32-bit pixels, bytes alpha, red, green, blue in memory,
// rows top down, described by the same port and pixel-map records as the runtime's worlds.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <set>

#include "platform/quicktime/quicktime_internal.h"
#include "platsys/bigmem.h"

namespace {

std::mutex worlds_lock;
std::set<GWorldPtr> &worlds() {
  static std::set<GWorldPtr> w;
  return w;
}

// Describes 32-bit pixels of the given row bytes in a new world's port and records the world
// as this library's; owned: pixels the world frees with itself (null: the caller's).
void world_init(GrafPort *port, void *pixels, int32_t rowbytes, const Rect *bounds, void *owned) {
  PixMap &pm = port->qdPixMap;
  pm.baseAddr = static_cast<Ptr>(pixels);
  // The 14-bit field with the pixel-map flag, and the whole stride beside it for worlds wider
  // than that field can tell.
  pm.rowBytes = int16_t(0x8000 | (rowbytes & kRowBytesMask));
  pm.qdRowBytes = rowbytes;
  pm.bounds = *bounds;
  pm.pixelType = 16;
  pm.pixelSize = 32;
  pm.cmpCount = 3;
  pm.cmpSize = 8;
  pm.pixelFormat = 32;
  pm.hRes = pm.vRes = 72 << 16;
  port->qdPixMapPtr = &pm;
  port->portPixMap = &port->qdPixMapPtr;
  port->portRect = *bounds;
  port->qdOwnedPixels = owned;
  std::lock_guard<std::mutex> g(worlds_lock);
  worlds().insert(port);
}

}  // namespace

namespace qt {

bool world_is_ours(GWorldPtr world) {
  std::lock_guard<std::mutex> g(worlds_lock);
  return world && worlds().count(world) != 0;
}

}  // namespace qt

QT_EXPORT int16_t NewGWorld(GWorldPtr *world, int16_t depth, const Rect *bounds, void *, GDHandle, uint32_t) {
  if (!world || !bounds) return -50;
  *world = nullptr;
  if (depth != 32 && depth != 0) return -50;
  const int w = bounds->right - bounds->left, h = bounds->bottom - bounds->top;
  if (w <= 0 || h <= 0) return -50;
  if (!qt::size_ok(w, h)) return XQT_NO_MEMORY;
  const int32_t stride = w * 4;
  void *pixels = sysbig_alloc(size_t(stride) * size_t(h));
  auto *port = static_cast<GrafPort *>(std::calloc(1, sizeof(GrafPort)));
  if (!pixels || !port) {
    sysbig_free(pixels, size_t(stride) * size_t(h));
    std::free(port);
    return XQT_NO_MEMORY;
  }
  world_init(port, pixels, stride, bounds, pixels);
  *world = port;
  return 0;
}

// A world over a caller's pixels (32-bit ARGB, the caller's row bytes); the pixels stay the
// caller's and outlive the world. Pixel format 32 only.
QT_EXPORT int16_t NewGWorldFromPtr(GWorldPtr *world, uint32_t format, const Rect *bounds, void *, GDHandle, uint32_t,
                                   Ptr buffer, int32_t rowbytes) {
  if (!world || !bounds) return -50;
  *world = nullptr;
  if (format != 32 || !buffer) return -50;
  const int w = bounds->right - bounds->left, h = bounds->bottom - bounds->top;
  if (w <= 0 || h <= 0 || rowbytes < 4 * w) return -50;
  if (!qt::size_ok(w, h)) return XQT_NO_MEMORY;
  auto *port = static_cast<GrafPort *>(std::calloc(1, sizeof(GrafPort)));
  if (!port) return XQT_NO_MEMORY;
  world_init(port, buffer, rowbytes, bounds, nullptr);  // the pixels stay the caller's
  *world = port;
  return 0;
}

QT_EXPORT void DisposeGWorld(GWorldPtr world) {
  {
    // A world this library did not make (a runtime world, or one already gone) is left alone.
    std::lock_guard<std::mutex> g(worlds_lock);
    if (!world || !worlds().erase(world)) return;
  }
  const PixMap &pm = world->qdPixMap;
  sysbig_free(world->qdOwnedPixels, size_t(pm.qdRowBytes) * size_t(pm.bounds.bottom - pm.bounds.top));
  std::free(world);
}

QT_EXPORT PixMapHandle GetGWorldPixMap(GWorldPtr world) { return world ? world->portPixMap : nullptr; }
QT_EXPORT uint8_t LockPixels(PixMapHandle pm) { return pm != nullptr; }
QT_EXPORT void UnlockPixels(PixMapHandle) {}
QT_EXPORT Ptr GetPixBaseAddr(PixMapHandle pm) { return pm && *pm ? (*pm)->baseAddr : nullptr; }

// A small offscreen world made current for a test, with pixel read-back.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "toolbox/quickdraw.h"

// Creating a canvas saves the current port and device, then makes its own erased 32-bit world
// current, so drawing calls land in it unnamed. Destruction puts the saved port back, so nested
// canvases must end in reverse order, as scopes do.
class Canvas {
 public:
  Canvas(int16_t width, int16_t height, int16_t left = 0, int16_t top = 0) {
    GetGWorld(&saved_port_, &saved_device_);
    Rect bounds{top, left, int16_t(top + height), int16_t(left + width)};
    err_ = NewGWorld(&world_, 32, &bounds, nullptr, nullptr, 0);
    // On failure the previous port stays current, and error() is the only sign.
    if (err_ == noErr) {
      SetGWorld(world_, nullptr);
      EraseRect(&bounds);
    }
  }
  ~Canvas() {
    // Restored first, so the current port is not the world being disposed of.
    SetGWorld(saved_port_, saved_device_);
    DisposeGWorld(world_);
  }
  // A copy would dispose of the same world twice.
  Canvas(const Canvas &) = delete;
  Canvas &operator=(const Canvas &) = delete;

  GWorldPtr world() const { return world_; }
  QDErr error() const { return err_; }
  const BitMap *bits() const { return GetPortBitMapForCopyBits(world_); }

  // The pixel at local coordinates as 0xRRGGBB.
  uint32_t rgb(int h, int v) const {
    const PixMap *pm = *GetGWorldPixMap(world_);
    // No range check: h and v must lie within the bounds. With left 100 and top 50, pixel (101,
    // 50) starts at byte 4; its byte 0 is skipped as it holds no colour.
    const auto *p = reinterpret_cast<const uint8_t *>(pm->baseAddr) +
                    size_t(v - pm->bounds.top) * size_t(GetPixRowBytes(GetGWorldPixMap(world_))) + size_t(h - pm->bounds.left) * 4;
    return uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  }
  bool black(int h, int v) const { return rgb(h, v) == 0x000000; }
  bool white(int h, int v) const { return rgb(h, v) == 0xFFFFFF; }
  int count(uint32_t color) const {
    // Bounds are read on each call, so a resized world is counted whole.
    const PixMap *pm = *GetGWorldPixMap(world_);
    int n = 0;
    for (int v = pm->bounds.top; v < pm->bounds.bottom; ++v)
      for (int h = pm->bounds.left; h < pm->bounds.right; ++h) n += rgb(h, v) == color;
    return n;
  }
  // Rows of '#' (black), '.' (white) and 'o' (anything else), for messages.
  std::string art() const {
    const PixMap *pm = *GetGWorldPixMap(world_);
    std::string s = "\n";
    for (int v = pm->bounds.top; v < pm->bounds.bottom; ++v) {
      for (int h = pm->bounds.left; h < pm->bounds.right; ++h) s += black(h, v) ? '#' : white(h, v) ? '.' : 'o';
      s += '\n';
    }
    return s;
  }

 private:
  GWorldPtr world_ = nullptr;
  CGrafPtr saved_port_ = nullptr;
  GDHandle saved_device_ = nullptr;
  QDErr err_ = noErr;
};

inline Rect R(int left, int top, int right, int bottom) {
  // Rect stores top before left, hence the swapped order.
  return Rect{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
}

// KelQuicktime's ports and regions. A window's QuickTime port is a port record of this library
// over the window's own pixels: the Toolbox window is itself a port, whose rectangle, pixel map
// and place on the desktop the record takes, with a clip region of its own, so QuickTime's clip
// never narrows the runtime's drawing. A port of this library is current from the start, as
// QuickTime always has one. Regions made here are rectangles, laid out as the Toolbox's (size,
// then bounds), so the runtime reads their bounds directly.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "platform/quicktime/quicktime_internal.h"

namespace {

struct RegionBlock {
  MacRegion *master;
  MacRegion region;
};

std::mutex lock;
std::set<RgnHandle> &regions() {
  static std::set<RgnHandle> r;
  return r;
}
std::map<void *, GrafPtr> &associations() {
  static std::map<void *, GrafPtr> a;
  return a;
}
std::set<GrafPtr> &ports() {
  static std::set<GrafPtr> p;
  return p;
}
// Clips of ports this library did not make (its worlds), by port.
std::map<GrafPtr, RgnHandle> &foreign_clips() {
  static std::map<GrafPtr, RgnHandle> c;
  return c;
}

RgnHandle new_region(const Rect &r) {
  auto *b = static_cast<RegionBlock *>(std::calloc(1, sizeof(RegionBlock)));
  if (!b) return nullptr;
  b->master = &b->region;
  b->region.rgnSize = sizeof(MacRegion);
  b->region.rgnBBox = r;
  RgnHandle h = &b->master;
  regions().insert(h);
  return h;
}

bool ours(RgnHandle r) { return r && regions().count(r); }

// A rectangle with nothing inside is the empty region's (0, 0, 0, 0).
Rect normal(const Rect &r) { return r.left < r.right && r.top < r.bottom ? r : Rect{0, 0, 0, 0}; }

void set_region(RgnHandle r, const Rect &rect) {
  if (ours(r)) (*r)->rgnBBox = normal(rect);
}

GrafPtr new_port(const Rect &bounds) {
  auto *p = static_cast<GrafPort *>(std::calloc(1, sizeof(GrafPort)));
  if (!p) return nullptr;
  p->portRect = bounds;
  p->clipRgn = new_region(Rect{-32767, -32767, 32767, 32767});
  if (!p->clipRgn) {
    std::free(p);
    return nullptr;
  }
  ports().insert(p);
  return p;
}

// The port current before any was set: an empty one.
GrafPtr &current() {
  static GrafPtr c = new_port(Rect{0, 0, 0, 0});
  return c;
}

RgnHandle clip_of(GrafPtr port) {
  if (!port) return nullptr;
  if (ports().count(port)) return port->clipRgn;
  RgnHandle &c = foreign_clips()[port];
  if (!c) c = new_region(Rect{-32767, -32767, 32767, 32767});
  return c;
}

// The window's port fields as the window has them now (it may have moved or grown).
void follow_window(GrafPtr port, void *window) {
  const auto *w = static_cast<const GrafPort *>(window);
  port->portRect = w->portRect;
  port->portPixMap = w->portPixMap;
  port->qdGlobal = w->qdGlobal;
  port->device = w->device;
}

}  // namespace

QT_EXPORT RgnHandle NewRgn(void) {
  std::lock_guard<std::mutex> g(lock);
  return new_region(Rect{0, 0, 0, 0});
}

QT_EXPORT void DisposeRgn(RgnHandle r) {
  std::lock_guard<std::mutex> g(lock);
  // Only regions made here, and never a port's own clip.
  if (!ours(r)) return;
  for (GrafPtr p : ports())
    if (p->clipRgn == r) return;
  for (auto &c : foreign_clips())
    if (c.second == r) return;
  regions().erase(r);
  std::free(reinterpret_cast<RegionBlock *>(r));
}

QT_EXPORT void RectRgn(RgnHandle r, const Rect *rect) {
  std::lock_guard<std::mutex> g(lock);
  if (rect) set_region(r, *rect);
}

QT_EXPORT void CopyRgn(RgnHandle from, RgnHandle to) {
  std::lock_guard<std::mutex> g(lock);
  if (ours(from)) set_region(to, (*from)->rgnBBox);
}

QT_EXPORT void SectRgn(RgnHandle a, RgnHandle b, RgnHandle to) {
  std::lock_guard<std::mutex> g(lock);
  if (!ours(a) || !ours(b)) return;
  const Rect &x = (*a)->rgnBBox, &y = (*b)->rgnBBox;
  set_region(to, Rect{std::max(x.top, y.top), std::max(x.left, y.left), std::min(x.bottom, y.bottom),
                      std::min(x.right, y.right)});
}

QT_EXPORT uint8_t EqualRgn(RgnHandle a, RgnHandle b) {
  std::lock_guard<std::mutex> g(lock);
  if (!ours(a) || !ours(b)) return 0;
  return std::memcmp(&(*a)->rgnBBox, &(*b)->rgnBBox, sizeof(Rect)) == 0;
}

QT_EXPORT void MacSetPort(GrafPtr port) {
  std::lock_guard<std::mutex> g(lock);
  current();
  current() = port;
}

QT_EXPORT void GetPort(GrafPtr *port) {
  std::lock_guard<std::mutex> g(lock);
  if (port) *port = current();
}

QT_EXPORT void SetClip(RgnHandle r) {
  std::lock_guard<std::mutex> g(lock);
  if (ours(r)) set_region(clip_of(current()), (*r)->rgnBBox);
}

QT_EXPORT void GetClip(RgnHandle r) {
  std::lock_guard<std::mutex> g(lock);
  RgnHandle c = clip_of(current());
  if (c && ours(r)) (*r)->rgnBBox = (*c)->rgnBBox;
}

QT_EXPORT GrafPtr GetNativeWindowPort(void *window) {
  std::lock_guard<std::mutex> g(lock);
  auto it = associations().find(window);
  if (it == associations().end()) return nullptr;
  follow_window(it->second, window);
  return it->second;
}

QT_EXPORT GrafPtr CreatePortAssociation(void *window, Ptr, int32_t) {
  if (!window) return nullptr;
  std::lock_guard<std::mutex> g(lock);
  GrafPtr &port = associations()[window];
  if (!port) port = new_port(Rect{0, 0, 0, 0});
  if (!port) {
    associations().erase(window);
    return nullptr;
  }
  follow_window(port, window);
  return port;
}

QT_EXPORT void DestroyPortAssociation(GrafPtr port) {
  std::lock_guard<std::mutex> g(lock);
  if (!port || !ports().count(port)) return;
  for (auto it = associations().begin(); it != associations().end(); ++it)
    if (it->second == port) {
      associations().erase(it);
      break;
    }
  if (current() == port) current() = nullptr;
  RgnHandle clip = port->clipRgn;
  ports().erase(port);
  regions().erase(clip);
  std::free(reinterpret_cast<RegionBlock *>(clip));
  std::free(port);
}

// The screen geometry windows are placed by, on top of the display's list of monitors: which
// monitor a point, a rectangle or the frame lies on, and the frame's client area.
#include "shell/monitor.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "display/display.h"
#include "toolbox/windows.h"

namespace {

constexpr int kMaxMonitors = 16;

struct Monitors {
  DisplayRect list[kMaxMonitors];
  int count = 0;
};

Monitors monitors() {
  Monitors m;
  m.count = std::clamp(display_monitors(m.list, kMaxMonitors), 0, kMaxMonitors);
  return m;
}

Rect to_rect(const DisplayRect &d) {
  auto c = [](int v) { return int16_t(std::clamp(v, -32768, 32767)); };
  return Rect{c(d.top), c(d.left), c(d.bottom), c(d.right)};
}

int64_t overlap(const DisplayRect &m, const Rect &r) {
  const int64_t w = int64_t(std::min<int>(m.right, r.right)) - std::max<int>(m.left, r.left);
  const int64_t h = int64_t(std::min<int>(m.bottom, r.bottom)) - std::max<int>(m.top, r.top);
  return w > 0 && h > 0 ? w * h : 0;
}

// The monitor a rectangle lies on most, else the primary one; false with none known.
bool monitor_of(const Rect &r, Rect *out) {
  const Monitors m = monitors();
  if (!m.count) return false;
  int best = 0;
  int64_t most = 0;
  for (int i = 0; i < m.count; ++i)
    if (const int64_t o = overlap(m.list[i], r); o > most) most = o, best = i;
  *out = to_rect(m.list[best]);
  return true;
}

// The square of the distance from a point to a monitor (0 inside it).
int64_t distance2(const DisplayRect &m, Point p) {
  const int64_t dx = p.h < m.left ? m.left - p.h : p.h >= m.right ? p.h - (m.right - 1) : 0;
  const int64_t dy = p.v < m.top ? m.top - p.v : p.v >= m.bottom ? p.v - (m.bottom - 1) : 0;
  return dx * dx + dy * dy;
}

}  // namespace

void monitor_rectatpoint(Rect *r, Point global) {
  if (!r) return;
  const Monitors m = monitors();
  if (!m.count) {
    Rect desk;
    tb_desktop_getrect(&desk);
    *r = Rect{0, 0, int16_t(desk.bottom - 1), int16_t(desk.right - 1)};
    return;
  }
  int best = 0;
  int64_t nearest = std::numeric_limits<int64_t>::max();
  for (int i = 0; i < m.count; ++i)
    if (const int64_t d = distance2(m.list[i], global); d < nearest) nearest = d, best = i;
  *r = to_rect(m.list[best]);
}

void monitor_rectforrect(Rect *r) {
  if (r) monitor_of(*r, r);
}

void monitor_framerect(Rect *r) {
  if (!r) return;
  // The frame's inside is the whole desktop.
  Rect frame;
  tb_desktop_getrect(&frame);
  monitor_of(frame, r);
}

void main_clientrect(Rect *r) {
  if (!r) return;
  Rect gray;
  GetRegionBounds(GetGrayRgn(), &gray);
  *r = Rect{0, 0, int16_t(gray.bottom - gray.top), int16_t(gray.right - gray.left)};
}

void monitor_enumerate(t_monitorproc proc, void *data) {
  if (!proc) return;
  const Monitors m = monitors();
  for (int i = 0; i < m.count; ++i) {
    const Rect r = to_rect(m.list[i]);
    if (!proc(&r, data)) return;
  }
}

int monitor_countproc(const Rect *, void *data) {
  if (data) ++*static_cast<int *>(data);
  return 1;
}

void window_bringintoview(WindowPtr w) {
  if (!w) return;
  Rect area;
  GetRegionBounds(GetGrayRgn(), &area);
  GrafPtr saved;
  GetPort(&saved);
  MacSetPort(w);
  Point tl{w->portRect.top, w->portRect.left}, br{w->portRect.bottom, w->portRect.right};
  LocalToGlobal(&tl);
  LocalToGlobal(&br);
  MacSetPort(saved);
  auto inside = [&](Point p) { return p.h >= area.left && p.h <= area.right && p.v >= area.top && p.v <= area.bottom; };
  if (inside(tl) && inside(br)) return;
  MacMoveWindow(w, int16_t(area.left + 100), int16_t(area.top + 100), true);
}

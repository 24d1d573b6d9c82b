// The desktop: its windows' geometry and visible parts, what changed on it, and the composite
// that the display shows (the frame's menu bar, then every window back to front, then a
// tracking overlay), made and shown only where something changed.
#include <algorithm>
#include <cstring>

#include "platsys/clock.h"

#include "toolbox/dialogs.h"
#include "toolbox/fonts.h"
#include "ui_internal.h"

namespace tbx {
namespace {

// Called at the end of composite, over the windows; null draws nothing. Change it through
// set_overlay, which also marks the whole desktop for redrawing.
Overlay overlay_fn = nullptr;
void *overlay_ctx = nullptr;
uint64_t (*present_clock)(void) = nullptr;

// The display's refresh: at most one present in each.
constexpr uint64_t kRefreshNs = 1000000000ull / 60;
// Beyond this many changed rectangles the next present shows their bounding box.
constexpr size_t kDamageRects = 256;
// A present hands the backend at most this many rectangles, else their bounding box.
constexpr size_t kPresentRects = 64;

uint64_t present_now() { return present_clock ? present_clock() : sysclock_ns(); }

// Zero means no title bar. The structure, title bar and box rectangles all derive from this, so a
// new window kind needs its height here. A window in the floating layer gets the small bar unless
// its kind has none.
int title_height(WindowPeek w) {
  switch (w->qdProcID) {
    case plainDBox:
    case altDBoxProc:
    case dBoxProc: return 0;
    case floatProc: return kFloatTitleBarHeight;
    default: return w->qdLayer == kWindowLayerFloating ? kFloatTitleBarHeight : kTitleBarHeight;
  }
}

Rect sect(const Rect &a, const Rect &b) {
  Rect r;
  SectRect(&a, &b, &r);
  return r;
}

bool overlaps(const Rect &a, const Rect &b) {
  // Edges are half-open: rectangles that merely touch, one's right equal to the other's left,
  // don't overlap.
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The area a window may show in: the frame's client area for documents, the desktop above.
Rect window_limit(WindowPeek w) {
  Desktop &d = desktop();
  Rect all{0, 0, int16_t(d.height), int16_t(d.width)};
  if (w->qdLayer != kWindowLayerDocument) return all;
  // Rect lists top, left, bottom, right, so this starts just below the menu bar.
  return Rect{kMenuBarHeight, 0, int16_t(d.height), int16_t(d.width)};
}

// Draws in global coordinates into the current port, which composite has set to the desktop's
// surface and clipped to the window's visible part. The erase covers the content too, so
// copy_content has to come after it.
void draw_frame(WindowPeek w) {
  const Rect s = window_structure(w), c = window_content(w);
  PenNormal();
  RGBColor black{0, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF};
  RGBForeColor(&black);
  RGBBackColor(&white);
  Rect inner = s;
  EraseRect(&inner);
  MacFrameRect(&s);
  if (!window_has_title(w)) return;
  const Rect tb = window_titlebar(w);
  MoveTo(s.left, int16_t(c.top - 1));
  MacLineTo(int16_t(s.right - 1), int16_t(c.top - 1));
  const int th = tb.bottom - tb.top;
  // Must agree with box_size, since the inner square of the zoom box is sized from it: 11 gives a
  // square of 11 / 2 + 1 = 6.
  const int box = th >= kTitleBarHeight ? 11 : 7;
  if (w->hilited) {
    for (int y = tb.top + 3; y < tb.bottom - 3; y += 2) {
      MoveTo(int16_t(tb.left + 2), int16_t(y));
      MacLineTo(int16_t(tb.right - 3), int16_t(y));
    }
  }
  if (w->hilited && w->goAwayFlag) {
    const Rect g = window_goaway_box(w);
    Rect ge = g;
    // Widened by a pixel on each side so that the title bar's stripes stop short of the box.
    MacInsetRect(&ge, -1, 0);
    EraseRect(&ge);
    MacFrameRect(&g);
  }
  if (w->hilited && window_has_zoom(w)) {
    const Rect z = window_zoom_box(w);
    Rect ze = z;
    MacInsetRect(&ze, -1, 0);
    EraseRect(&ze);
    MacFrameRect(&z);
    Rect zi{z.top, z.left, int16_t(z.top + box / 2 + 1), int16_t(z.left + box / 2 + 1)};
    MacFrameRect(&zi);
  }
  if (w->titleText[0] && th >= kTitleBarHeight) {
    TextFont(systemFont);
    TextSize(12);
    TextFace(0);
    TextMode(srcOr);
    int width = StringWidth(w->titleText);
    // Centres the title: a text 60 wide in a bar 200 wide starts 70 from its left. A title wider
    // than the bar starts left of it, which is why the erased rectangle is cut to the bar below.
    int h = tb.left + ((tb.right - tb.left) - width) / 2;
    Rect te{int16_t(tb.top + 1), int16_t(h - 6), int16_t(tb.bottom - 1), int16_t(h + width + 6)};
    te = sect(te, Rect{int16_t(tb.top + 1), int16_t(tb.left + 1), int16_t(tb.bottom - 1), int16_t(tb.right - 1)});
    EraseRect(&te);
    FontInfo fi;
    GetFontInfo(&fi);
    // Centres ascent and descent together in the bar: with a height of 20, ascent 12 and descent
    // 3, the baseline is (20 + 9) / 2 = 14 below the top.
    MoveTo(int16_t(h), int16_t(tb.top + (th + fi.ascent - fi.descent) / 2));
    DrawString(w->titleText);
  }
}

// Copies a part of a window's content (global) from its own pixels into the desktop.
void copy_content(WindowPeek w, const Spans &part, PixMap *dst) {
  // The rows are copied straight between pixel maps, past any port clipping, so part must already
  // be limited to what is visible on the screen.
  const PixMap *src = port_pixmap(&w->port);
  if (!src) return;
  const Rect c = window_content(w);
  const int sstride = pixmap_stride(src), dstride = pixmap_stride(dst);
  const int sw = src->bounds.right - src->bounds.left, sh = src->bounds.bottom - src->bounds.top;
  for (const Band &b : part.bands) {
    // Limited to the map's own height as well as the content's, so a window larger than its pixels
    // doesn't read past them. The 0 keeps the destination row from going negative.
    const int y0 = std::max({b.top, int(c.top), 0}), y1 = std::min({b.bottom, int(c.bottom), c.top + sh});
    for (size_t i = 0; i + 1 < b.xs.size(); i += 2) {
      const int x0 = std::max({b.xs[i], int(c.left), 0}), x1 = std::min({b.xs[i + 1], int(c.right), c.left + sw});
      if (x0 >= x1) continue;
      for (int y = y0; y < y1; ++y)
        std::memcpy(dst->baseAddr + size_t(y) * dstride + size_t(x0) * 4,
                    src->baseAddr + size_t(y - c.top) * sstride + size_t(x0 - c.left) * 4, size_t(x1 - x0) * 4);
    }
  }
}

// Makes the desktop's surface the screen's size; false when there is no memory for it.
bool ensure_surface(Desktop &d) {
  const Rect all{0, 0, int16_t(d.height), int16_t(d.width)};
  if (d.surface) {
    const Rect &b = (*GetGWorldPixMap(d.surface))->bounds;
    if (MacEqualRect(&b, &all)) return true;
    // The old surface is released and forgotten before a new one is requested, so a failed request
    // can't leave a pointer to disposed pixels.
    DisposeGWorld(d.surface);
    d.surface = nullptr;
  }
  return NewGWorld(&d.surface, 32, &all, nullptr, nullptr, 0) == noErr;
}

// Composites the desktop within area (global, within the screen) into its surface.
void composite(const Spans &area) {
  Desktop &d = desktop();
  if (area.empty() || !ensure_surface(d)) return;
  PixMap *pm = *GetGWorldPixMap(d.surface);
  // Brings each window's visible part up to date; the loops below depend on it.
  desktop_visible();
  const Rect box = area.bbox();
  // The caller's port and device are put back at the end, as a present may happen in the middle of
  // its drawing.
  CGrafPtr savedPort;
  GDHandle savedDevice;
  GetGWorld(&savedPort, &savedDevice);
  SetGWorld(d.surface, nullptr);
  RgnHandle clip = NewRgn();
  region_set(clip, area);
  SetClip(clip);
  RGBColor desk{0x8000, 0x8000, 0x8000};
  RGBBackColor(&desk);
  EraseRect(&box);
  if (box.top < kMenuBarHeight) menubar_draw(d.surface);
  std::vector<WindowPeek> order;
  // The list runs front to back, so the windows are gathered first and then painted in reverse.
  // Those without a visible part or outside the area are left out.
  for (WindowPeek w = d.first; w; w = w->nextWindow)
    if (w->visible && !priv(w)->vis.empty() && overlaps(window_structure(w), box)) order.push_back(w);
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    WindowPeek w = *it;
    const Spans part = combine(priv(w)->vis, area, SetOp::Intersect);
    if (part.empty()) continue;
    // Clipping to this window's visible share keeps its frame from painting over windows in front.
    region_set(clip, part);
    SetClip(clip);
    draw_frame(w);
    copy_content(w, part, pm);
  }
  // Widened again to the whole area, since the overlay may cross several windows.
  region_set(clip, area);
  SetClip(clip);
  if (overlay_fn) overlay_fn(d.surface, overlay_ctx);
  DisposeRgn(clip);
  const Rect all{0, 0, int16_t(d.height), int16_t(d.width)};
  // The surface keeps its port between calls, so it isn't left with a clip to a disposed or
  // partial area.
  ClipRect(&all);
  SetGWorld(savedPort, savedDevice);
  uint64_t pixels = 0;
  for (const Band &b : area.bands)
    for (size_t i = 0; i + 1 < b.xs.size(); i += 2) pixels += uint64_t(b.bottom - b.top) * uint64_t(b.xs[i + 1] - b.xs[i]);
  // Adds up the area, not the drawing done: a band of 10 rows with two runs of 20 counts 400.
  d.composited += pixels;
}

bool meets_any(const Rect &r, const std::vector<Rect> &areas) {
  for (const Rect &a : areas)
    if (overlaps(r, a)) return true;
  return false;
}

}  // namespace

Desktop &desktop() {
  static Desktop d;
  return d;
}

void desktop_changed() {
  Desktop &d = desktop();
  std::lock_guard<std::mutex> lock(d.damage_lock);
  // The flag stands for the whole screen, so the single rectangles are no longer needed.
  d.damage_all = true;
  d.damage.clear();
}

void desktop_damage(const Rect &global) {
  Desktop &d = desktop();
  Rect r;
  const Rect all{0, 0, int16_t(d.height), int16_t(d.width)};
  // Changes wholly off the screen are dropped here, and the others are cut to it.
  if (!SectRect(&global, &all, &r)) return;
  std::lock_guard<std::mutex> lock(d.damage_lock);
  if (d.damage_all) return;
  // A rectangle inside the last one marked adds nothing (a value drawn again and again).
  if (!d.damage.empty()) {
    const Rect &last = d.damage.back();
    if (r.left >= last.left && r.right <= last.right && r.top >= last.top && r.bottom <= last.bottom) return;
  }
  if (d.damage.size() >= kDamageRects) {
    // A full list collapses into one box around everything, which may redraw more than changed but
    // never less. The new rectangle is then added as the second entry.
    Rect box = d.damage.front();
    for (const Rect &x : d.damage) UnionRect(&box, &x, &box);
    d.damage.assign(1, box);
  }
  d.damage.push_back(r);
}

// For changes of windows' places or order: visible parts in this area are to be worked out again,
// besides the redraw that desktop_damage asks for.
void desktop_restructure(const Rect &global) {
  if (global.left >= global.right || global.top >= global.bottom) return;
  Desktop &d = desktop();
  if (!d.restructure_all) {
    if (d.restructured.size() >= kDamageRects) {
      // Too many areas to test one by one, so every window is worked out anew.
      d.restructure_all = true;
      d.restructured.clear();
    } else {
      d.restructured.push_back(global);
    }
  }
  desktop_damage(global);
}

// Ties a pixel address to its window, so that pixels_changed can turn drawing into damage. A null
// window removes the entry; pixels at a new address need registering again.
void desktop_set_pixel_owner(const void *base, WindowPeek w) {
  if (!base) return;
  Desktop &d = desktop();
  std::lock_guard<std::mutex> lock(d.damage_lock);
  if (w)
    d.pixel_owner[base] = w;
  else
    d.pixel_owner.erase(base);
}

void pixels_changed(const BitMap *map, const Rect &r) {
  if (!map || !map->baseAddr || r.left >= r.right || r.top >= r.bottom) return;
  Desktop &d = desktop();
  Rect global;
  {
    std::lock_guard<std::mutex> lock(d.damage_lock);
    // With a full redraw already pending, one more rectangle would add nothing.
    if (d.damage_all || d.pixel_owner.empty()) return;
    auto it = d.pixel_owner.find(map->baseAddr);
    if (it == d.pixel_owner.end()) return;
    WindowPeek w = it->second;
    if (!w->visible) return;
    const Rect c = window_content(w);
    global = r;
    // From the map's coordinates to the screen's: with the content at 100 and the map starting at
    // 0, column 5 becomes 105.
    MacOffsetRect(&global, int16_t(c.left - map->bounds.left), int16_t(c.top - map->bounds.top));
    if (!SectRect(&global, &c, &global)) return;
  }
  // Called after the block above has released damage_lock; desktop_damage takes the same mutex,
  // and locking it twice would hang.
  desktop_damage(global);
}

// Gives -1 when nothing has changed, 0 when a present is due, else the nanoseconds left until one
// is.
int64_t desktop_present_wait() {
  Desktop &d = desktop();
  {
    std::lock_guard<std::mutex> lock(d.damage_lock);
    if (!d.damage_all && d.damage.empty()) return -1;
  }
  const uint64_t now = present_now();
  // A presented_ns of 0 means nothing has been shown yet. With a refresh of 16666666 ns, a present
  // 5000000 ns ago leaves 11666666 to wait.
  if (d.presented_ns == 0 || now - d.presented_ns >= kRefreshNs) return 0;
  return int64_t(d.presented_ns + kRefreshNs - now);
}

void desktop_present(bool force) {
  if (!force && desktop_present_wait() != 0) return;
  Desktop &d = desktop();
  std::vector<Rect> changed;
  bool all;
  {
    std::lock_guard<std::mutex> lock(d.damage_lock);
    // The list is taken out under the lock in one step, so damage marked while compositing stays
    // for the next present.
    changed.swap(d.damage);
    all = d.damage_all;
    d.damage_all = false;
  }
  if (!all && changed.empty()) return;
  // Headless nothing is shown, so nothing is composited.
  if (!backend().present) return;
  const Rect screen{0, 0, int16_t(d.height), int16_t(d.width)};
  // The union merges overlapping rectangles, so no pixel is composited or handed over twice.
  const Spans area = all ? Spans::rect(screen) : combine(union_rects(changed), Spans::rect(screen), SetOp::Intersect);
  if (area.empty()) return;
  composite(area);
  if (!d.surface) return;
  std::vector<Rect> rects;
  for (const Band &b : area.bands)
    for (size_t i = 0; i + 1 < b.xs.size(); i += 2)
      rects.push_back(Rect{int16_t(b.top), int16_t(b.xs[i]), int16_t(b.bottom), int16_t(b.xs[i + 1])});
  if (rects.size() > kPresentRects) rects.assign(1, area.bbox());
  backend().present(*GetGWorldPixMap(d.surface), rects.data(), int(rects.size()));
  // Read after the backend returns, so the time it takes doesn't count toward the next refresh.
  d.presented_ns = present_now();
}

void set_present_clock(uint64_t (*ns)(void)) { present_clock = ns; }

// The place comes from qdGlobal and only the size from portRect, so a scrolled origin doesn't move
// the window: a portRect from 50 to 250 at h 100 covers 100 to 300.
Rect window_content(WindowPeek w) {
  const Rect &p = w->port.portRect;
  int16_t h = w->port.qdGlobal.h, v = w->port.qdGlobal.v;
  return Rect{v, h, int16_t(v + (p.bottom - p.top)), int16_t(h + (p.right - p.left))};
}

// Adds a one-pixel border all round and the title bar above: content at 100 under a title height
// of 20 gives a top of 79.
Rect window_structure(WindowPeek w) {
  Rect c = window_content(w);
  return Rect{int16_t(c.top - 1 - title_height(w)), int16_t(c.left - 1), int16_t(c.bottom + 1), int16_t(c.right + 1)};
}

// Reaches from the structure's top to the content, border line included, so it is one pixel taller
// than title_height and one pixel high even for a window without a title.
Rect window_titlebar(WindowPeek w) {
  Rect s = window_structure(w), c = window_content(w);
  return Rect{s.top, s.left, c.top, s.right};
}

bool window_has_title(WindowPeek w) { return title_height(w) > 0; }

// The boxes are 11 pixels square in a full title bar and 7 in a floating one, 8 from its ends.
static int box_size(const Rect &tb) { return tb.bottom - tb.top >= kTitleBarHeight ? 11 : 7; }

Rect window_goaway_box(WindowPeek w) {
  const Rect tb = window_titlebar(w);
  // Centres the box in the bar's height: in a bar 21 high, a box of 11 starts 5 down.
  const int box = box_size(tb), top = tb.top + (tb.bottom - tb.top - box) / 2;
  return Rect{int16_t(top), int16_t(tb.left + 8), int16_t(top + box), int16_t(tb.left + 8 + box)};
}

Rect window_zoom_box(WindowPeek w) {
  const Rect tb = window_titlebar(w);
  const int box = box_size(tb), top = tb.top + (tb.bottom - tb.top - box) / 2;
  return Rect{int16_t(top), int16_t(tb.right - 8 - box), int16_t(top + box), int16_t(tb.right - 8)};
}
bool window_has_grow(WindowPeek w) { return w->qdProcID == documentProc || w->qdProcID == zoomDocProc; }
bool window_has_zoom(WindowPeek w) { return w->qdProcID == zoomDocProc || w->qdProcID == zoomNoGrow; }

void desktop_visible() {
  Desktop &d = desktop();
  if (!d.restructure_all && d.restructured.empty()) return;
  // Front to back: each window's visible part is its structure less what the windows in front
  // cover. Only the windows that meet a changed area get theirs anew; the cover grows one
  // structure at a time, visiting only the rows each one spans.
  const bool all = d.restructure_all;
  Spans covered;
  for (WindowPeek w = d.first; w; w = w->nextWindow) {
    WinPriv *p = priv(w);
    const Rect full = window_structure(w);
    if (!all && !meets_any(full, d.restructured)) {
      // A window that keeps its visible part must still join the cover, or the windows behind it
      // would show through.
      if (w->visible) spans_add_rect(covered, full);
      continue;
    }
    // Cleared before the visibility test, so a hidden window ends up with no visible part.
    p->vis.bands.clear();
    if (!w->visible) continue;
    const Rect s = sect(full, window_limit(w));
    if (s.left < s.right && s.top < s.bottom) p->vis = rect_minus_spans(s, covered);
    spans_add_rect(covered, full);
  }
  // Forgotten only after the walk, which tests each window against the list.
  d.restructured.clear();
  d.restructure_all = false;
}

void set_overlay(Overlay fn, void *ctx) {
  overlay_fn = fn;
  overlay_ctx = ctx;
  desktop_changed();
}

// Writes a length byte and then the text, so out needs room for 256 bytes. A string of 300
// characters is cut to 255.
void pstr_from(const std::string &s, uint8_t *out) {
  size_t n = std::min<size_t>(s.size(), 255);
  out[0] = uint8_t(n);
  if (n) std::memcpy(out + 1, s.data(), n);
}

void ui_reset() {
  windows_reset();
  menus_reset();
  scrap_reset();
  cursors_reset();
  queue_reset();
  tb_set_dialog_hook(nullptr, nullptr);
  tb_set_app_filter(nullptr);
  set_overlay(nullptr, nullptr);
  Desktop &d = desktop();
  if (d.surface) DisposeGWorld(d.surface);
  d.surface = nullptr;
  d.presented_ns = 0;
  d.composited = 0;
  set_present_clock(nullptr);
  // Comes last because it marks the visible parts and the whole screen for renewal, now that the
  // windows and surface are gone.
  tb_desktop_setsize(1024, 768);
}

std::string pstr_to(const uint8_t *p) { return p ? std::string(reinterpret_cast<const char *>(p + 1), p[0]) : ""; }

}  // namespace tbx

using namespace tbx;

extern "C" {

void tb_desktop_raise(void) {
  if (backend().raise) backend().raise();
}

void tb_desktop_setsize(int16_t width, int16_t height) {
  // The screen has to be taller than the menu bar, or documents would have no area; other sizes
  // leave the desktop as it was.
  if (width <= 0 || height <= kMenuBarHeight) return;
  Desktop &d = desktop();
  d.width = width;
  d.height = height;
  const Rect screen{0, 0, height, width};
  tb_set_main_device_rect(&screen);
  // Window limits depend on the screen's size, so each visible part must be worked out again, not
  // just redrawn.
  d.restructure_all = true;
  d.restructured.clear();
  desktop_changed();
}

void tb_desktop_getrect(Rect *r) {
  if (r) *r = Rect{0, 0, int16_t(desktop().height), int16_t(desktop().width)};
}

RgnHandle GetGrayRgn(void) {
  Desktop &d = desktop();
  // One region is made on first use and refilled at each call. It remains the desktop's: the
  // caller mustn't dispose of it, and a later call overwrites it.
  if (!d.gray) d.gray = NewRgn();
  MacSetRectRgn(d.gray, 0, kMenuBarHeight, int16_t(d.width), int16_t(d.height));
  return d.gray;
}

void tb_window_visregion(WindowPtr w, RgnHandle dst) {
  if (!w || !dst) return;
  // Window changes only note what they affect, so the parts are brought up to date before one is
  // read.
  desktop_visible();
  region_set(dst, priv(reinterpret_cast<WindowPeek>(w))->vis);
}

const PixMap *tb_desktop_composite(void) {
  Desktop &d = desktop();
  // Draws the whole screen at once, whatever the refresh or backend, and leaves recorded damage
  // for the next present. The returned map is the desktop's own and lasts until its surface is
  // replaced; null means there is none.
  composite(Spans::rect(0, 0, d.width, d.height));
  return d.surface ? *GetGWorldPixMap(d.surface) : nullptr;
}

}  // extern "C"

// The Window Manager: creating, ordering, activating, moving, sizing, zooming and closing
// windows, their update regions, and the modal drag, grow and box tracking.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "toolbox/controls.h"
#include "toolbox/syswindow.h"
#include "ui_internal.h"

namespace tbx {

// Compares addresses along the desktop's list and never reads through w, so a null pointer or one
// to a window already closed simply gives false. The entry points below use this as their guard.
bool is_window(WindowPtr w) {
  for (WindowPeek p = desktop().first; p; p = p->nextWindow)
    if (reinterpret_cast<WindowPtr>(p) == w) return true;
  return false;
}

namespace {

int32_t next_id = 1;

WindowPeek peek(WindowPtr w) { return reinterpret_cast<WindowPeek>(w); }

// Walks the links themselves rather than the windows, so removing the first window needs no
// special case. If w is not in the list, the list stays as it is. Callers that keep the window
// must link it again.
void unlink(WindowPeek w) {
  WindowPeek *link = &desktop().first;
  while (*link && *link != w) link = &(*link)->nextWindow;
  if (*link) *link = w->nextWindow;
  w->nextWindow = nullptr;
}

// Inserts w in front of every window of its layer, or behind `behind` (within the layer order).
void link_front(WindowPeek w) {
  // The list runs from the highest layer to the lowest. Stopping at the first window whose layer
  // is not higher puts w ahead of its equals but still behind the layers above.
  WindowPeek *link = &desktop().first;
  while (*link && (*link)->qdLayer > w->qdLayer) link = &(*link)->nextWindow;
  w->nextWindow = *link;
  *link = w;
}

// Requires that behind, when given, is in the list and is not w itself, since w is spliced in
// through its link.
void link_behind(WindowPeek w, WindowPeek behind) {
  if (!behind) {  // behind all of its layer
    // Here windows of the same layer are passed too (>= where link_front has >), so w lands after
    // the last of its layer.
    WindowPeek *link = &desktop().first;
    while (*link && (*link)->qdLayer >= w->qdLayer) link = &(*link)->nextWindow;
    w->nextWindow = *link;
    *link = w;
    return;
  }
  // A window of another layer cannot serve as the neighbour without breaking the layer order, so w
  // goes to the front of its own.
  if (behind->qdLayer != w->qdLayer) {
    link_front(w);
    return;
  }
  w->nextWindow = behind->nextWindow;
  behind->nextWindow = w;
}

// The front visible document window is the one treated as active; floating and hidden windows are
// passed over. Operations that may change it call this before and after the change and give both
// answers to set_active.
WindowPeek front_document() {
  for (WindowPeek p = desktop().first; p; p = p->nextWindow)
    if (p->visible && p->qdLayer == kWindowLayerDocument) return p;
  return nullptr;
}

// The active document window changes hilite and gets its events.
void set_active(WindowPeek old_front, WindowPeek new_front) {
  // Nothing is posted when the same window stays in front, for instance when a window behind it is
  // reordered. Either argument may be null, meaning that no window loses or gains activation.
  if (old_front == new_front) return;
  if (old_front) {
    old_front->hilited = false;
    post_activate(old_front, false);
    desktop_damage(window_titlebar(old_front));
  }
  if (new_front) {
    new_front->hilited = true;
    post_activate(new_front, true);
    desktop_damage(window_titlebar(new_front));
  }
}

// The window's structure, where it changes the desktop: nothing while it is hidden.
void restructure(WindowPeek w) {
  // Works from the window's present geometry and visibility. A move therefore calls it on both
  // sides of the change, to cover the old place and the new, and hiding calls it before visible is
  // cleared.
  if (w->visible) desktop_restructure(window_structure(w));
}

// Gives the window pixels of width x height, keeping what the old pixels held where they meet.
bool set_pixels(WindowPeek w, int width, int height) {
  // At least one pixel each way, so that empty bounds still give the port real storage.
  width = std::max(width, 1);
  height = std::max(height, 1);
  size_t stride = size_t(width) * 4;
  void *pixels = pixels_alloc(stride * size_t(height));
  // Nothing has been touched yet, so on failure a window being resized keeps its old pixels and
  // size.
  if (!pixels) return false;
  WinPriv *p = priv(w);
  if (p->pixels) {
    const PixMap *old = port_pixmap(&w->port);
    int ow = old->bounds.right - old->bounds.left, oh = old->bounds.bottom - old->bounds.top;
    // Copies row by row because the two strides may differ. Going from 200x100 to 150x120 copies
    // 100 rows of 150 pixels, 600 bytes each.
    for (int y = 0; y < std::min(oh, height); ++y)
      std::memcpy(static_cast<char *>(pixels) + size_t(y) * stride, old->baseAddr + size_t(y) * pixmap_stride(old),
                  size_t(std::min(ow, width)) * 4);
    // The old address loses its owner before it is freed; a later allocation could start at the
    // same address and would otherwise still be mapped to this window.
    desktop_set_pixel_owner(p->pixels, nullptr);
    pixels_free(p->pixels, p->pixels_size);
  }
  p->pixels = pixels;
  p->pixels_size = stride * size_t(height);
  desktop_set_pixel_owner(pixels, w);
  // The window's place on the desktop is carried across the call that gives the port its new
  // pixels, so a resize does not move it.
  Point global = w->port.qdGlobal;
  tb_port_setpixels(&w->port, pixels, int32_t(stride), int16_t(width), int16_t(height));
  w->port.qdGlobal = global;
  return true;
}

// Only queues the rectangle, in global coordinates. Clipping to the content and updating updateRgn
// wait for window_merge_update, which readers of the update region must call first.
void inval_global(WindowPeek w, const Rect &r) {
  if (r.left >= r.right || r.top >= r.bottom) return;
  WinPriv *p = priv(w);
  p->pending.push_back(r);
  // Merge in batches: each merge is one pass over the pending rectangles.
  if (p->pending.size() >= 4096) window_merge_update(w);
}

// The current port need not be a window, so it is looked up in the desktop's list before being
// treated as one. The Inval and Valid calls do nothing when this is null.
WindowPeek current_window() {
  GrafPtr port = current_port();
  return port && is_window(port) ? peek(port) : nullptr;
}

Rect local_to_global(WindowPeek w, const Rect &r) {
  Rect g = r;
  // The port's top left corner, portRect.left and top in local terms, lies at qdGlobal. With
  // qdGlobal.h 100 and portRect.left 20, local 30 becomes 30 + 100 - 20 = 110.
  MacOffsetRect(&g, int16_t(w->port.qdGlobal.h - w->port.portRect.left), int16_t(w->port.qdGlobal.v - w->port.portRect.top));
  return g;
}

// The outline drawn while a window is dragged or grown.
Rect drag_outline;
// Overlay callback that reads the shared drag_outline, so a tracker sets the rectangle before
// installing it and damages the old and new places whenever it changes.
void draw_outline(GrafPtr, void *) {
  PenNormal();
  Pattern gray;
  GetQDGlobalsGray(&gray);
  PenPat(&gray);
  PenMode(patXor);
  MacFrameRect(&drag_outline);
  PenNormal();
}

void present() { desktop_present(); }

// A region local to the window's port, as a global span set.
Spans global_spans(WindowPeek w, RgnHandle rgn) {
  Spans s = region_spans(rgn);
  s.offset(w->port.qdGlobal.h - w->port.portRect.left, w->port.qdGlobal.v - w->port.portRect.top);
  return s;
}

}  // namespace

// Folds the queued rectangles into the update spans and copies the result to updateRgn, so the two
// agree afterwards.
void window_merge_update(WindowPeek w) {
  WinPriv *p = priv(w);
  if (!p->pending.empty()) {
    Spans add = union_rects(p->pending);
    p->pending.clear();
    p->update = p->update.empty() ? std::move(add) : combine(p->update, add, SetOp::Union);
  }
  // Clips even when nothing was pending, because the content may have shrunk since the last merge
  // and the part cut off can no longer be drawn.
  p->update = combine(p->update, Spans::rect(window_content(w)), SetOp::Intersect);
  region_set(w->updateRgn, p->update);
}

WindowPeek next_update() {
  for (WindowPeek w = desktop().first; w; w = w->nextWindow) {
    // A hidden window keeps its pending rectangles but is not offered for updating until it is
    // shown.
    if (!w->visible) continue;
    window_merge_update(w);
    if (!priv(w)->update.empty()) return w;
  }
  return nullptr;
}

// Ends because closing a window takes it off the front of the list, so each turn sees a new first
// window.
void windows_reset() {
  while (desktop().first) DisposeWindow(reinterpret_cast<WindowPtr>(desktop().first));
}

}  // namespace tbx

using namespace tbx;

extern "C" {

void InitWindows(void) {}

// Builds the window hidden and links it into the list before showing it. Null storage means the
// record is allocated here; null bounds or a failed allocation of the private state, record or
// pixels returns null.
WindowPtr NewCWindow(void *storage, const Rect *bounds, ConstStr255Param title, Boolean visible, int16_t procID,
                     WindowPtr behind, Boolean goAwayFlag, intptr_t refCon) {
  if (!bounds) return nullptr;
  auto *priv_state = new (std::nothrow) WinPriv;
  if (!priv_state) return nullptr;
  WindowPeek w = static_cast<WindowPeek>(storage);
  if (!w) {
    w = new (std::nothrow) WindowRecord;
    if (!w) {
      delete priv_state;
      return nullptr;
    }
    // Remembered so that CloseWindow deletes only a record allocated here, never the caller's
    // storage.
    priv_state->own_storage = true;
  }
  // Caller's storage may hold anything. This has to come before qdPriv is set, which it would
  // wipe.
  std::memset(static_cast<void *>(w), 0, sizeof(WindowRecord));
  w->qdPriv = priv_state;
  // Opening a port makes it the current one, so the caller's port is kept and put back on both the
  // failing and the successful path.
  GrafPtr saved = current_port();
  OpenCPort(&w->port);
  // Set before the pixels, as set_pixels preserves whatever position it finds.
  w->port.qdGlobal = Point{bounds->top, bounds->left};
  if (!set_pixels(w, bounds->right - bounds->left, bounds->bottom - bounds->top)) {
    CloseCPort(&w->port);
    MacSetPort(saved);
    delete priv_state;
    if (w && static_cast<void *>(w) != storage) delete w;
    return nullptr;
  }
  MacSetPort(saved);
  w->windowKind = 8;  // the application's own
  w->goAwayFlag = goAwayFlag;
  w->refCon = refCon;
  w->qdProcID = procID;
  w->qdLayer = procID == floatProc ? kWindowLayerFloating : kWindowLayerDocument;
  w->qdId = next_id++;
  w->strucRgn = NewRgn();
  w->contRgn = NewRgn();
  w->updateRgn = NewRgn();
  // The first byte is the length, so a title of 3 characters copies 4 bytes.
  if (title) std::memcpy(w->titleText, title, size_t(title[0]) + 1);
  w->qdUserState = *bounds;
  // The zoomed size is the desktop's gray area inset by 3 on each side, with the top lowered
  // further to leave room for the title bar. The bounds given here serve as the size to zoom back
  // to.
  GetRegionBounds(GetGrayRgn(), &w->qdStdState);
  MacInsetRect(&w->qdStdState, 3, 3);
  w->qdStdState.top = int16_t(w->qdStdState.top + kTitleBarHeight);
  WindowPeek b = peek(behind);
  // A behind of -1, or one that is not on the desktop, means the front of the layer; null means
  // behind all of it.
  if (behind == reinterpret_cast<WindowPtr>(-1) || (behind && !is_window(behind)))
    link_front(w);
  else
    link_behind(w, b);
  // Showing comes last because MacShowWindow ignores a window that is not yet in the list, and it
  // needs the geometry and layer set above.
  if (visible) MacShowWindow(reinterpret_cast<WindowPtr>(w));
  return reinterpret_cast<WindowPtr>(w);
}

WindowPtr NewWindow(void *storage, const Rect *bounds, ConstStr255Param title, Boolean visible, int16_t procID,
                    WindowPtr behind, Boolean goAwayFlag, intptr_t refCon) {
  return NewCWindow(storage, bounds, title, visible, procID, behind, goAwayFlag, refCon);
}

void CloseWindow(WindowPtr win) {
  if (!is_window(win)) return;
  WindowPeek w = peek(win);
  // Taken while the window is still listed, to tell below whether the active window is the one
  // going away.
  WindowPeek before = front_document();
  controls_dispose_all(w);
  syswindow_delete(win);
  // Must run while the window still has its geometry and visible flag; it marks the area it leaves
  // behind.
  restructure(w);
  unlink(w);
  forget_window_events(w);
  // The old window is passed as null: its record is about to go, so no deactivate event may be
  // queued for it after its events were forgotten.
  if (before == w) set_active(nullptr, front_document());
  WinPriv *p = priv(w);
  // The current port must not go on pointing into a closed window.
  if (current_port() == win) MacSetPort(nullptr);
  CloseCPort(&w->port);
  desktop_set_pixel_owner(p->pixels, nullptr);
  pixels_free(p->pixels, p->pixels_size);
  if (p->saved_vis) DisposeRgn(p->saved_vis);
  DisposeRgn(w->strucRgn);
  DisposeRgn(w->contRgn);
  DisposeRgn(w->updateRgn);
  // Storage supplied by the caller outlives the window, so its record is left without pointers to
  // what was freed.
  w->strucRgn = w->contRgn = w->updateRgn = nullptr;
  w->qdPriv = nullptr;
  // own_storage lives in the private state, so the record is dealt with before that state is
  // deleted.
  if (p->own_storage) delete w;
  delete p;
}

void DisposeWindow(WindowPtr w) { CloseWindow(w); }

void MacShowWindow(WindowPtr win) {
  if (!is_window(win) || peek(win)->visible) return;
  WindowPeek w = peek(win);
  WindowPeek before = front_document();
  w->visible = true;
  // A newly shown window draws all of its content.
  inval_global(w, window_content(w));
  // A document window shown behind the active one changes nothing here. A window of another layer
  // is highlighted at once and gets no activate event.
  if (w->qdLayer == kWindowLayerDocument)
    set_active(before, front_document());
  else
    w->hilited = true;
  restructure(w);
}

void ShowWindow(WindowPtr w) { MacShowWindow(w); }

void HideWindow(WindowPtr win) {
  if (!is_window(win) || !peek(win)->visible) return;
  WindowPeek w = peek(win);
  WindowPeek before = front_document();
  // Has to precede clearing visible, since restructure ignores hidden windows.
  restructure(w);
  w->visible = false;
  if (w->qdLayer == kWindowLayerDocument) {
    WindowPeek after = front_document();
    if (before != after) {
      // The hidden window is deactivated without an event of its own reaching it twice.
      w->hilited = false;
      if (before == w) post_activate(w, false);
      if (after) {
        after->hilited = true;
        post_activate(after, true);
        desktop_damage(window_titlebar(after));
      }
    }
  }
}

void ShowHide(WindowPtr w, Boolean show) {
  // Unlike ShowWindow and HideWindow, ShowHide changes neither order nor activation.
  if (!is_window(w) || peek(w)->visible == bool(show)) return;
  // Of the two restructure calls only one takes effect: this one when hiding, the one at the end
  // when showing.
  if (!show) restructure(peek(w));
  peek(w)->visible = show;
  if (show) inval_global(peek(w), window_content(peek(w)));
  restructure(peek(w));
}

void SelectWindow(WindowPtr win) {
  if (!is_window(win)) return;
  WindowPeek w = peek(win);
  WindowPeek before = front_document();
  // Moves the window to the front of its own layer only, so a selected document window still lies
  // beneath the floating ones. A hidden window is reordered without becoming active.
  unlink(w);
  link_front(w);
  if (w->qdLayer == kWindowLayerDocument)
    set_active(before, front_document());
  restructure(w);
}

// Changes the order alone: unlike SelectWindow it neither posts activate events nor touches the
// highlighting.
void BringToFront(WindowPtr win) {
  if (!is_window(win)) return;
  unlink(peek(win));
  link_front(peek(win));
  restructure(peek(win));
}

void SendBehind(WindowPtr win, WindowPtr behind) {
  // A window placed behind itself would end up linked to itself, making the list endless.
  if (!is_window(win) || win == behind) return;
  WindowPeek w = peek(win);
  WindowPeek before = front_document();
  unlink(w);
  // A behind that is null or not on the desktop sends the window to the back of its layer.
  link_behind(w, behind && is_window(behind) ? peek(behind) : nullptr);
  if (w->qdLayer == kWindowLayerDocument) set_active(before, front_document());
  restructure(w);
}

void HiliteWindow(WindowPtr w, Boolean on) {
  if (!is_window(w) || peek(w)->hilited == on) return;
  peek(w)->hilited = on;
  if (peek(w)->visible) desktop_damage(window_titlebar(peek(w)));
}

// Passes over top-level windows, so the answer is the front floating window or, without one, the
// front document window.
WindowPtr FrontWindow(void) {
  for (WindowPeek p = desktop().first; p; p = p->nextWindow)
    if (p->visible && p->qdLayer <= kWindowLayerFloating) return reinterpret_cast<WindowPtr>(p);
  return nullptr;
}

WindowPtr FrontNonFloatingWindow(void) { return reinterpret_cast<WindowPtr>(front_document()); }

WindowPtr GetWindowList(void) { return reinterpret_cast<WindowPtr>(desktop().first); }

WindowPtr GetNextWindow(WindowPtr w) { return is_window(w) ? reinterpret_cast<WindowPtr>(peek(w)->nextWindow) : nullptr; }

Boolean IsWindowVisible(WindowPtr w) { return is_window(w) && peek(w)->visible; }

int16_t MacFindWindow(Point pt, WindowPtr *found) {
  if (found) *found = nullptr;
  Desktop &d = desktop();
  // Top-level windows are tried before the menu bar because they may cover it; a hit on one skips
  // the menu bar test.
  for (WindowPeek w = d.first; w; w = w->nextWindow) {
    if (!w->visible || w->qdLayer != kWindowLayerTopLevel) continue;
    Rect s = window_structure(w);
    if (MacPtInRect(pt, &s)) goto hit_windows;
  }
  if (pt.v >= 0 && pt.v < kMenuBarHeight && pt.h >= 0 && pt.h < d.width) return inMenuBar;
hit_windows:
  // The visible parts are recomputed only on demand, so they are brought up to date before being
  // tested. Testing them rather than whole frames means a covered window is not hit through the
  // one above.
  desktop_visible();
  for (WindowPeek w = d.first; w; w = w->nextWindow) {
    if (!w->visible || !priv(w)->vis.contains(pt.h, pt.v)) continue;
    if (found) *found = reinterpret_cast<WindowPtr>(w);
    Rect c = window_content(w);
    if (MacPtInRect(pt, &c)) {
      Rect grow{int16_t(c.bottom - kGrowBoxSize), int16_t(c.right - kGrowBoxSize), c.bottom, c.right};
      if (window_has_grow(w) && MacPtInRect(pt, &grow)) return inGrow;
      return inContent;
    }
    Rect tb = window_titlebar(w);
    if (window_has_title(w) && MacPtInRect(pt, &tb)) {
      const Rect g = window_goaway_box(w), z = window_zoom_box(w);
      // The close and zoom boxes respond only in a highlighted window. In any other, a click there
      // counts as a drag of the title bar.
      if (w->goAwayFlag && w->hilited && MacPtInRect(pt, &g)) return inGoAway;
      // spareFlag is set while the window is zoomed out, so the same box then reports zooming in.
      if (window_has_zoom(w) && w->hilited && MacPtInRect(pt, &z)) return w->spareFlag ? inZoomIn : inZoomOut;
    }
    // What remains of the structure, such as a frame edge, drags the window.
    return inDrag;
  }
  return inDesk;
}

int16_t FindWindow(Point pt, WindowPtr *w) { return MacFindWindow(pt, w); }

void MacMoveWindow(WindowPtr win, int16_t h, int16_t v, Boolean front) {
  if (!is_window(win)) return;
  WindowPeek w = peek(win);
  restructure(w);
  // h and v place the content's top left corner, not the frame's. A Point holds its vertical part
  // first.
  w->port.qdGlobal = Point{v, h};
  restructure(w);
  if (front) SelectWindow(win);
}

void MoveWindow(WindowPtr w, int16_t h, int16_t v, Boolean front) { MacMoveWindow(w, h, v, front); }

void ASI_MoveWindow(WindowPtr w, int16_t h, int16_t v, Boolean front) { MacMoveWindow(w, h, v, front); }

void SizeWindow(WindowPtr win, int16_t width, int16_t height, Boolean update) {
  if (!is_window(win) || width <= 0 || height <= 0) return;
  WindowPeek w = peek(win);
  const Rect before = window_content(w);
  restructure(w);
  if (!set_pixels(w, width, height)) return;
  restructure(w);
  const Rect after = window_content(w);
  // Growing from 200x100 to 260x120 queues a strip 60 wide over the full new height and one 20
  // high over the full new width. Their shared corner does no harm, as the merge unites them.
  if (update) {
    // The newly exposed strips (right and bottom) need drawing.
    if (after.right > before.right) inval_global(w, Rect{after.top, before.right, after.bottom, after.right});
    if (after.bottom > before.bottom) inval_global(w, Rect{before.bottom, after.left, after.bottom, after.right});
  }
  // Also needed after shrinking: the merge drops the part of the update region outside the new
  // content.
  window_merge_update(w);
}

void DragWindow(WindowPtr win, Point start, const Rect *limit) {
  if (!is_window(win)) return;
  WindowPeek w = peek(win);
  const Rect s0 = window_structure(w);
  Point p = start, last = start;
  drag_outline = s0;
  set_overlay(draw_outline, nullptr);
  while (modal_step(&p)) {
    last = p;
    // The outline is damaged at its old place to erase it and at its new one to draw it. It is
    // always derived from the starting frame and the total pointer travel, so no error builds up.
    desktop_damage(drag_outline);
    drag_outline = s0;
    MacOffsetRect(&drag_outline, int16_t(p.h - start.h), int16_t(p.v - start.v));
    desktop_damage(drag_outline);
    present();
  }
  // The step that ends the loop skips its body, so the position is read once more here.
  last = p;
  set_overlay(nullptr, nullptr);
  // Patch code ran during the drag and may have disposed of the window.
  if (!is_window(win)) {
    present();
    return;
  }
  // The limit applies to the pointer, not to the window's frame. Releasing outside it cancels the
  // move, though the window may still be selected below.
  const bool inside = !limit || MacPtInRect(last, limit);
  // With the content at 100, a press at 110 and a release at 150, the distance is 40 and the
  // window moves to 140.
  const int dh = last.h - start.h, dv = last.v - start.v;
  if (inside && (dh || dv))
    MacMoveWindow(win, int16_t(w->port.qdGlobal.h + dh), int16_t(w->port.qdGlobal.v + dv), false);
  // A drag with the command key held leaves the order alone.
  if (!(tb_modifiers() & cmdKey)) SelectWindow(win);
  present();
}

// Tracks the outline and returns the size chosen without resizing the window; the caller passes it
// on to SizeWindow.
int32_t GrowWindow(WindowPtr win, Point start, const Rect *sizeRect) {
  if (!is_window(win)) return 0;
  WindowPeek w = peek(win);
  // Copies taken before tracking. Nothing after this reads the window itself, so it may be
  // disposed of during the loop.
  const Rect c = window_content(w), s0 = window_structure(w);
  const int w0 = c.right - c.left, h0 = c.bottom - c.top;
  // sizeRect is not a place: left and top hold the smallest width and height, right and bottom the
  // largest.
  const int minW = sizeRect ? sizeRect->left : 64, minH = sizeRect ? sizeRect->top : 64;
  const int maxW = sizeRect ? sizeRect->right : 32767, maxH = sizeRect ? sizeRect->bottom : 32767;
  Point p = start;
  int nw = w0, nh = h0;
  auto size_at = [&](Point q) {
    // std::clamp requires its lower bound not to exceed the upper, so a maximum below the minimum
    // is raised to it.
    nw = std::clamp(w0 + (q.h - start.h), minW, std::max(minW, maxW));
    nh = std::clamp(h0 + (q.v - start.v), minH, std::max(minH, maxH));
  };
  drag_outline = s0;
  set_overlay(draw_outline, nullptr);
  while (modal_step(&p)) {
    size_at(p);
    desktop_damage(drag_outline);
    drag_outline = Rect{s0.top, s0.left, int16_t(s0.bottom + nh - h0), int16_t(s0.right + nw - w0)};
    desktop_damage(drag_outline);
    present();
  }
  size_at(p);
  set_overlay(nullptr, nullptr);
  present();
  // Zero tells the caller that the size did not change.
  if (nw == w0 && nh == h0) return 0;
  // The height sits in the upper 16 bits: 200 high and 300 wide gives 200 * 65536 + 300 =
  // 13107500.
  return int32_t(uint32_t(nh) << 16 | uint32_t(nw));
}

void ZoomWindow(WindowPtr win, int16_t part, Boolean front) {
  if (!is_window(win) || (part != inZoomIn && part != inZoomOut)) return;
  WindowPeek w = peek(win);
  if (part == inZoomOut) {
    // Saved before the move below, so that zooming in returns to the place and size the window has
    // now.
    w->qdUserState = window_content(w);
    w->spareFlag = true;
  } else {
    w->spareFlag = false;
  }
  const Rect &to = part == inZoomOut ? w->qdStdState : w->qdUserState;
  // Moves without selecting; the order changes at the end, and only if front asks for it.
  MacMoveWindow(win, to.left, to.top, false);
  // Passes false for update because the whole content is invalidated next, not just the strips
  // that were exposed.
  SizeWindow(win, int16_t(to.right - to.left), int16_t(to.bottom - to.top), false);
  inval_global(w, window_content(w));
  if (front) SelectWindow(win);
}

// Only the point of release decides: the pointer may leave the box and come back, and nothing is
// highlighted meanwhile.
static Boolean track_rect(Point pt, const Rect &box) {
  Point p = pt;
  while (modal_step(&p)) {
  }
  return MacPtInRect(p, &box);
}

Boolean TrackBox(WindowPtr win, Point pt, int16_t part) {
  if (!is_window(win)) return false;
  (void)part;
  return track_rect(pt, window_zoom_box(peek(win)));
}

// Only reports whether the button was released in the close box; closing the window is left to the
// caller.
Boolean TrackGoAway(WindowPtr win, Point pt) {
  if (!is_window(win)) return false;
  return track_rect(pt, window_goaway_box(peek(win)));
}

void SetWTitle(WindowPtr w, ConstStr255Param title) {
  if (!is_window(w)) return;
  if (title)
    std::memcpy(peek(w)->titleText, title, size_t(title[0]) + 1);
  else
    peek(w)->titleText[0] = 0;
  if (peek(w)->visible) desktop_damage(window_titlebar(peek(w)));
}

void GetWTitle(WindowPtr w, Str255 title) {
  if (!title) return;
  if (!is_window(w)) {
    title[0] = 0;
    return;
  }
  // Copies the length byte and the characters, up to 256 bytes, so title must be a full Str255.
  std::memcpy(title, peek(w)->titleText, size_t(peek(w)->titleText[0]) + 1);
}

void SetWRefCon(WindowPtr w, intptr_t refCon) {
  if (is_window(w)) peek(w)->refCon = refCon;
}

intptr_t GetWRefCon(WindowPtr w) { return is_window(w) ? peek(w)->refCon : 0; }

void BeginUpdate(WindowPtr win) {
  if (!is_window(win)) return;
  WindowPeek w = peek(win);
  WinPriv *p = priv(w);
  window_merge_update(w);
  // Allocated at the first update and reused by later ones until CloseWindow disposes of it.
  if (!p->saved_vis) p->saved_vis = NewRgn();
  CopyRgn(w->port.visRgn, p->saved_vis);
  // While updating, drawing reaches only what needed it: the update region, local.
  Spans local = p->update;
  // The reverse of local_to_global: with qdGlobal.h 100 and portRect.left 20, global 110 becomes
  // local 30.
  local.offset(w->port.portRect.left - w->port.qdGlobal.h, w->port.portRect.top - w->port.qdGlobal.v);
  region_set(w->port.visRgn, combine(region_spans(p->saved_vis), local, SetOp::Intersect));
  // Emptied now rather than in EndUpdate, so that whatever is invalidated while drawing stays
  // queued for another update.
  p->update.bands.clear();
  SetEmptyRgn(w->updateRgn);
}

// Gives the port back the visible region saved by BeginUpdate, lifting the restriction on drawing.
// Each BeginUpdate needs this call.
void EndUpdate(WindowPtr win) {
  if (!is_window(win)) return;
  WinPriv *p = priv(peek(win));
  if (p->saved_vis) CopyRgn(p->saved_vis, peek(win)->port.visRgn);
}

void InvalRect(const Rect *r) {
  WindowPeek w = current_window();
  if (w && r) inval_global(w, local_to_global(w, *r));
}

void InvalRgn(RgnHandle rgn) {
  WindowPeek w = current_window();
  if (!w || !rgn) return;
  window_merge_update(w);
  priv(w)->update = combine(priv(w)->update, global_spans(w, rgn), SetOp::Union);
  // The second merge clips the added region to the content and brings updateRgn up to date.
  window_merge_update(w);
}

void ValidRect(const Rect *r) {
  WindowPeek w = current_window();
  if (!w || !r) return;
  // Rectangles still pending must be merged before the subtraction; otherwise a later merge would
  // bring the validated area back.
  window_merge_update(w);
  priv(w)->update = combine(priv(w)->update, Spans::rect(local_to_global(w, *r)), SetOp::Diff);
  region_set(w->updateRgn, priv(w)->update);
}

void ValidRgn(RgnHandle rgn) {
  WindowPeek w = current_window();
  if (!w || !rgn) return;
  window_merge_update(w);
  priv(w)->update = combine(priv(w)->update, global_spans(w, rgn), SetOp::Diff);
  region_set(w->updateRgn, priv(w)->update);
}

void DrawGrowIcon(WindowPtr win) {
  if (!is_window(win) || !window_has_grow(peek(win))) return;
  GrafPtr saved = current_port();
  MacSetPort(win);
  const Rect &p = win->portRect;
  PenNormal();
  Rect box{int16_t(p.bottom - kGrowBoxSize), int16_t(p.right - kGrowBoxSize), p.bottom, p.right};
  EraseRect(&box);
  MacFrameRect(&box);
  Rect inner{int16_t(box.top + 4), int16_t(box.left + 4), int16_t(box.bottom - 3), int16_t(box.right - 3)};
  MacFrameRect(&inner);
  // The scroll-bar separators along the right and bottom edges.
  MoveTo(int16_t(box.left), p.top);
  // The bottom and right edges of a rectangle are exclusive, so the last row inside it is bottom -
  // 1.
  MacLineTo(int16_t(box.left), int16_t(p.bottom - 1));
  MoveTo(p.left, int16_t(box.top));
  MacLineTo(int16_t(p.right - 1), int16_t(box.top));
  MacSetPort(saved);
}

// In ticks of a sixtieth of a second, so half a second.
uint32_t GetDblTime(void) { return 30; }

// Answers the window's serial number, not a pointer. Numbers start at 1, which leaves 0 for no
// window; ASI_GetwPtr maps a number back by searching the list.
intptr_t ASI_GethWnd(WindowPtr w) { return is_window(w) ? peek(w)->qdId : 0; }

WindowPtr ASI_GetwPtr(intptr_t native) {
  for (WindowPeek w = desktop().first; w; w = w->nextWindow)
    if (w->qdId == native) return reinterpret_cast<WindowPtr>(w);
  return nullptr;
}

void tb_window_setdecor(WindowPtr win, int16_t procID, Boolean goAwayFlag) {
  if (!is_window(win)) return;
  WindowPeek w = peek(win);
  if (w->qdProcID == procID && w->goAwayFlag == goAwayFlag) return;
  restructure(w);  // where the old frame was
  w->qdProcID = procID;
  w->goAwayFlag = goAwayFlag;
  restructure(w);
}

void tb_window_setlayer(WindowPtr win, int16_t layer) {
  if (!is_window(win) || layer < kWindowLayerDocument || layer > kWindowLayerTopLevel) return;
  WindowPeek w = peek(win);
  WindowPeek before = front_document();
  // Unlinked and linked anew because the list is sorted by layer: changing qdLayer in place would
  // break that order.
  unlink(w);
  w->qdLayer = layer;
  link_front(w);
  if (layer != kWindowLayerDocument && w->visible) w->hilited = true;
  // Entering or leaving the document layer can change which document window is in front, so
  // activation is settled after the relinking.
  set_active(before, front_document());
  restructure(w);
}

}  // extern "C"

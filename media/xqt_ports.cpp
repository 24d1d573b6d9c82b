// The QuickTime layer's ports: a window's QuickTime port and clip, and the port stack with which
// an external draws QuickTime into a patcher window (one level per patcher) or one box of it
// (one level per box). Levels are pushed before use, so level 0 is never used; a push beyond
// the top level is refused and a pop without its push does nothing, each with a warning, so no
// level's saved ports and regions are ever overwritten or read unset.
#include "kel/kel_console.h"
#include "kel/kel_patcher.h"
#include "kel/kel_wind.h"
#include "media/media_internal.h"

namespace media {
namespace {

constexpr int kTop = 63;

struct PortStack {
  int patchers = 0;  // P
  int boxes = 0;     // B
  GrafPtr qt_port[kTop + 1]{};       // the window's QuickTime port
  GrafPtr runtime_port[kTop + 1]{};  // the runtime port current once the patcher's was set
  GrafPtr previous[kTop + 1]{};      // what patcher_setport returned
  RgnHandle runtime_clip[kTop + 1]{};
  RgnHandle qt_clip[kTop + 1]{};
  RgnHandle box_runtime_clip[kTop + 1]{};
  RgnHandle box_qt_clip[kTop + 1]{};
};

// Ports are the main thread's, as drawing is.
PortStack stack;

void restore_runtime_clip(GrafPtr port, RgnHandle *clip) {
  if (!*clip) return;
  SetPort(port);
  SetClip(*clip);
  DisposeRgn(*clip);
  *clip = nullptr;
}

void restore_qt_clip(GrafPtr port, RgnHandle *clip) {
  if (!*clip) return;
  XQT_SetPort(port);
  XQT_SetClip(*clip);
  XQT_DisposeRgn(*clip);
  *clip = nullptr;
}

RgnHandle save_runtime_clip() {
  RgnHandle r = NewRgn();
  if (r) GetClip(r);
  return r;
}

RgnHandle save_qt_clip() {
  RgnHandle r = XQT_NewRgn();
  if (r) XQT_GetClip(r);
  return r;
}

}  // namespace

void xqt_ports_reset(void) {
  for (int i = 0; i <= kTop; ++i) {
    if (stack.runtime_clip[i]) DisposeRgn(stack.runtime_clip[i]);
    if (stack.box_runtime_clip[i]) DisposeRgn(stack.box_runtime_clip[i]);
    if (stack.qt_clip[i]) XQT_DisposeRgn(stack.qt_clip[i]);
    if (stack.box_qt_clip[i]) XQT_DisposeRgn(stack.box_qt_clip[i]);
  }
  stack = PortStack{};
}

int xqt_port_levels(int *boxes) {
  if (boxes) *boxes = stack.boxes;
  return stack.patchers;
}

}  // namespace media

using namespace media;

extern "C" {

RgnHandle XQT_hwnd_qtclip(void *window) {
  if (!window || window == (void *)-1) return nullptr;
  // A window here has no device context of its own, so no clip narrower than the window: the
  // 1 x 1 region at the origin stands, as for a context without a clip region.
  RgnHandle r = XQT_NewRgn();
  if (!r) return nullptr;
  const Rect one{0, 0, 1, 1};
  XQT_RectRgn(r, &one);
  return r;
}

GrafPtr XQT_hwnd_getport(void *window) {
  if (!window) return nullptr;
  if (GrafPtr port = XQT_GetNativeWindowPort(window)) return port;
  return XQT_CreatePortAssociation(window, nullptr, 0);
}

GrafPtr XQT_hwnd_setport(void *window) {
  GrafPtr port = XQT_hwnd_getport(window);
  if (!port) return nullptr;
  GrafPtr previous = nullptr;
  XQT_GetPort(&previous);
  XQT_SetPort(port);
  return previous;
}

GrafPtr XQT_wind_getport(struct wind *w) { return XQT_hwnd_getport(w ? w->w_syswind : nullptr); }
GrafPtr XQT_wind_setport(struct wind *w) { return XQT_hwnd_setport(w ? w->w_syswind : nullptr); }

GrafPtr XQT_patcher_getport(struct patcher *p) { return XQT_hwnd_getport(patcher_gethwnd(p)); }

GrafPtr XQT_patcher_setport(struct patcher *p) {
  if (stack.patchers >= kTop) {
    post("warning: XQT stack overflow");
    return nullptr;
  }
  const int P = ++stack.patchers;
  auto *previous = (GrafPtr)patcher_setport(p);
  if (!previous) {
    --stack.patchers;
    return nullptr;
  }
  stack.previous[P] = previous;
  GetPort(&stack.runtime_port[P]);
  stack.runtime_clip[P] = save_runtime_clip();
  void *window = patcher_gethwnd(p);
  RgnHandle r = XQT_hwnd_qtclip(window);
  GrafPtr q = XQT_hwnd_setport(window);
  if (q) {
    XQT_GetPort(&stack.qt_port[P]);
    stack.qt_clip[P] = save_qt_clip();
    if (r) {
      XQT_SetClip(r);
      XQT_DisposeRgn(r);
    }
    return q;
  }
  post("warning: XQT setport failed");
  restore_runtime_clip(stack.runtime_port[P], &stack.runtime_clip[P]);
  SetPort(previous);
  if (r) XQT_DisposeRgn(r);
  stack.qt_port[P] = stack.runtime_port[P] = stack.previous[P] = nullptr;
  --stack.patchers;
  return nullptr;
}

void XQT_patcher_restoreport(GrafPtr previous) {
  const int P = stack.patchers;
  if (P <= 0) {
    post("warning: XQT stack underflow");
    return;
  }
  restore_qt_clip(stack.qt_port[P], &stack.qt_clip[P]);
  XQT_SetPort(previous);
  restore_runtime_clip(stack.runtime_port[P], &stack.runtime_clip[P]);
  SetPort(stack.previous[P]);
  stack.qt_port[P] = stack.runtime_port[P] = stack.previous[P] = nullptr;
  --stack.patchers;
}

int16_t XQT_box_nodraw(struct box *b) {
  const int P = stack.patchers;
  if (P <= 0) {
    // No patcher level to draw in: nothing is drawn, and nothing is pushed to pop later.
    post("warning: XQT stack underflow");
    return 1;
  }
  SetPort(stack.runtime_port[P]);
  if (box_nodraw(b)) {
    XQT_SetPort(stack.qt_port[P]);
    return 1;
  }
  if (stack.boxes >= kTop) {
    // Refused: the box is not drawn, so its caller does not end a drawing that never began.
    post("warning: XQT stack overflow");
    box_enddraw(b);
    XQT_SetPort(stack.qt_port[P]);
    return 1;
  }
  const int B = ++stack.boxes;
  stack.box_runtime_clip[B] = save_runtime_clip();
  RgnHandle r = XQT_hwnd_qtclip(patcher_gethwnd(b ? b->b_patcher : nullptr));
  XQT_SetPort(stack.qt_port[P]);
  stack.box_qt_clip[B] = save_qt_clip();
  if (r) {
    XQT_SetClip(r);
    XQT_DisposeRgn(r);
  }
  return 0;
}

void XQT_box_enddraw(struct box *b) {
  const int P = stack.patchers, B = stack.boxes;
  if (P <= 0 || B <= 0) {
    post("warning: XQT stack underflow");
    return;
  }
  restore_qt_clip(stack.qt_port[P], &stack.box_qt_clip[B]);
  XQT_SetPort(stack.qt_port[P]);
  restore_runtime_clip(stack.runtime_port[P], &stack.box_runtime_clip[B]);
  SetPort(stack.runtime_port[P]);
  --stack.boxes;
  box_enddraw(b);
}

}  // extern "C"

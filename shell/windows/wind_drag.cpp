// Mouse dragging with a callback: asynchronous, stepped by the run loop, or a modal loop while
// the button stays down. The window under the pointer captures the mouse while the drag runs,
// and the capture goes with the drag however it ends: the button released, Escape, or the
// window going away.
#include "shell/windows/wind_drag.h"

#include "kel/kel_sched.h"
#include "shell/windows/wind_internal.h"
#include "toolbox/cursors.h"
#include "toolbox/events.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows.h"

namespace {

constexpr uint8_t kEscapeKey = 0x35;
constexpr int16_t kModalDrag = 0x1000;

struct Drag {
  t_dragfn fn = nullptr;
  void *object = nullptr;
  Point start{}, last{};
  GrafPtr port = nullptr;
  t_wind *captured = nullptr;
  bool slop = false;
  Rect slop_rect{};
  bool in_call = false;
};
Drag drag;
int16_t drag_mode = 0;
int16_t slop_size = 0;
Point slop_point{};
void (*loop_fn)(void) = nullptr;

bool same(Point a, Point b) { return a.h == b.h && a.v == b.v; }

// The port the drag draws in, set for a call and restored after it.
struct InPort {
  explicit InPort(GrafPtr port) {
    GetPort(&saved);
    if (port) MacSetPort(port);
  }
  ~InPort() { MacSetPort(saved); }
  GrafPtr saved;
};

void call(Point p, int down) {
  if (drag.in_call || !drag.fn) return;
  drag.in_call = true;
  evnum_incr();
  {
    InPort in(drag.port);
    drag.fn(drag.object, p, down);
  }
  drag.in_call = false;
  drag.last = p;
}

// Ends the drag: the function, the mode word, the slop and the capture all go.
void release() {
  drag = Drag{};
  drag_mode = 0;
  slop_point = Point{};
}

// Only our own windows capture: the pointer's window must be one of the live winds.
t_wind *capture_at(Point global) {
  WindowPtr w = nullptr;
  FindWindow(global, &w);
  return w ? wind_fromwindow(w) : nullptr;
}

Point pointer_global(GrafPtr port) {
  InPort in(port);
  Point p;
  GetMouse(&p);
  LocalToGlobal(&p);
  return p;
}

Point pointer_local(GrafPtr port) {
  InPort in(port);
  Point p;
  GetMouse(&p);
  return p;
}

bool escape_held() { return tb_key_isdown(kEscapeKey); }

void update_local(Point p, int down) {
  if (!drag.fn || drag.in_call) return;
  if (drag.slop) {
    if (PtInRect(p, &drag.slop_rect)) {
      if (down) return;
      p = drag.start;
    } else {
      drag.slop = false;  // left once, the slop is gone for good
    }
  }
  if (drag_mode == 0 && down && same(p, drag.last)) return;
  call(p, down);
  if (!down) release();
}

void modal(t_dragfn fn, void *object, GrafPtr port) {
  while (StillDown() && !escape_held() && drag.fn == fn) {
    if (loop_fn) loop_fn();
    const Point p = pointer_local(port);
    call(p, 1);
    if (drag.captured && !wind_islive(drag.captured)) break;
  }
  if (drag.fn == fn && drag.object == object) call(pointer_local(port), 0);
  release();
}

}  // namespace

extern "C" {

void wind_drag(t_dragfn fn, void *object, Point pt) {
  GrafPtr port;
  GetPort(&port);
  if (drag.fn && drag.fn != fn) {
    // A different drag still running gets its last call first.
    call(drag.last, 0);
    const int16_t mode = drag_mode;
    release();
    drag_mode = mode;
  }
  drag.fn = fn;
  drag.object = object;
  drag.port = port;
  drag.start = drag.last = pt;
  drag.slop = false;
  if (drag_mode != kModalDrag && slop_size > 0) {
    const Point centre = slop_point.h && slop_point.v ? slop_point : pt;
    drag.slop_rect = Rect{int16_t(centre.v - slop_size), int16_t(centre.h - slop_size), int16_t(centre.v + slop_size),
                          int16_t(centre.h + slop_size)};
    drag.slop = true;
    drag.start = drag.last = centre;
  }
  if (!fn) {
    release();
    return;
  }
  drag.captured = capture_at(pointer_global(port));
  if (drag_mode == kModalDrag) modal(fn, object, port);
}

void wind_drag_update(Point global, int16_t down) {
  if (!drag.fn || drag.in_call) return;
  Point p = global;
  {
    InPort in(drag.port);
    GlobalToLocal(&p);
  }
  update_local(p, down);
}

void wind_drag_stop(void) {
  if (!drag.fn) return;
  call(drag.last, 0);
  slop_point = Point{};
  drag_mode = 0;
}

void wind_drag_setmode(int16_t mode) { drag_mode = mode; }
int16_t wind_drag_getmode(void) { return drag_mode; }
void wind_noworrymove(int16_t on) { drag_mode = on ? 1 : 0; }

void wind_drag_setslop(int16_t size, Point centre) {
  slop_size = size;
  slop_point = centre;
}

void plug_setloopfun(void (*fn)(void)) { loop_fn = fn; }

}  // extern "C"

bool wind_drag_running(void) { return drag.fn != nullptr; }
t_wind *wind_drag_captured(void) { return drag.fn ? drag.captured : nullptr; }

void wind_drag_idle(void) {
  if (!drag.fn || drag.in_call) return;
  if (drag.captured && !wind_islive(drag.captured)) {
    release();
    return;
  }
  if (escape_held()) {
    call(drag.last, 0);
    release();
    return;
  }
  update_local(pointer_local(drag.port), Button() ? 1 : 0);
}

void wind_drag_windowgone(t_wind *w) {
  if (!drag.fn || !w) return;
  const bool in_window = drag.port && w->w_syswind && drag.port == (GrafPtr)w->w_syswind;
  if (drag.captured != w && !in_window) return;
  if (in_window) call(drag.last, 0);
  release();
}

void wind_drag_reset(void) {
  release();
  slop_size = 0;
  loop_fn = nullptr;
}

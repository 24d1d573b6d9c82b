// The event timer's visit as the run loop makes it: the kernel's visit, the box redraws held for
// the next display frame once it has come, then the idle routine ("widle" to the front window,
// "cursor" and "cursorout" as the mouse moves between windows) and one step of an asynchronous
// mouse drag. A handler that waits for events runs a nested visit:
// that one leaves the kernel's part (the scheduler is inside its pass) and runs only the rest.
#include <algorithm>
#include <atomic>
#include <climits>

#include "kel/kel.h"
#include "kel/kel_hostloop.h"
#include "kernel/kernel_internal.h"
#include "platsys/clock.h"
#include "patcher/patcher_internal.h"
#include "shell/docwindow.h"
#include "shell/shell_internal.h"
#include "shell/ui/uibox.h"
#include "shell/windows/wind_internal.h"
#include "toolbox/cursors.h"
#include "toolbox/events.h"

namespace {

bool in_handler = false;
uint32_t next_idle = 100;
bool have_last = false;
Point last_mouse{0, 0};

// When the idle routine next wants a visit, read by the event timer's thread: now while a drag
// is pending or the pointer moved, one idle period on while the front window has idle work,
// else never. Written on the main thread. Box redraws held for the next display frame want a
// visit at its start.
std::atomic<int64_t> idle_due{INT64_MAX};
constexpr int64_t kTickNs = int64_t(1000000000) / 60;
constexpr int64_t kIdlePeriodNs = 3 * kTickNs;  // three ticks

int64_t idle_duty() { return std::min(idle_due.load(std::memory_order_relaxed), uibox_framedue()); }

// Whether the front window has idle work: an owner whose "widle" does something, or callbacks
// attached for the idle pass. The cursor passes follow the pointer's moves instead.
bool idle_wanted(WindowPtr front) {
  t_wind *w = front ? wind_fromwindow(front) : nullptr;
  if (!w) return false;
  const method m = wind_ownermethod(w, "widle");
  return (m && m != (method)nullfn) || w->w_attached;
}

// The patcher the front window shows, if it shows one.
t_patcher *front_patcher() {
  auto *front = static_cast<WindowPtr>(main_frontwindow());
  t_wind *w = front ? wind_fromwindow(front) : nullptr;
  auto *owner = w ? (t_object *)w->w_owner : nullptr;
  return owner && object_isvalid(owner) && ispatcher(owner) ? (t_patcher *)owner : nullptr;
}

// Ticks until the caret of the text edited in the front patcher changes next; -1: none blinks.
int32_t caret_ticks = -1;

void plan_next_idle() {
  int64_t due = INT64_MAX;
  if (wind_drag_pending())
    due = 0;
  else if (idle_wanted(static_cast<WindowPtr>(main_frontwindow())))
    due = platsys_monotonic_ns() + kIdlePeriodNs;
  if (caret_ticks >= 0) due = std::min(due, platsys_monotonic_ns() + int64_t(caret_ticks) * kTickNs);
  idle_due.store(due, std::memory_order_relaxed);
}

Point global_mouse() {
  Point p;
  GetMouse(&p);
  LocalToGlobal(&p);
  return p;
}

}  // namespace

void main_eventtimerproc(void) {
  if (wind_changeguard > 0) return;
  if (!in_handler) {
    in_handler = true;
    qdport_enforce("kel_doeventtimerproc(1)");
    kel_doeventtimerproc();
    in_handler = false;
  }
  uibox_frameflush(0);
  main_idle();
  // Only a box whose text is being edited asks for visits to blink its caret.
  caret_ticks = boxedit_blink(front_patcher());
  if (wind_drag_pending()) {
    wind_drag_step();
    qdport_enforce("kel_doeventtimerproc(2)");
  }
  plan_next_idle();
}

void main_idleinit(void) { main_seteventtimerduty(idle_duty); }

void main_idlepointer(void) {
  if (!main_frontwindow()) return;
  const Point p = global_mouse();
  if (have_last && p.h == last_mouse.h && p.v == last_mouse.v) return;
  // The pointer moved, or no visit has seen it yet (a front window without an idle routine gets
  // no timed visits): the next visit follows it with "cursor" and "cursorout", and steps a drag,
  // at once.
  next_idle = TickCount();
  idle_due.store(0, std::memory_order_relaxed);
  eventtimer_wake();
}

void main_idle(void) {
  if (int32_t(TickCount() - next_idle) < 0) return;
  auto *front = static_cast<WindowPtr>(main_frontwindow());
  if (!front) return;
  if (t_wind *w = wind_fromwindow(front)) wind_idle(w);
  const Point p = global_mouse();
  if (!have_last || p.h != last_mouse.h || p.v != last_mouse.v) {
    WindowPtr under = nullptr;
    FindWindow(p, &under);
    t_wind *now = wind_fromwindow(under);
    t_wind *had = wind_cursorwind();
    const int16_t mods = int16_t(tb_modifiers());
    const bool awa = kel_settings.allwindowsactive != 0;
    auto active = [&](const t_wind *w) -> int16_t { return awa || w->w_syswind == FrontWindow() ? 1 : 0; };
    if (had && had != now) wind_cursorout(had, p, mods, active(had));
    if (now)
      wind_cursor(now, p, mods, active(now));
    else
      wind_setarrow();
    last_mouse = p;
    have_last = true;
  }
  next_idle = TickCount() + 3;
}

void main_idlereset(void) {
  next_idle = 0;
  have_last = false;
  caret_ticks = -1;
}

int64_t main_idledue(void) { return idle_duty(); }

// The mouse wheel: it scrolls the window under the pointer through its vertical scroll bar's
// action, a line at a time, as clicks in the bar's arrows would.
#include <cstdlib>

#include "toolbox/controls.h"
#include "ui_internal.h"

namespace {

constexpr int kWheelLines = 3;  // lines scrolled by one notch

bool in_list(WindowPtr w, ControlHandle ctl) {
  for (ControlHandle c = reinterpret_cast<WindowPeek>(w)->controlList; c; c = (*c)->nextControl)
    if (c == ctl) return true;
  return false;
}

// The window's shown, active vertical scroll bar that has an action, or null.
ControlHandle vertical_bar(WindowPtr w) {
  for (ControlHandle c = reinterpret_cast<WindowPeek>(w)->controlList; c; c = (*c)->nextControl) {
    const ControlRecord &r = **c;
    if (r.contrlProcID != scrollBarProc || !r.contrlVis || r.contrlHilite == 255 || !r.contrlAction) continue;
    if (r.contrlRect.bottom - r.contrlRect.top > r.contrlRect.right - r.contrlRect.left) return c;
  }
  return nullptr;
}

}  // namespace

extern "C" void tb_scroll_wheel(Point global, int16_t notches) {
  WindowPtr w = nullptr;
  if (!notches || FindWindow(global, &w) == inMenuBar || !w) return;
  ControlHandle bar = vertical_bar(w);
  if (!bar) return;
  const int16_t part = notches > 0 ? inUpButton : inDownButton;
  GrafPtr saved;
  GetPort(&saved);
  MacSetPort(w);
  // The action may close the window or take the bar away: each line looks again.
  for (int line = 0; line < std::abs(notches) * kWheelLines; ++line) {
    if (!tbx::is_window(w) || !in_list(w, bar) || !(*bar)->contrlAction) break;
    (*bar)->contrlAction(bar, part);
  }
  MacSetPort(saved == w && !tbx::is_window(w) ? nullptr : saved);
}

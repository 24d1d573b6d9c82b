// The active document window: the last document window (not floating) the runtime showed or
// activated. Its rules decide which document window a click, a press on a window's frame or an
// activation makes active, and which windows draw as active.
#include "shell/docwindow.h"

#include "shell/windows/wind_internal.h"

namespace {

WindowPtr active = nullptr;

bool clickselects(WindowPtr w) {
  const t_wind *x = wind_fromwindow(w);
  return x && x->w_clickselects;
}

bool guarded() { return wind_changeguard > 0; }

// Raises the window under the guard, as the runtime's own selection.
void raise(WindowPtr w) {
  if (t_wind *x = wind_fromwindow(w)) {
    wind_select(x);
    return;
  }
  wind_changeguard++;
  SelectWindow(w);
  wind_changeguard--;
}

void make_active(WindowPtr w) {
  if (!docwindow_isfloating(w)) active = w;
}

}  // namespace

bool docwindow_isfloating(WindowPtr w) {
  if (!w) return false;
  if (const t_wind *x = wind_fromwindow(w)) return x->w_kind == WIND_KINDFLOATING;
  return reinterpret_cast<WindowPeek>(w)->qdLayer == kWindowLayerFloating;
}

WindowPtr docwindow_active(void) {
  if (active && !IsWindowVisible(active)) active = nullptr;
  return active;
}

void docwindow_setactive(WindowPtr w) { active = w; }

void docwindow_forget(WindowPtr w) {
  if (active == w) active = nullptr;
}

void docwindow_shown(WindowPtr w) {
  if (w && !docwindow_isfloating(w)) active = w;
}

bool docwindow_activate(WindowPtr w) {
  if (!w || docwindow_isfloating(w)) return true;
  if (guarded() || !docwindow_active()) {
    active = w;
    return true;
  }
  return w == active;
}

int docwindow_mouseactivate(WindowPtr w) {
  if (!w) return kNoActivate;
  if (!guarded() && !docwindow_isfloating(w) && docwindow_active() && w != active && !clickselects(w)) return kNoActivate;
  make_active(w);
  raise(w);
  return kActivate;
}

void docwindow_framepress(WindowPtr w, int16_t part) {
  if (!w || guarded() || part == inDesk || part == inContent) return;
  make_active(w);
  raise(w);
}

void docwindow_press(WindowPtr w, uint16_t modifiers, bool allwindowsactive) {
  if (!w || (allwindowsactive && !(modifiers & cmdKey))) return;
  make_active(w);
  raise(w);
}

bool docwindow_keepsplace(WindowPtr w) {
  if (!w || guarded() || docwindow_isfloating(w)) return false;
  WindowPtr a = docwindow_active();
  return a && a != w && !clickselects(w);
}

bool docwindow_drawsactive(WindowPtr w, bool told) {
  if (!w) return false;
  if (docwindow_isfloating(w)) return true;
  bool drawn = told;
  if (!guarded()) {
    WindowPtr a = docwindow_active();
    if (a && !clickselects(w)) drawn = w == a;
  }
  if (drawn)
    for (WindowPtr o = GetWindowList(); o; o = GetNextWindow(o))
      if (o != w && !docwindow_isfloating(o)) HiliteWindow(o, false);
  HiliteWindow(w, drawn);
  return drawn;
}

// The window object's scroll bars: made when the window shows, laid out when it resizes, and
// their clicks (arrows, pages, thumb, and the wheel through the vertical bar's action) moving
// the scroll values the owner reads after its "scroll".
#include <algorithm>

#include "kel/kel.h"
#include "shell/windows/wind_internal.h"
#include "toolbox/controls.h"

namespace {

int16_t scroll_page = 0;  // the page argument of the click being tracked

ControlHandle bar(void *h) { return static_cast<ControlHandle>(h); }

t_wind *wind_of(ControlHandle c) {
  auto *w = reinterpret_cast<t_wind *>(GetControlReference(c));
  return wind_islive(w) && (w->w_hscrollbar == c || w->w_vscrollbar == c) ? w : nullptr;
}

int16_t control_max(int16_t range) { return range > 0 ? int16_t(range - 1) : 0; }

void scroll_action(ControlHandle c, int16_t part) {
  t_wind *w = wind_of(c);
  if (!w) return;
  const bool horizontal = c == bar(w->w_hscrollbar);
  const Rect &port = ((WindowPtr)w->w_syswind)->portRect;
  const int view = horizontal ? port.right - port.left : port.bottom - port.top;
  const int page = scroll_page == 0 ? view - 15 - w->w_scrollstep
                   : scroll_page == -1 ? (view - 15) / 2 - w->w_scrollstep
                                       : scroll_page;
  int16_t &stored = horizontal ? w->w_hscroll : w->w_vscroll;
  const int value = GetControlValue(c);
  int delta;
  switch (part) {
    case inUpButton: delta = -w->w_scrollstep; break;
    case inDownButton: delta = w->w_scrollstep; break;
    case inPageUp: delta = -page; break;
    case inPageDown: delta = page; break;
    case inThumb: delta = value - stored; break;
    default: return;
  }
  if (part != inThumb) {
    delta = std::clamp(value + delta, int(GetControlMinimum(c)), int(GetControlMaximum(c))) - value;
    if (!delta) return;
    SetControlValue(c, int16_t(value + delta));
  }
  if (!delta) return;
  stored = int16_t(stored + delta);
  // The owner draws its scrolled content clipped to it, and the bars are drawn unclipped after.
  GrafPtr saved;
  GetPort(&saved);
  MacSetPort((WindowPtr)w->w_syswind);
  wind_clipcontent(w);
  if (method m = wind_ownermethod(w, "scroll")) m(w->w_owner);
  if (wind_islive(w) && w->w_syswind) {
    MacSetPort((WindowPtr)w->w_syswind);
    wind_clipwindow(w);
  }
  MacSetPort(saved);
}

Rect hbar_rect(const t_wind *w, const Rect &p) {
  return Rect{int16_t(p.bottom - 15), int16_t(w->w_divider - 1), int16_t(p.bottom + 1), int16_t(p.right - 14)};
}
Rect vbar_rect(const Rect &p) {
  return Rect{int16_t(p.top - 1), int16_t(p.right - 15), int16_t(p.bottom - 14), int16_t(p.right + 1)};
}

}  // namespace

void wind_makescrollbars(t_wind *w) {
  WindowPtr win = (WindowPtr)w->w_syswind;
  const Rect &p = win->portRect;
  auto make = [&](const Rect &r, int16_t value, int16_t range) {
    ControlHandle c = NewControl(win, &r, nullptr, true, value, 0, control_max(range), scrollBarProc, (intptr_t)w);
    if (c) {
      HiliteControl(c, 255);  // until the window is activated
      SetControlAction(c, scroll_action);
    }
    return c;
  };
  if (w->w_hashscroll) w->w_hscrollbar = make(hbar_rect(w, p), w->w_hscroll, w->w_hscrollmax);
  if (w->w_hasvscroll) w->w_vscrollbar = make(vbar_rect(p), w->w_vscroll, w->w_vscrollmax);
}

void wind_forgetscrollbars(t_wind *w) { w->w_hscrollbar = w->w_vscrollbar = nullptr; }

void wind_syncscrollbars(t_wind *w) {
  // A window made elsewhere keeps the controls its maker gave it.
  if (!w || !w->w_vis || !w->w_syswind || !w->w_ownswindow) return;
  WindowPtr win = (WindowPtr)w->w_syswind;
  const bool had_h = w->w_hscrollbar, had_v = w->w_vscrollbar;
  if (had_h == bool(w->w_hashscroll) && had_v == bool(w->w_hasvscroll)) return;
  GrafPtr saved;
  GetPort(&saved);
  MacSetPort(win);
  wind_clipwindow(w);
  const Rect &p = win->portRect;
  // A bar that goes leaves its band to the content; the owner draws it at the next update.
  auto drop = [&](void *&handle, const Rect &band) {
    DisposeControl(bar(handle));
    handle = nullptr;
    EraseRect(&band);
    InvalRect(&band);
  };
  if (had_h && !w->w_hashscroll) drop(w->w_hscrollbar, Rect{int16_t(p.bottom - 15), p.left, p.bottom, p.right});
  if (had_v && !w->w_hasvscroll) drop(w->w_vscrollbar, Rect{p.top, int16_t(p.right - 15), p.bottom, p.right});
  // A bar that comes takes its band from the content.
  const bool active = reinterpret_cast<WindowPeek>(win)->hilited;
  auto add = [&](void *&handle, const Rect &r, int16_t value, int16_t range) {
    EraseRect(&r);
    ControlHandle c = NewControl(win, &r, nullptr, true, value, 0, control_max(range), scrollBarProc, (intptr_t)w);
    if (!c) return;
    HiliteControl(c, active ? 0 : 255);
    SetControlAction(c, scroll_action);
    handle = c;
  };
  if (!had_h && w->w_hashscroll) add(w->w_hscrollbar, hbar_rect(w, p), w->w_hscroll, w->w_hscrollmax);
  if (!had_v && w->w_hasvscroll) add(w->w_vscrollbar, vbar_rect(p), w->w_vscroll, w->w_vscrollmax);
  wind_layoutscrollbars(w);
  // The grow box's corner is drawn again with the bars around it.
  Rect corner{int16_t(p.bottom - 15), int16_t(p.right - 15), p.bottom, p.right};
  InvalRect(&corner);
  wind_clipcontent(w);
  MacSetPort(saved);
}

void wind_layoutscrollbars(t_wind *w) {
  if (!w->w_syswind) return;
  const Rect &p = ((WindowPtr)w->w_syswind)->portRect;
  const int width = p.right - p.left, height = p.bottom - p.top;
  if (ControlHandle h = bar(w->w_hscrollbar)) {
    MoveControl(h, int16_t(w->w_divider - 1), int16_t(height - 15));
    SizeControl(h, int16_t(std::max(0, width - w->w_divider - 13)), 16);
  }
  if (ControlHandle v = bar(w->w_vscrollbar)) {
    MoveControl(v, int16_t(width - 15), -1);
    SizeControl(v, 16, int16_t(std::max(0, height - 13)));
  }
}

void wind_updatescrollbars(t_wind *w) {
  if (!w->w_syswind || GetWRefCon((WindowPtr)w->w_syswind) != (intptr_t)w) return;
  if (ControlHandle h = bar(w->w_hscrollbar)) {
    SetControlMaximum(h, control_max(w->w_hscrollmax));
    SetControlValue(h, w->w_hscroll);
  }
  if (ControlHandle v = bar(w->w_vscrollbar)) {
    SetControlMaximum(v, control_max(w->w_vscrollmax));
    SetControlValue(v, w->w_vscroll);
  }
}

extern "C" {

int16_t wind_defaultscroll(t_wind *w, Point local, int16_t page) {
  if (!w || !w->w_vis || !w->w_syswind) return 0;
  ControlHandle c = nullptr;
  const int16_t part = FindControl(local, (WindowPtr)w->w_syswind, &c);
  if (!part || !c || (c != bar(w->w_hscrollbar) && c != bar(w->w_vscrollbar))) return 0;
  scroll_page = page;
  TrackControl(c, local, scroll_action);
  scroll_page = 0;
  return 1;
}

int16_t wind_inhscroll(t_wind *w, Point local) {
  if (!w || !w->w_hscrollbar) return 0;
  const Rect r = (*bar(w->w_hscrollbar))->contrlRect;
  return MacPtInRect(local, &r) ? 1 : 0;
}

}  // extern "C"

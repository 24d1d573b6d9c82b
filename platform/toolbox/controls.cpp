// The Control Manager: scroll bars, their parts, drawing and modal tracking.
#include <algorithm>
#include <cstring>

#include "toolbox/controls.h"
#include "toolbox/memory.h"
#include "ui_internal.h"

namespace tbx {
namespace {

// Scroll bars live in handles linked from their window's record, and drawing and hit-testing share
// one geometry, worked out afresh from the bar's rectangle, range and value. The longer side gives
// the axis, a square bar counting as vertical. Setters store the new state and redraw at once,
// with the value clamped to the range. Tracking finds the pressed part, then loops over modal
// steps, changing the value or calling the action, until the button is released or the control or
// its window is gone.
bool vertical(const ControlRecord &c) {
  return c.contrlRect.bottom - c.contrlRect.top >= c.contrlRect.right - c.contrlRect.left;
}

// Positions along the bar's axis: its start and end, and the thumb's start.
struct Axis {
  int start, end;   // the bar
  int track0, track1;  // between the arrows
  int thumb;        // start of the thumb; -1 when there is none
};

Axis axis_of(const ControlRecord &c) {
  Axis a;
  const bool v = vertical(c);
  a.start = v ? c.contrlRect.top : c.contrlRect.left;
  a.end = v ? c.contrlRect.bottom : c.contrlRect.right;
  a.track0 = a.start + kScrollArrowSize;
  a.track1 = a.end - kScrollArrowSize;
  // The distance the thumb's start can travel, which is the track less the thumb's own length.
  const int room = a.track1 - a.track0 - kScrollThumbSize;
  // An empty range is caught here too, which keeps the division below from dividing by zero. A
  // highlight of 255 marks the bar as disabled.
  if (c.contrlMax <= c.contrlMin || room < 0 || c.contrlHilite == 255) {
    a.thumb = -1;
  } else {
    // With a range of 0 to 100, a value of 25 and a room of 200, the thumb starts 50 past track0.
    // The product is taken in 64 bits, as a full 16-bit range times a long track can exceed 32.
    a.thumb = a.track0 + int(int64_t(c.contrlValue - c.contrlMin) * room / (c.contrlMax - c.contrlMin));
  }
  return a;
}

// The arrows are tested before the thumb, so they still answer when the bar is too short to have
// one. Each part owns its first position and not its end: a point at track1 belongs to the down
// arrow.
int16_t part_at(const ControlRecord &c, Point pt) {
  if (!c.contrlVis || c.contrlHilite == 255 || !MacPtInRect(pt, &c.contrlRect)) return kControlNoPart;
  const Axis a = axis_of(c);
  const int p = vertical(c) ? pt.v : pt.h;
  if (p < a.track0) return inUpButton;
  if (p >= a.track1) return inDownButton;
  if (a.thumb < 0) return kControlNoPart;
  if (p < a.thumb) return inPageUp;
  if (p >= a.thumb + kScrollThumbSize) return inPageDown;
  return inThumb;
}

// Keeps the bar's full width across the axis and replaces just the two edges along it.
Rect along(const ControlRecord &c, int from, int to) {
  Rect r = c.contrlRect;
  if (vertical(c)) {
    r.top = int16_t(from);
    r.bottom = int16_t(to);
  } else {
    r.left = int16_t(from);
    r.right = int16_t(to);
  }
  return r;
}

// Repaints the whole bar from its record, so callers change the fields first and then call this.
// The port is switched to the owner's and put back at the end.
void draw(ControlHandle h) {
  const ControlRecord &c = **h;
  if (!c.contrlVis) return;
  GrafPtr saved = current_port();
  MacSetPort(c.contrlOwner);
  PenNormal();
  RGBColor black{0, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF};
  RGBForeColor(&black);
  RGBBackColor(&white);
  EraseRect(&c.contrlRect);
  MacFrameRect(&c.contrlRect);
  const Axis a = axis_of(c);
  if (c.contrlHilite != 255 && c.contrlMax > c.contrlMin) {
    Rect track = along(c, a.track0, a.track1);
    MacInsetRect(&track, 1, 1);
    Pattern gray;
    GetQDGlobalsGray(&gray);
    MacFillRect(&track, &gray);
    if (a.thumb >= 0) {
      Rect thumb = along(c, a.thumb, a.thumb + kScrollThumbSize);
      EraseRect(&thumb);
      MacFrameRect(&thumb);
    }
  }
  // Arrows: a frame and a small mark pointing along the axis.
  for (int end = 0; end < 2; ++end) {
    Rect box = end == 0 ? along(c, a.start, a.track0) : along(c, a.track1, a.end);
    MacFrameRect(&box);
    if (c.contrlHilite == 255) continue;
    if (c.contrlHilite == (end == 0 ? inUpButton : inDownButton)) {
      Rect in = box;
      MacInsetRect(&in, 1, 1);
      MacInvertRect(&in);
    }
    const int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    for (int i = 0; i < 4; ++i) {
      // Four lines of 1, 3, 5 and 7 pixels make a triangle. At the first end d runs from -2 to 1,
      // so the tip points towards the start; at the other it runs from 1 to -2 and the tip points
      // towards the end.
      const int d = end == 0 ? i - 2 : 1 - i;
      if (vertical(c)) {
        MoveTo(int16_t(cx - i), int16_t(cy + d));
        MacLineTo(int16_t(cx + i), int16_t(cy + d));
      } else {
        MoveTo(int16_t(cx + d), int16_t(cy - i));
        MacLineTo(int16_t(cx + d), int16_t(cy + i));
      }
    }
  }
  MacSetPort(saved);
}

// std::clamp needs its lower bound not above its upper one; with a maximum below the minimum, the
// result is the minimum.
int16_t clamp_value(const ControlRecord &c, int v) {
  return int16_t(std::clamp(v, int(c.contrlMin), std::max(int(c.contrlMin), int(c.contrlMax))));
}

// GlobalToLocal converts by the current port, so the window is made current for the call and the
// former port is restored.
Point to_local(WindowPtr w, Point global) {
  GrafPtr saved = current_port();
  MacSetPort(w);
  GlobalToLocal(&global);
  MacSetPort(saved);
  return global;
}

}  // namespace

// DisposeControl unlinks the control from the list, which is what moves this loop on to the next
// head.
void controls_dispose_all(WindowPeek w) {
  while (w->controlList) DisposeControl(w->controlList);
}

}  // namespace tbx

using namespace tbx;

extern "C" {

ControlHandle NewControl(WindowPtr owner, const Rect *bounds, ConstStr255Param title, Boolean visible, int16_t value,
                         int16_t min, int16_t max, int16_t procID, intptr_t refCon) {
  if (!owner || !bounds) return nullptr;
  // The cleared memory gives the fields not set below their start: no highlight and no action.
  auto h = reinterpret_cast<ControlHandle>(NewHandleClear(sizeof(ControlRecord)));
  if (!h) return nullptr;
  ControlRecord &c = **h;
  c.contrlOwner = owner;
  c.contrlRect = *bounds;
  c.contrlVis = visible ? 255 : 0;
  c.contrlMin = min;
  c.contrlMax = max;
  // The clamp reads the range from the record, so minimum and maximum must be stored before it.
  c.contrlValue = clamp_value(c, value);
  c.contrlProcID = procID;
  c.contrlRfCon = refCon;
  // The title's first byte is its length, hence the one byte more to copy.
  if (title) std::memcpy(c.contrlTitle, title, size_t(title[0]) + 1);
  WindowPeek w = reinterpret_cast<WindowPeek>(owner);
  // New controls go to the head of the list, so FindControl meets the newest first where bars
  // overlap.
  c.nextControl = w->controlList;
  w->controlList = h;
  if (visible) draw(h);
  return h;
}

void DisposeControl(ControlHandle ctl) {
  if (!ctl || !*ctl) return;
  WindowPeek w = reinterpret_cast<WindowPeek>((*ctl)->contrlOwner);
  // link points at the pointer that leads to the control, so the list's head and a middle link are
  // changed the same way.
  ControlHandle *link = &w->controlList;
  while (*link && *link != ctl) link = &(**link)->nextControl;
  if (*link) *link = (*ctl)->nextControl;
  DisposeHandle(reinterpret_cast<Handle>(ctl));
}

void KillControls(WindowPtr w) {
  if (w) controls_dispose_all(reinterpret_cast<WindowPeek>(w));
}

void MoveControl(ControlHandle ctl, int16_t h, int16_t v) {
  if (!ctl) return;
  Rect &r = (*ctl)->contrlRect;
  MacOffsetRect(&r, int16_t(h - r.left), int16_t(v - r.top));
  draw(ctl);
}

void SizeControl(ControlHandle ctl, int16_t width, int16_t height) {
  if (!ctl) return;
  Rect &r = (*ctl)->contrlRect;
  r.right = int16_t(r.left + width);
  r.bottom = int16_t(r.top + height);
  draw(ctl);
}

void ShowControl(ControlHandle ctl) {
  if (!ctl || (*ctl)->contrlVis) return;
  (*ctl)->contrlVis = 255;
  draw(ctl);
}

void HideControl(ControlHandle ctl) {
  if (!ctl || !(*ctl)->contrlVis) return;
  (*ctl)->contrlVis = 0;
  // draw does nothing for a hidden control, so the bar is erased here by hand.
  GrafPtr saved = current_port();
  MacSetPort((*ctl)->contrlOwner);
  EraseRect(&(*ctl)->contrlRect);
  MacSetPort(saved);
}

void DrawControls(WindowPtr w) {
  if (!w) return;
  for (ControlHandle c = reinterpret_cast<WindowPeek>(w)->controlList; c; c = (*c)->nextControl) draw(c);
}

void Draw1Control(ControlHandle ctl) {
  if (ctl) draw(ctl);
}

void HiliteControl(ControlHandle ctl, int16_t state) {
  if (!ctl || (*ctl)->contrlHilite == state) return;
  (*ctl)->contrlHilite = uint8_t(state);
  draw(ctl);
}

int16_t GetControlValue(ControlHandle ctl) { return ctl ? (*ctl)->contrlValue : 0; }

// A value that is unchanged after clamping causes no redraw, so setting 120 on a bar already at
// its maximum of 100 does nothing.
void SetControlValue(ControlHandle ctl, int16_t value) {
  if (!ctl) return;
  int16_t v = clamp_value(**ctl, value);
  if (v == (*ctl)->contrlValue) return;
  (*ctl)->contrlValue = v;
  draw(ctl);
}

int16_t GetControlMinimum(ControlHandle ctl) { return ctl ? (*ctl)->contrlMin : 0; }

void SetControlMinimum(ControlHandle ctl, int16_t min) {
  if (!ctl) return;
  (*ctl)->contrlMin = min;
  (*ctl)->contrlValue = clamp_value(**ctl, (*ctl)->contrlValue);
  // Redrawn even if the value stayed the same, as the thumb's place depends on the range too.
  draw(ctl);
}

int16_t GetControlMaximum(ControlHandle ctl) { return ctl ? (*ctl)->contrlMax : 0; }

void SetControlMaximum(ControlHandle ctl, int16_t max) {
  if (!ctl) return;
  (*ctl)->contrlMax = max;
  (*ctl)->contrlValue = clamp_value(**ctl, (*ctl)->contrlValue);
  draw(ctl);
}

intptr_t GetControlReference(ControlHandle ctl) { return ctl ? (*ctl)->contrlRfCon : 0; }

void SetControlReference(ControlHandle ctl, intptr_t refCon) {
  if (ctl) (*ctl)->contrlRfCon = refCon;
}

void SetControlAction(ControlHandle ctl, ControlActionProcPtr action) {
  if (ctl) (*ctl)->contrlAction = action;
}

int16_t TestControl(ControlHandle ctl, Point pt) { return ctl ? part_at(**ctl, pt) : int16_t(kControlNoPart); }

// The point is in the window's local coordinates, as the control rectangles are.
int16_t FindControl(Point pt, WindowPtr w, ControlHandle *ctl) {
  if (ctl) *ctl = nullptr;
  if (!w) return kControlNoPart;
  for (ControlHandle c = reinterpret_cast<WindowPeek>(w)->controlList; c; c = (*c)->nextControl) {
    int16_t part = part_at(**c, pt);
    if (part != kControlNoPart) {
      if (ctl) *ctl = c;
      return part;
    }
  }
  return kControlNoPart;
}

// Takes the press in local coordinates and returns the part if the release counts as a hit, else
// kControlNoPart. The thumb and the other parts have separate loops: the first follows the
// pointer, the second repeats the action.
int16_t TrackControl(ControlHandle ctl, Point pt, ControlActionProcPtr action) {
  if (!ctl) return kControlNoPart;
  const int16_t part = part_at(**ctl, pt);
  if (part == kControlNoPart) return kControlNoPart;
  // The caller's action comes first; without one, the control's own is used, and that may be null
  // as well.
  if (!action) action = (*ctl)->contrlAction;
  WindowPtr owner = (*ctl)->contrlOwner;
  // Patch code runs during each step and in the action: it may dispose of the control or its
  // window, and then the tracking ends with nothing read from them.
  auto gone = [&] { return !tb_handle_isvalid(reinterpret_cast<Handle>(ctl)) || !is_window(owner); };
  // Runs the remaining modal steps to their end without touching the control or its window.
  auto drain = [] {
    Point ignored;
    while (modal_step(&ignored)) {
    }
  };
  Point g;
  if (part == inThumb) {
    const bool v = vertical(**ctl);
    const Axis a0 = axis_of(**ctl);
    // How far into the thumb the press fell; taking it off each later position keeps the thumb
    // from jumping to the pointer.
    const int grab = (v ? pt.v : pt.h) - a0.thumb;
    const int room = a0.track1 - a0.track0 - kScrollThumbSize;
    while (modal_step(&g)) {
      if (gone()) return drain(), kControlNoPart;
      Point p = to_local(owner, g);
      const ControlRecord &c = **ctl;
      int pos = (v ? p.v : p.h) - grab - a0.track0;
      // The reverse of the sum in axis_of, rounded to the nearest value: with a room of 200 and a
      // range of 0 to 100, position 51 gives (5100 + 100) / 200 = 26. A room of 0 divides by 1 and
      // gives the minimum.
      int value = c.contrlMin + int((int64_t(std::clamp(pos, 0, room)) * (c.contrlMax - c.contrlMin) + room / 2) /
                                    std::max(room, 1));
      int16_t nv = clamp_value(c, value);
      if (nv != c.contrlValue) {
        SetControlValue(ctl, nv);
        if (action) action(ctl, inThumb);
      }
    }
    return gone() ? kControlNoPart : inThumb;
  }
  (*ctl)->contrlHilite = uint8_t(part);
  draw(ctl);
  // The first action comes before any waiting, so even a very short click acts once.
  if (action) action(ctl, part);
  Point p = pt;
  // The action repeats once a tick while the button is held inside the part, moved or not,
  // as a held scroll arrow or page area keeps scrolling.
  constexpr int kTickMs = 17;
  for (;;) {
    // Checked on both sides of the step, because the action before it and the step itself can each
    // dispose of the control.
    if (gone()) return drain(), kControlNoPart;
    const ModalStep step = modal_step_for(&g, kTickMs);
    if (gone()) return drain(), kControlNoPart;
    if (step == ModalStep::kReleased) break;
    p = to_local(owner, g);
    // The part is tested again each step: a page part shrinks as the thumb moves towards it.
    const bool in = part_at(**ctl, p) == part;
    const uint8_t hl = in ? uint8_t(part) : 0;
    // Redrawn just when the pointer crosses the part's edge; outside it the action pauses, and it
    // resumes on return.
    if ((*ctl)->contrlHilite != hl) {
      (*ctl)->contrlHilite = hl;
      draw(ctl);
    }
    if (in && action) action(ctl, part);
  }
  p = to_local(owner, g);
  (*ctl)->contrlHilite = 0;
  draw(ctl);
  // Paging may have brought the thumb under the pointer, so for a page part a release anywhere in
  // the bar still counts.
  const bool released_in = part_at(**ctl, p) == part || (part >= inPageUp && MacPtInRect(p, &(*ctl)->contrlRect));
  return released_in ? part : int16_t(kControlNoPart);
}

}  // extern "C"

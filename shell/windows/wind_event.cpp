// The window object's events: each Toolbox event for a window becomes a message to its owner
// ("click", "mouseup", "key", "update", "activate", "wsize", ...), and the window's own parts
// (title bar, grow box, close and zoom boxes) move, size, zoom and close it. Also the idle and
// cursor passes, double clicks and the asynchronous mouse drag.
#include <algorithm>
#include <cstdlib>

#include "kel/kel.h"
#include "shell/shell_internal.h"
#include "shell/windows/insp_window.h"
#include "shell/windows/wind_drag.h"
#include "shell/windows/wind_internal.h"
#include "toolbox/controls.h"
#include "toolbox/cursors.h"

namespace {

// Double clicks: the last click's place and time.
bool click_recorded = false;
// Global coordinates and ticks of the last click. They mean something only once click_recorded is
// set, so the first click can never count as double.
Point click_point{0, 0};
uint32_t click_time = 0;

// The wind last given "cursor".
t_wind *cursor_wind = nullptr;

// At most one such drag exists at a time, and a null w means none. It is separate from the
// callback drag behind wind_drag_idle, though both are stepped and ended through the functions
// below.
struct Drag {
  t_wind *w = nullptr;
  void (*fn)(void *data, Point local, int down) = nullptr;
  void *data = nullptr;
} drag;

using Click = void *(*)(void *, Point, t_atom_long, t_atom_long);
using PointMods = void *(*)(void *, Point, t_atom_long);
using Key = void *(*)(void *, t_atom_long, t_atom_long, t_atom_long);
using Flag = void *(*)(void *, t_atom_long);
using Size = void *(*)(void *, t_atom_long, t_atom_long);
using OkSize = void *(*)(void *, int16_t *, int16_t *);
using AtPoint = void *(*)(void *, Point);
using Cursor3 = void *(*)(void *, Point, t_atom_long, t_atom_long);

WindowPtr window_of(const t_wind *w) { return (WindowPtr)w->w_syswind; }

// GlobalToLocal converts for the current port, so the window's port is set for the call and the
// caller's port put back.
Point to_local(const t_wind *w, Point global) {
  GrafPtr saved;
  GetPort(&saved);
  MacSetPort(window_of(w));
  GlobalToLocal(&global);
  MacSetPort(saved);
  return global;
}

// The right and bottom edges are exclusive, as in a QuickDraw rectangle, so a point on r.right is
// already outside.
bool in_corner(const t_wind *w, Point local) {
  const Rect &r = window_of(w)->portRect;
  return local.h >= r.right - kGrowBoxSize && local.v >= r.bottom - kGrowBoxSize && local.h < r.right && local.v < r.bottom;
}

// Clicks outside the content, or made while a drag started by wind_drag_start is held, are
// dropped. Otherwise the owner gets "click" first and the inspector follows the selection that
// results.
void send_click(t_wind *w, Point local, int16_t dbl, uint16_t mods) {
  if (!MacPtInRect(local, &window_of(w)->portRect) || drag.w) return;
  // A click in a patcher selects the box under it (or nothing): the Floating Inspector follows.
  auto *p = ispatcher(w->w_owner) ? (t_patcher *)w->w_owner : nullptr;
  // The box is looked up before the owner's "click" runs, because the handler may move or delete
  // boxes.
  t_box *b = p ? patcher_boxatpoint(p, local) : nullptr;
  if (method m = wind_ownermethod(w, "click")) ((Click)m)(w->w_owner, local, dbl, mods);
  // The handler may have freed the patcher or the box, so both are checked before either is read
  // again.
  if (!p || !object_isvalid(p)) return;
  if (b && !object_isvalid(b)) return;
  // An unlocked patcher keeps a selection (Shift adds to it): followed when it is one box.
  short count = b ? 1 : 0;
  // The selection replaces the clicked box here: one selected box is followed, while two give a
  // count of 2 and a null box. A locked patcher keeps the clicked box.
  if (!p->p_locked) {
    count = 0;
    b = nullptr;
    for (t_box *k = p->p_firstbox; k; k = k->b_next)
      if (k->b_flagsa & BOXA_SELECTED) {
        count++;
        b = k;
      }
    if (count > 1) b = nullptr;
  }
  inspector_followselection(count, p, b, b ? box_object(b) : nullptr);
}

bool is_front(const t_wind *w) { return window_of(w) == FrontWindow(); }

// The horizontal bar's start after a change of width.
void relayout(t_wind *w) {
  if (!w->w_hasdivider) {
    w->w_divider = 0;
  } else if (method setdiv = wind_ownermethod(w, "setdiv")) {
    setdiv(w->w_owner);
  } else {
    // The divider leaves 145 pixels to its right and stays within 0 to 265: a width of 300 gives
    // 155, 500 gives 265 and 100 gives 0.
    w->w_divider = int16_t(std::clamp(w->w_right - w->w_left - 145, 0, 265));
  }
}

// The size comes from the stored rectangle, so wind_syncrect must refresh the fields before this
// is sent.
void send_wsize(t_wind *w) {
  if (method m = wind_ownermethod(w, "wsize")) ((Size)m)(w->w_owner, w->w_right - w->w_left, w->w_bottom - w->w_top);
}

// Draws the window: the grow icon and the controls over the whole window, then the owner's
// "update".
void doupdate(t_wind *w) {
  WindowPtr win = window_of(w);
  // The wide clip lets the grow icon and controls draw in the edge bands. It is narrowed before
  // "update" so that the owner cannot paint over them.
  wind_clipwindow(w);
  if (w->w_growbox) DrawGrowIcon(win);
  DrawControls(win);
  wind_clipcontent(w);
  if (method m = wind_ownermethod(w, "update")) m(w->w_owner);
}

void close_box(t_wind *w) {
  // The same road as File > Close: a changed document asks first.
  if (shell_hooks.closewindow)
    shell_hooks.closewindow(w);
  else
    wind_close(w);
}

}  // namespace

void wind_clipwindow(t_wind *w) {
  if (!w || w->w_noclip || !w->w_syswind) return;
  Rect r = window_of(w)->portRect;
  MacOffsetRect(&r, int16_t(-r.left), int16_t(-r.top));
  ClipRect(&r);
}

void wind_clipcontent(t_wind *w) {
  if (!w || w->w_noclip || !w->w_syswind) return;
  Rect r = window_of(w)->portRect;
  MacOffsetRect(&r, int16_t(-r.left), int16_t(-r.top));
  if (w->w_growbox) {
    // With a grow box, a 400 by 300 window leaves its owner 385 by 285 to draw in.
    r.right = int16_t(r.right - 15);
    r.bottom = int16_t(r.bottom - 15);
  }
  ClipRect(&r);
}

void wind_grow(t_wind *w, Point global) {
  WindowPtr win = window_of(w);
  Rect limits;
  // Any nonzero value makes all four limits count. They are stored left, top, right, bottom, but
  // Rect takes top first: 100, 50, 800, 600 allows widths from 100 to 800 and heights from 50 to
  // 600.
  if (w->w_growlimits[0] || w->w_growlimits[1] || w->w_growlimits[2] || w->w_growlimits[3]) {
    limits = Rect{w->w_growlimits[1], w->w_growlimits[0], w->w_growlimits[3], w->w_growlimits[2]};
  } else {
    Rect screen;
    tb_desktop_getrect(&screen);
    limits = Rect{100, 100, int16_t(screen.bottom - screen.top), int16_t(screen.right - screen.left)};
  }
  const int32_t grown = GrowWindow(win, global, &limits);
  // Zero means the size did not change. The window is checked again because tracking the mouse may
  // have let it close or be replaced.
  if (!grown || !wind_islive(w) || window_of(w) != win) return;
  // The low word is the width and the high word the height: 0x012C0190 is 400 wide and 300 high.
  int16_t width = int16_t(grown & 0xFFFF), height = int16_t(grown >> 16);
  // The owner may alter both numbers in place before they are applied; a zero or negative result
  // cancels the resize.
  if (method m = wind_ownermethod(w, "oksize")) ((OkSize)m)(w->w_owner, &width, &height);
  if (width <= 0 || height <= 0) return;
  SizeWindow(win, width, height, true);
  wind_syncrect(w);
}

void wind_zoom(t_wind *w, Point global, int16_t part) {
  WindowPtr win = window_of(w);
  if (!TrackBox(win, global, part) || !wind_islive(w) || window_of(w) != win) return;
  GrafPtr saved;
  GetPort(&saved);
  MacSetPort(win);
  // The old content is erased while the window still has its old size, and EraseRect draws in the
  // current port, hence the switch.
  EraseRect(&win->portRect);
  MacSetPort(saved);
  ZoomWindow(win, part, false);
  wind_syncrect(w);
}

// Copies the real window's place into the stored rectangle, then lays out the divider and scroll
// bars before telling the owner. A hidden window keeps its stored rectangle.
void wind_syncrect(t_wind *w) {
  if (!w || !w->w_vis || !w->w_syswind) return;
  WindowPtr win = window_of(w);
  const Point o = wind_origin(w);
  const int width = win->portRect.right - win->portRect.left, height = win->portRect.bottom - win->portRect.top;
  // Stored coordinates are relative to the origin: a 300 by 200 window at 150, 120 with its origin
  // at 50, 40 is stored as 100, 80, 400, 280.
  w->w_left = int16_t(win->qdGlobal.h - o.h);
  w->w_top = int16_t(win->qdGlobal.v - o.v);
  w->w_right = int16_t(w->w_left + width);
  w->w_bottom = int16_t(w->w_top + height);
  relayout(w);
  wind_layoutscrollbars(w);
  send_wsize(w);
}

// With a double-click time of 30, clicks at 100 and 120 make a double and the stored time becomes
// 85. A third at 125 is then 40 ticks away and single. Unsigned subtraction keeps the test right
// when the tick count wraps.
int16_t wind_isdoubleclick(Point global, uint32_t when) {
  const uint32_t dbl = GetDblTime();
  const bool isdouble = click_recorded && when - click_time <= dbl && std::abs(global.h - click_point.h) <= 3 &&
                        std::abs(global.v - click_point.v) <= 3;
  click_recorded = true;
  click_point = global;
  // After a double click the time is set back, so that a third click is a single one.
  click_time = isdouble ? when - dbl - 5 : when;
  return isdouble ? 1 : 0;
}

void wind_idle(t_wind *w) {
  if (!w) return;
  if (method m = wind_ownermethod(w, "widle")) m(w->w_owner);
  // "widle" may close the window, so the attached callbacks run only if it is still live.
  if (wind_islive(w)) wind_attached_call(w, 1, Point{0, 0});
}

void wind_cursor(t_wind *w, Point global, int16_t modifiers, int16_t active) {
  if (!w || !w->w_vis || !w->w_syswind) return;
  const Point local = to_local(w, global);
  method m = wind_ownermethod(w, "cursor");
  if (MacPtInRect(local, &window_of(w)->portRect)) {
    if (m) {
      // Recorded before the call, so that the first pass with the pointer outside sends
      // "cursorout".
      cursor_wind = w;
      ((Cursor3)m)(w->w_owner, local, modifiers, active);
    }
  } else if (cursor_wind == w) {
    wind_cursorout(w, global, modifiers, active);
  }
  if (!wind_islive(w)) return;
  // An owner without "cursor" gets the arrow, unless all windows count as active.
  if (!m && !kel_settings.allwindowsactive) wind_setarrow();
  wind_attached_call(w, 2, local);
}

void wind_cursorout(t_wind *w, Point global, int16_t modifiers, int16_t active) {
  // Cleared before the owner is called and even for a hidden window, so wind_cursor does not send
  // "cursorout" on each later pass outside.
  if (cursor_wind == w) cursor_wind = nullptr;
  if (!w || !w->w_vis || !w->w_syswind) return;
  if (method m = wind_ownermethod(w, "cursorout")) ((Cursor3)m)(w->w_owner, to_local(w, global), modifiers, active);
}

void wind_setarrow(void) {
  // The arrow, with the cursor left hidden when "hidecursor" hid it.
  Cursor c;
  int16_t level = 0;
  // InitCursor resets the hide level to 0, so the level is read first and restored by hiding
  // again: a level of -2 takes two HideCursor calls.
  tb_cursor_get(&c, &level);
  InitCursor();
  for (; level < 0; level++) HideCursor();
}

t_wind *wind_cursorwind(void) { return wind_islive(cursor_wind) ? cursor_wind : nullptr; }

void wind_drag_start(t_wind *w, void (*fn)(void *data, Point local, int down), void *data) {
  if (!w || !fn) return;
  // A drag already held here is replaced without a last call.
  drag = Drag{w, fn, data};
}

bool wind_drag_pending(void) { return drag.w != nullptr || wind_drag_running(); }

// One step of the drag: the pointer, local to the drag's window, and the button.
void wind_drag_step(void) {
  wind_drag_idle();
  if (!drag.w) return;
  t_wind *w = drag.w;
  // A window that died or was hidden ends the drag without calling fn.
  if (!wind_islive(w) || !w->w_vis || !w->w_syswind) {
    drag = Drag{};
    return;
  }
  GrafPtr saved;
  GetPort(&saved);
  MacSetPort(window_of(w));
  Point local;
  // GetMouse answers in the current port's coordinates, which is why the window's port is set
  // first.
  GetMouse(&local);
  const int down = Button() ? 1 : 0;
  evnum_incr();
  const Drag d = drag;
  // The drag is cleared before its last call, so fn can start a new one without it being wiped
  // afterwards. The copy keeps fn and data usable.
  if (!down) drag = Drag{};
  d.fn(d.data, local, down);
  MacSetPort(saved);
}

void wind_drag_mouseup(Point global) {
  // The release goes to both kinds of drag. The one held here is cleared first and gets its last
  // call only if its window can still be used.
  wind_drag_update(global, 0);
  if (!drag.w) return;
  const Drag d = drag;
  drag = Drag{};
  if (wind_islive(d.w) && d.w->w_vis && d.w->w_syswind) d.fn(d.data, to_local(d.w, global), 0);
}

void wind_drag_forget(t_wind *w) {
  // This may read the window's fields and make a last drag call, so w must still be intact when it
  // is forgotten.
  wind_drag_windowgone(w);
  if (drag.w == w) drag = Drag{};
  if (cursor_wind == w) cursor_wind = nullptr;
}

// Handles one event with the window's port set. The answer is what the owner's "key" returned, and
// 0 for other events or when the window is dead or hidden.
extern "C" t_atom_long wind_event(t_wind *w, const EventRecord *ev, int16_t part, int16_t dbl) {
  if (!w || !ev || !wind_islive(w) || !w->w_vis || !w->w_syswind) return 0;
  WindowPtr win = window_of(w);
  GrafPtr saved;
  GetPort(&saved);
  MacSetPort(win);
  t_atom_long answer = 0;
  switch (ev->what) {
    case mouseDown:
      switch (part) {
        case inContent: {
          // The window comes forward before the click is sent, so the owner handles it as the
          // front window. One that stays behind gets the click where it is.
          if (w->w_clickselects && !w->w_staysbehind && !is_front(w)) wind_select(w);
          const Point local = to_local(w, ev->where);
          if (w->w_cornergrow && in_corner(w, local))
            wind_grow(w, ev->where);
          else
            send_click(w, local, dbl, ev->modifiers);
          break;
        }
        case inDrag: {
          method otclick = wind_ownermethod(w, "otclick");
          // Option-clicking the title bar goes to the owner instead of moving the window, but only
          // if it has "otclick".
          if ((ev->modifiers & optionKey) && otclick) {
            ((AtPoint)otclick)(w->w_owner, ev->where);
            break;
          }
          Rect limit;
          tb_desktop_getrect(&limit);
          DragWindow(win, ev->where, &limit);
          if (!wind_islive(w) || window_of(w) != win) break;
          // A dragged window leaves its stagger place.
          wind_freeslot(w);
          wind_syncrect(w);
          break;
        }
        case inGrow:
          if (w->w_growbox || w->w_cornergrow) {
            wind_grow(w, ev->where);
          } else {
            // Without a grow box or corner growing, this area is ordinary content and the click
            // goes to the owner.
            if (w->w_clickselects && !is_front(w)) wind_select(w);
            send_click(w, to_local(w, ev->where), dbl, ev->modifiers);
          }
          break;
        case inGoAway:
          if (TrackGoAway(win, ev->where) && wind_islive(w)) {
            // Holding Option closes the other windows too, after this one.
            const bool all = (ev->modifiers & optionKey) != 0;
            close_box(w);
            if (all) wind_closeall();
          }
          break;
        case inZoomIn:
        case inZoomOut:
          wind_zoom(w, ev->where, part);
          break;
        case inLock:
          if (method m = wind_ownermethod(w, "lock")) m(w->w_owner);
          break;
        default:
          post_checkfailed("window event");
          break;
      }
      break;
    case mouseUp:
      if (method m = wind_ownermethod(w, "mouseup")) ((PointMods)m)(w->w_owner, to_local(w, ev->where), ev->modifiers);
      break;
    case keyDown:
    case autoKey:
      // The owner gets the character, the modifiers and the key code: a message of 0x351B gives
      // character 27 and key code 0x35.
      if (method m = wind_ownermethod(w, "key"))
        answer = (t_atom_long)(intptr_t)((Key)m)(w->w_owner, t_atom_long(ev->message & charCodeMask), ev->modifiers,
                                        t_atom_long((ev->message & keyCodeMask) >> 8));
      break;
    case updateEvt:
      BeginUpdate(win);
      doupdate(w);
      // The owner's "update" may close the window; EndUpdate is then skipped, as win may no longer
      // exist.
      if (wind_islive(w) && window_of(w) == win) EndUpdate(win);
      break;
    case activateEvt: {
      wind_setarrow();
      const Rect &p = win->portRect;
      Rect grow{int16_t(p.bottom - 16), int16_t(p.right - 16), p.bottom, p.right};
      // The grow icon looks different in an inactive window, so its 16-pixel corner is marked for
      // the next update.
      if (w->w_growbox) InvalRect(&grow);
      // Highlight 0 makes a control usable and 255 dims it, so the controls follow the window's
      // active state.
      for (ControlHandle c = reinterpret_cast<WindowPeek>(win)->controlList; c; c = (*c)->nextControl)
        HiliteControl(c, (ev->modifiers & activeFlag) ? 0 : 255);
      if (method m = wind_ownermethod(w, "activate")) ((Flag)m)(w->w_owner, (ev->modifiers & activeFlag) ? 1 : 0);
      break;
    }
    default:
      break;
  }
  // The owner may have closed the window meanwhile.
  if (saved != win || (wind_islive(w) && window_of(w) == win)) MacSetPort(saved);
  return answer;
}

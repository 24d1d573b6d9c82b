// The run loop: waits for Toolbox events with the sleep setting and dispatches them; the event
// timer's visits run from the Toolbox's pump while it waits, and the internal messages (a
// document handed over or dropped, a request to quit) reach the main thread the same way.
// Signals and "quit" to kel end it.
#include <atomic>
#include <vector>

#include "kel/kel.h"
#include "kel/kel_hostloop.h"
#include "kel/kel_sched.h"
#include "kernel/kernel_internal.h"
#include "objects/objects_internal.h"
#include "patcher/patcher_internal.h"
#include "platform/toolbox/host_internal.h"
#include "platsys/signals.h"
#include "shell/docwindow.h"
#include "shell/shell_internal.h"
#include "shell/windows/console_window.h"
#include "shell/windows/wind_internal.h"
#include "toolbox/cursors.h"
#include "toolbox/events.h"
#include "toolbox/menus.h"
#include "toolbox/textedit.h"
#include "toolbox/windows.h"

namespace {

std::atomic<int> quit_flag{0};
std::atomic<int (*)(void)> close_windows{nullptr};
char application_active = 1;

void resume_app() {
  if (application_active) return;
  application_active = 1;
  TEFromScrap();
  InitCursor();
}

void suspend_app() { application_active = 0; }

// The front document window as activate events left it.
WindowPtr front_window = nullptr;

WindowPtr front_document() {
  if (front_window && !IsWindowVisible(front_window)) front_window = nullptr;
  return front_window ? front_window : FrontNonFloatingWindow();
}

void menu_press(Point where) {
  if (shell_hooks.menuupdate) shell_hooks.menuupdate();
  if (shell_hooks.menuclick) {
    shell_hooks.menuclick(where);
    return;
  }
  MenuSelect(where);
  HiliteMenu(0);
}

// A press in a window's content. With All Windows Active off, a click on a background window
// brings it to the front and reaches it too; with it on the click reaches the window where it
// lies, and Ctrl+click only brings it to the front.
void content_press(WindowPtr w, const EventRecord *ev) {
  t_wind *x = wind_fromwindow(w);
  const bool awa = kel_settings.allwindowsactive != 0;
  if ((!awa || (ev->modifiers & cmdKey)) && w != FrontWindow()) {
    wind_setarrow();
    if (x)
      resume_app();
    else
      suspend_app();
    if (!x || !x->w_staysbehind) docwindow_press(w, ev->modifiers, awa);
    if (awa) return;
  }
  const int16_t dbl = wind_isdoubleclick(ev->where, ev->when);
  if (x) wind_event(x, ev, inContent, dbl);
}

void mouse_down(const EventRecord *ev) {
  WindowPtr w = nullptr;
  const int16_t part = FindWindow(ev->where, &w);
  switch (part) {
    case inMenuBar:
      menu_press(ev->where);
      break;
    case inSysWindow:
      SystemClick(ev, w);
      break;
    case inContent:
      content_press(w, ev);
      break;
    case inDrag:
    case inGrow:
    case inGoAway:
    case inZoomIn:
    case inZoomOut:
    case inLock:
      // A press on the frame activates the window; a Ctrl-drag of the title bar leaves the order.
      if (!(part == inDrag && (ev->modifiers & cmdKey))) docwindow_framepress(w, part);
      if (t_wind *x = wind_fromwindow(w)) {
        wind_event(x, ev, part, 0);
      } else if (part == inDrag) {
        Rect limit;
        tb_desktop_getrect(&limit);
        DragWindow(w, ev->where, &limit);
      }
      break;
    default:
      break;
  }
}

void mouse_up(const EventRecord *ev) {
  wind_drag_mouseup(ev->where);
  WindowPtr w = nullptr;
  const int16_t part = FindWindow(ev->where, &w);
  if (part == inContent || part == inGrow)
    if (t_wind *x = wind_fromwindow(w)) wind_event(x, ev, part, 0);
}

// The keys that edit and move in text: Backspace, Delete, Home, End, Page Up, Page Down and the
// four arrows. With Ctrl they delete and move by words, so when no menu claims them they go to
// the front window with Ctrl kept; every other Ctrl key is a command key or nothing.
bool editing_key(t_atom_long c) {
  switch (c) {
    case 8: case 0x7F: case 1: case 4: case 11: case 12: case 28: case 29: case 30: case 31: return true;
    default: return false;
  }
}

// A key with Ctrl is offered to the menus; answers whether one of their commands took it.
bool command_key(const EventRecord *ev, t_atom_long character) {
  if (shell_hooks.menuupdate) shell_hooks.menuupdate();
  if (shell_hooks.commandkey) return shell_hooks.commandkey(ev) != 0;
  return MenuKey(int16_t(character)) != 0;
}

// A key goes to the front window first; what it leaves goes to the key objects. With Ctrl the
// menus come first, and only an editing key they leave goes on.
void key_down(const EventRecord *ev, t_atom_long code, t_atom_long character) {
  if ((ev->modifiers & cmdKey) && (command_key(ev, character) || !editing_key(character))) return;
  // Alt with a menu's underlined letter opens that menu, before any window sees the key.
  if ((ev->modifiers & optionKey) && shell_hooks.mnemonickey && shell_hooks.mnemonickey(ev)) return;
  if (t_wind *x = wind_fromwindow(front_document()))
    if (wind_event(x, ev, 0, 0)) return;
  key_event(0, ev->modifiers, code, character);
}

void activate(const EventRecord *ev) {
  auto *w = reinterpret_cast<WindowPtr>(ev->message);
  // The desktop activates only what the runtime brought forward: that window is the active one.
  if ((ev->modifiers & activeFlag) && !docwindow_isfloating(w)) {
    front_window = w;
    docwindow_setactive(w);
  }
  if (t_wind *x = wind_fromwindow(w)) wind_event(x, ev, 0, 0);
}

// A file dropped on a window's content goes to its owner as "wdrop" with the local point, the
// file's name and its folder; dropped anywhere else it opens. Answers whether a window took it.
bool drop_on_window(const char *file) {
  Point p;
  GetMouse(&p);
  LocalToGlobal(&p);
  WindowPtr w = nullptr;
  const int16_t part = FindWindow(p, &w);
  t_wind *x = wind_fromwindow(w);
  if (!x || (part != inContent && part != inGrow)) return false;
  method wdrop = wind_ownermethod(x, "wdrop");
  if (!wdrop) return false;
  tb_desktop_raise();
  short path = 0;
  char name[KEL_MAX_PATH];
  if (path_frompathname(file, &path, name)) {
    error("%s: error parsing path", file);
    return true;
  }
  GrafPtr saved;
  GetPort(&saved);
  MacSetPort(w);
  GlobalToLocal(&p);
  MacSetPort(saved);
  ((void *(*)(void *, t_atom_long, t_atom_long, t_symbol *, t_atom_long))wdrop)(x->w_owner, p.h, p.v, gensym(name), path);
  return true;
}

void update(const EventRecord *ev) {
  auto *w = reinterpret_cast<WindowPtr>(ev->message);
  if (t_wind *x = wind_fromwindow(w)) {
    wind_event(x, ev, 0, 0);
    return;
  }
  BeginUpdate(w);
  EndUpdate(w);
}

// The sleep of a wait for events in ticks. The timer's messages wake the wait, so nothing is
// late for it; 0 asks to poll for events without sleeping at all.
uint32_t sleep_ticks() { return kel_settings.sleep > 0 ? uint32_t(kel_settings.sleep) : 0; }

}  // namespace

t_shellhooks shell_hooks;

void *main_frontwindow(void) { return front_document(); }

void shell_setclosewindows(int (*closeall)(void)) { close_windows.store(closeall); }

int shell_closeallpatchers(void) {
  const t_windowservice *windows = patcher_windows();
  if (!windows) return 1;
  // Taken before any closes: a patcher's closebang or freebang may close others.
  std::vector<t_object *> toplevel;
  for (t_wind *w = windows->front(); w; w = windows->next(w)) {
    auto *owner = (t_object *)w->w_owner;
    if (owner && object_isvalid(owner) && ispatcher(owner) && !((t_patcher *)owner)->p_box) toplevel.push_back(owner);
  }
  // A scheduler tick on the timer thread (overdrive) never runs into a patcher being freed.
  critical_enter(kel_kernel_lock);
  for (t_object *p : toplevel)
    if (object_isvalid(p) && ispatcher(p)) freeobject(p);
  critical_exit(kel_kernel_lock);
  return 1;
}

void shell_quit(void) {
  if (int (*closeall)(void) = close_windows.load())
    if (!closeall()) return;
  quit_flag.store(1);
  // The loop sees the quit now, not when its wait for events runs out.
  tb_end_wait();
}

int shell_quitting(void) { return quit_flag.load(); }

void main_dispatchevent(EventRecord *ev) {
  evnum_incr();
  const bool keyish = ev->what == keyDown || ev->what == keyUp || ev->what == autoKey;
  if (keyish) {
    uint8_t c = uint8_t(ev->message & charCodeMask);
    // Shift+Return is Enter.
    if (c == '\r' && (ev->modifiers & shiftKey)) {
      c = 3;
      ev->message = (ev->message & ~uintptr_t(charCodeMask)) | c;
    }
  }
  if (console_window_event(ev)) return;
  const t_atom_long code = t_atom_long((ev->message & keyCodeMask) >> 8);
  const t_atom_long character = t_atom_long(ev->message & charCodeMask);
  switch (ev->what) {
    case mouseDown:
      mouse_down(ev);
      break;
    case mouseUp:
      mouse_up(ev);
      break;
    case keyDown:
      key_down(ev, code, character);
      break;
    case keyUp:
      key_event(1, ev->modifiers, code, character);
      break;
    case autoKey:
      // A held key repeats into the front window; with Ctrl only the editing keys do.
      if (!(ev->modifiers & cmdKey) || editing_key(character))
        if (t_wind *x = wind_fromwindow(front_document())) wind_event(x, ev, 0, 0);
      break;
    case updateEvt:
      update(ev);
      break;
    case activateEvt:
      activate(ev);
      break;
    case osEvt:
      if (ev->message & resumeFlag) {
        sched_resume();
        resume_app();
        sched_notifyresume();
      } else {
        sched_notifysuspend();
        sched_suspend();
        suspend_app();
      }
      break;
    default:
      break;
  }
}

void main_internalmessage(int32_t kind, const char *data, void *) {
  switch (kind) {
    case kInternalOpenPath:  // a document handed over: the program comes to the front with it
      tb_desktop_raise();
      if (data && *data) shell_opendocument(data);
      break;
    case kInternalDrop:
      if (data && *data && !drop_on_window(data)) shell_opendocument(data);
      break;
    case kInternalRaise:
      tb_desktop_raise();
      break;
    case kInternalQuitRequest:
      shell_quit();
      break;
    default:  // the event timer's wake-up: its visit follows in the same pump
      break;
  }
}

void main_waitevent(void) {
  EventRecord ev;
  if (WaitNextEvent(everyEvent, &ev, sleep_ticks(), nullptr)) main_dispatchevent(&ev);
  main_idlepointer();
}

t_atom_long plug_dokey(t_atom_long character, t_atom_long, t_atom_long modifiers) {
  return key_event(0, t_atom_long(int16_t(modifiers)), 255, character & 0xFF) ? 1 : 0;
}

// The visit leaves the event timer's waiting tick alone, so its own visit still follows and no
// second tick piles up behind it.
void dialog_poll(t_atom_long, short wait, short mask) {
  main_eventtimerproc();
  if (!wait || !mask) return;
  EventRecord ev;
  if (WaitNextEvent(uint16_t(mask), &ev, sleep_ticks(), nullptr)) main_dispatchevent(&ev);
}

// Events until quit, or until the overdrive switch changes.
void main_loop(bool overdrive) {
  while (!quit_flag.load() && bool(kel_settings.overdrive) == overdrive) {
    main_waitevent();
    if (platsys_quitrequested()) shell_quit();
  }
}

void main_normalloop(void) { main_loop(false); }

// In overdrive the scheduler ticks on the millisecond timer's thread. While an outside engine
// has taken the scheduler over, the timer stops for the loop's time and starts again after it
// with the logical time the engine left.
void main_overdriveloop(void) {
  const bool takeover = sched_takeover_inforce();
  if (takeover) systimer_stop();
  sched_setoverdrive(1);
  main_loop(true);
  if (takeover) {
    const double kept = sched_logicaltime();
    if (!systimer_isrunning()) {
      systimer_settimertime(0);
      systimer_start();
    }
    systimer_settimertime(kept);
  }
  sched_setoverdrive(0);
}

void main_runloop(void) {
  while (!quit_flag.load()) {
    if (kel_settings.overdrive)
      main_overdriveloop();
    else
      main_normalloop();
  }
}

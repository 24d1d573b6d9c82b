// The kel receiver's messages of the application: quitting, the windows' changed marks and
// redrawing, the menu bar and the console's place, the default patcher size, the mouse
// cursor, the drawing-port check, and web addresses and reference pages opened with the
// desktop's opener.
#include <cstdio>
#include <cstring>

#include "files/files_internal.h"
#include "kel/kel.h"
#include "kernel/kernel_internal.h"
#include "patcher/patcher_internal.h"
#include "platsys/launch.h"
#include "platsys/macroman.h"
#include "shell/shell_internal.h"
#include "shell/windows/insp_window.h"
#include "toolbox/cursors.h"
#include "toolbox/memory.h"
#include "toolbox/menus.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows.h"

namespace {

void quit_later(t_object *, t_symbol *, short, t_atom *) { shell_quit(); }

void *kel_quit(t_object *x) {
  defer_low(x, (method)quit_later, nullptr, 0, nullptr);
  return nullptr;
}

// "clean": no window's document counts as changed any more.
void *kel_clean(t_object *) {
  if (const t_windowservice *windows = patcher_windows())
    for (t_wind *w = windows->front(); w; w = windows->next(w)) w->w_dirty = 0;
  return nullptr;
}

// "refresh": every shown window is erased and drawn again from its update.
void refresh_later(t_object *, t_symbol *, short, t_atom *) {
  GrafPtr saved = nullptr;
  GetPort(&saved);
  for (WindowPtr w = GetWindowList(); w; w = GetNextWindow(w)) {
    if (!IsWindowVisible(w)) continue;
    SetPort(w);
    EraseRect(&w->portRect);
    InvalRect(&w->portRect);
  }
  if (saved) SetPort(saved);
}
void *kel_refresh(t_object *x) {
  defer(x, (method)refresh_later, nullptr, 0, nullptr);
  return nullptr;
}

// "hidemenubar" holds the menu bar back and takes it off the frame; "showmenubar" puts it back.
Handle heldmenubar = nullptr;

void *kel_hidemenubar(t_object *) {
  if (heldmenubar) return nullptr;
  heldmenubar = GetMenuBar();
  ClearMenuBar();
  DrawMenuBar();
  return nullptr;
}

void *kel_showmenubar(t_object *) {
  if (!heldmenubar) return nullptr;
  SetMenuBar(heldmenubar);
  DisposeHandle(heldmenubar);
  heldmenubar = nullptr;
  DrawMenuBar();
  return nullptr;
}

void *kel_kelinwmenu(t_object *, t_atom_long show) {
  kel_settings.consoleinwindowsmenu = (char)(show != 0);
  return nullptr;
}

void *kel_setkelwindowsize(t_object *, t_atom_long top, t_atom_long left, t_atom_long bottom, t_atom_long right) {
  kel_settings.consolerect[0] = (int16_t)top;
  kel_settings.consolerect[1] = (int16_t)left;
  kel_settings.consolerect[2] = (int16_t)bottom;
  kel_settings.consolerect[3] = (int16_t)right;
  return nullptr;
}

void *kel_setdefaultpatcherwidth(t_object *, t_atom_long w) {
  if (w > 100) patcher_defaultwidth = (int16_t)w;
  return nullptr;
}
void *kel_getdefaultpatcherwidth(t_object *, t_symbol *s) {
  kel_replyint(s, patcher_defaultwidth);
  return nullptr;
}
void *kel_setdefaultpatcherheight(t_object *, t_atom_long h) {
  if (h > 100) patcher_defaultheight = (int16_t)h;
  return nullptr;
}
void *kel_getdefaultpatcherheight(t_object *, t_symbol *s) {
  kel_replyint(s, patcher_defaultheight);
  return nullptr;
}

// The cursor is hidden once, and shown again only by the object that hid it.
void *kel_hidecursor(t_object *) {
  if (kel_settings.cursorhidden) return nullptr;
  kel_settings.cursorhidden = 1;
  HideCursor();
  return nullptr;
}
void *kel_showcursor(t_object *) {
  if (!kel_settings.cursorhidden) return nullptr;
  kel_settings.cursorhidden = 0;
  ShowCursor();
  return nullptr;
}
// The pointer goes to a screen point; the Toolbox layer keeps no clip rectangle, so there is
// none to lift for the move.
void *kel_movecursor(t_object *, t_atom_long x, t_atom_long y) {
  tb_warp_pointer(Point{(int16_t)y, (int16_t)x});
  return nullptr;
}

void *kel_portenforce(t_object *, t_atom_long on) {
  kel_settings.portcheck = on != 0;
  return nullptr;
}

// Opens an address or a document with the desktop's opener; the launcher lets through only
// web and mail addresses and existing documents that are not programs.
void launch(const char *target) {
  const std::string name = macroman_to_utf8(target);
  const int err = syslaunch_open(name.c_str());
  if (err != kLaunchStarted) error("Kel could not launch URL. err = %d", err);
}

void launch_later(t_object *, t_symbol *s, short, t_atom *) { launch(s->s_name); }

void *kel_launchbrowser(t_object *x, t_symbol *, long argc, t_atom *argv) {
  if (argc < 1 || argv[0].a_type != A_SYM) return nullptr;
  kel_tomainthread(x, (method)launch_later, argv[0].a_w.w_sym, 0, nullptr);
  return nullptr;
}

// "htmlref" name: the page name.html found on the search path, opened by its absolute name.
void htmlref_later(t_object *, t_symbol *s, short, t_atom *) {
  char name[KEL_MAX_FILENAME];
  if (std::snprintf(name, sizeof name, "%s.html", s->s_name) >= (int)sizeof name) name[0] = 0;
  short path = 0;
  t_fourcc type = 0;
  char absolute[KEL_MAX_PATH], native[KEL_MAX_PATH];
  if (!name[0] || locatefile_extended(name, &path, &type, nullptr, 0) || path_topathname(path, name, absolute) ||
      path_nameconform(absolute, native, PATH_STYLE_NATIVE, PATH_TYPE_ABSOLUTE)) {
    error("Kel could not locate %s.html", s->s_name);
    post("Please make sure that the html object ");
    post("reference is in the Kel search path.");
    return;
  }
  launch(native);
}

void *kel_htmlref(t_object *x, t_symbol *, long argc, t_atom *argv) {
  if (argc < 1 || argv[0].a_type != A_SYM) return nullptr;
  kel_tomainthread(x, (method)htmlref_later, argv[0].a_w.w_sym, 0, nullptr);
  return nullptr;
}

void *kel_showglobal(t_object *) {
  inspector_showglobal();
  return nullptr;
}

void *kel_hideglobal(t_object *) {
  inspector_hideglobal();
  return nullptr;
}

}  // namespace

void kel_appmessages(void) {
  addmess((method)kel_quit, "quit", 0);
  addmess((method)kel_clean, "clean", 0);
  addmess((method)kel_refresh, "refresh", 0);
  addmess((method)kel_hidemenubar, "hidemenubar", 0);
  addmess((method)kel_showmenubar, "showmenubar", 0);
  addmess((method)kel_showglobal, "showglobal", 0);
  addmess((method)kel_hideglobal, "hideglobal", 0);
  addmess((method)kel_kelinwmenu, "kelinwmenu", A_LONG, 0);
  addmess((method)kel_setkelwindowsize, "setkelwindowsize", A_LONG, A_LONG, A_LONG, A_LONG, 0);
  addmess((method)kel_setdefaultpatcherwidth, "setdefaultpatcherwidth", A_LONG, 0);
  addmess((method)kel_getdefaultpatcherwidth, "getdefaultpatcherwidth", A_SYM, 0);
  addmess((method)kel_setdefaultpatcherheight, "setdefaultpatcherheight", A_LONG, 0);
  addmess((method)kel_getdefaultpatcherheight, "getdefaultpatcherheight", A_SYM, 0);
  addmess((method)kel_hidecursor, "hidecursor", 0);
  addmess((method)kel_showcursor, "showcursor", 0);
  addmess((method)kel_movecursor, "movecursor", A_DEFLONG, A_DEFLONG, 0);
  addmess((method)kel_movecursor, "pupdate", A_LONG, A_LONG, 0);
  addmess((method)kel_portenforce, "portenforce", A_LONG, 0);
  addmess((method)kel_launchbrowser, "launchbrowser", A_GIMME, 0);
  addmess((method)kel_launchbrowser, "launch_browser", A_GIMME, 0);
  addmess((method)kel_htmlref, "htmlref", A_GIMME, 0);
  addmess((method)kel_htmlref, "html_ref", A_GIMME, 0);
}

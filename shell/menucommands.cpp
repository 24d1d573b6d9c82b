// The File and Edit menu commands for the front window, the items' states its owner asks for,
// closing a window with the save question, saving through the owner's "saveto", and quit's
// walk over every window.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "files/files_internal.h"
#include "kel/kel.h"
#include "kel/kel_alert.h"
#include "kel/kel_filedialog.h"
#include "kel/kel_path.h"
#include "kel/kel_wind.h"
#include "kernel/kernel_internal.h"
#include "objects/midi/midi_internal.h"
#include "objects/midi/midisetup.h"
#include "patcher/patcher_internal.h"
#include "shell/shell_internal.h"
#include "shell/windows/text_window.h"
#include "shell/windows/wind_internal.h"
#include "toolbox/dialogs.h"
#include "toolbox/menus.h"
#include "toolbox/resources.h"

namespace {

// The owner's record of what the Edit items can do: word 0 a selection exists, word 1 Paste
// applies; the rest is the owner's own.
constexpr int kMenuStateWords = 38;

const t_windowservice *windows() { return patcher_windows(); }

t_object *owner_of(t_wind *w) {
  auto *o = w ? (t_object *)w->w_owner : nullptr;
  return o && object_isvalid(o) ? o : nullptr;
}

method owner_method(t_wind *w, const char *selector) {
  t_object *o = owner_of(w);
  return o ? zgetfn(o, gensym(selector)) : nullptr;
}

// Sends a message without arguments when the owner has it.
void tell(t_wind *w, const char *selector) {
  if (method m = owner_method(w, selector)) m(owner_of(w));
}

MenuHandle menu(int16_t id) { return GetMenuHandle(id); }

void item_enable(MenuHandle m, int16_t item, bool on) {
  if (!m) return;
  if (on)
    EnableItem(m, item);
  else
    DisableItem(m, item);
}

void item_text(MenuHandle m, int16_t item, const char *text) {
  if (!m) return;
  Str255 t;
  const size_t n = std::min<size_t>(std::strlen(text), 255);
  t[0] = uint8_t(n);
  std::memcpy(t + 1, text, n);
  SetMenuItemText(m, item, t);
}

// The owner's answer to "saveto": 0 saved.
int save_to(t_wind *w, const char *name, short path) {
  method m = owner_method(w, "saveto");
  if (!m) return 1;
  return ((void *(*)(void *, const char *, short))m)(owner_of(w), name, path) ? 1 : 0;
}

void open_document() {
  char name[KEL_MAX_FILENAME] = "";
  short path = 0;
  t_fourcc type = 0;
  if (open_dialog(name, &path, &type, nullptr, 0)) return;
  char absolute[KEL_MAX_PATH], native[KEL_MAX_PATH];
  if (path_topathname(path, name, absolute) ||
      path_nameconform(absolute, native, PATH_STYLE_NATIVE, PATH_TYPE_ABSOLUTE)) {
    error("%s: error opening file", name);
    return;
  }
  shell_opendocument(native);
}

}  // namespace

void filemenu_command(t_wind *w, int16_t item) {
  switch (item) {
    case kFileNew: ed_create(); break;
    case kFileOpen: open_document(); break;
    case kFileClose:
      if (w && (w->w_flags & 0x10)) shell_closewindow(w);
      break;
    case kFileSave:
      if (w) wind_save(w);
      break;
    case kFileSaveAs:
      if (w) wind_saveas(w);
      break;
    case kFileQuit: shell_quit(); break;
    case kFileMidiSetup: sysmidi_opensetup(); break;
    default: break;  // no text editor window in this runtime
  }
}

void editmenu_command(t_wind *w, int16_t item) {
  switch (item) {
    case kEditUndo: tell(w, "undo"); break;
    case kEditRedo: tell(w, "redo"); break;
    case kEditCut:
      scrap_droppicture();
      tell(w, "cut");
      break;
    case kEditCopy:
      scrap_droppicture();
      tell(w, "copy");
      break;
    case kEditPaste: tell(w, "paste"); break;
    case kEditClear: tell(w, "clr"); break;
    case kEditOverdrive: overdrive_toggle(); break;
    case kEditResume:
      sched_restart();
      item_enable(menu(kEditMenuID), kEditResume, false);
      break;
    default: break;
  }
}

void editmenu_update(t_wind *w) {
  int16_t state[kMenuStateWords] = {};
  state[9] = state[17] = state[29] = -1;
  char undo[256] = "", redo[256] = "";
  if (method m = owner_method(w, "chkmenu")) m(owner_of(w), state);
  if (method m = owner_method(w, "undoitem")) m(owner_of(w), undo);
  if (method m = owner_method(w, "redoitem")) m(owner_of(w), redo);
  undo[255] = redo[255] = 0;
  MenuHandle file = menu(kFileMenuID);
  item_enable(file, kFileOpen, true);
  item_enable(file, kFileClose, w && (w->w_flags & 0x10));
  // A document whose owner can write it can be saved from the menu.
  const bool saves = owner_method(w, "saveto") != nullptr;
  item_enable(file, kFileSave, saves);
  item_enable(file, kFileSaveAs, saves);
  item_enable(file, kFileMidiSetup, sysmidi_hasdrivers() != 0);
  editmenu_setstates(undo[0] ? 1 : 0, redo[0] ? 1 : 0, state[0], state[1]);
  MenuHandle edit = menu(kEditMenuID);
  item_text(edit, kEditUndo, undo[0] ? undo : "Undo");
  item_text(edit, kEditRedo, redo[0] ? redo : "Redo");
}

int shell_savewindow(t_wind *w) {
  if (!w) return 1;
  if (!w->w_hasfile || !w->w_path) return shell_savewindowas(w);
  if (save_to(w, w->w_title, w->w_path)) return 1;
  w->w_dirty = 0;
  return 0;
}

int shell_savewindowas(t_wind *w) {
  if (!w) return 1;
  char name[KEL_MAX_FILENAME];
  const char *title = w->w_title;
  while (*title == '[') ++title;
  std::snprintf(name, sizeof name, "%s", title);
  if (char *close = std::strrchr(name, ']'); close && !close[1]) *close = 0;
  short path = w->w_path, format = w->w_saveformat;
  if (saveas_dialog(name, &path, &format)) return 1;
  w->w_saveformat = format;
  if (!w->w_fixedtitle)
    if (const t_windowservice *s = windows()) s->filename(w, name, path, format);
  path_setdefault(path, 0);
  if (save_to(w, name, path)) return 1;
  w->w_dirty = 0;
  return 0;
}

int shell_closewindow(t_wind *w) {
  if (!w) return -1;
  const int r = wind_close(w);
  // The one-shot "no Cancel" lasts for one close, whichever way it went.
  shell_takenocancel();
  return r;
}

int shell_closeallwindows(void) {
  const t_windowservice *s = windows();
  if (s) {
    // Front to back, the console last: the documents are asked about first. Each window is
    // taken once, so an owner that keeps its window after "close" is not asked again. A
    // cancelled close leaves it and the windows after it open and the program running.
    std::vector<t_wind *> done;
    for (;;) {
      t_wind *next = nullptr;
      for (t_wind *k = s->front(); k; k = s->next(k)) {
        if (std::find(done.begin(), done.end(), k) != done.end()) continue;
        if (!next || (next->w_owner == (void *)console_object() && k->w_owner != (void *)console_object())) {
          next = k;
          if (next->w_owner != (void *)console_object()) break;
        }
      }
      if (!next) break;
      done.push_back(next);
      if (shell_closewindow(next)) return 0;
    }
  }
  return shell_closeallpatchers();
}

extern "C" void wind_setundo(const char *text, short enable) {
  MenuHandle edit = menu(kEditMenuID);
  if (!edit) return;
  item_text(edit, kEditUndo, text && *text ? text : "Undo");
  item_enable(edit, kEditUndo, enable != 0);
}

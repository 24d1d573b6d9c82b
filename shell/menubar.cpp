// The runtime's menu bar: the application, File, Edit and Window menus built at start-up, the
// items' states before a menu opens, the routing of a menu choice, the Windows menu (the shown
// windows, sorted by title), the keyboard mnemonics of the menus (Alt with the underlined letter)
// and overdrive with its check mark.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "kel/kel.h"
#include "kel/kel_wind.h"
#include "kernel/kernel_internal.h"
#include "objects/midi/midi_internal.h"
#include "patcher/patcher_internal.h"
#include "shell/monitor.h"
#include "shell/shell_internal.h"
#include "shell/windows/console_window.h"
#include "shell/windows/wind_internal.h"
#include "toolbox/events.h"
#include "toolbox/menus.h"
#include "toolbox/resources.h"

namespace {

constexpr size_t kMaxWindowEntries = 100;

struct Entry {
  std::string text;
  t_wind *wind;
};

struct MenuBar {
  MenuHandle made[4] = {};     // the four menus, made once
  std::vector<Entry> entries;  // the Windows menu's windows, in its order
  int16_t first_entry = 0;     // the item of the first window
};

MenuBar &menubar() {
  static MenuBar m;
  return m;
}

// A menu of the runtime while it is in the bar (a hidden or replaced bar has none).
MenuHandle bar_menu(int16_t id) { return GetMenuHandle(id); }

const t_windowservice *windows() { return patcher_windows(); }

t_wind *front_wind() {
  const t_windowservice *s = windows();
  return s ? s->front() : nullptr;
}

void item_enable(MenuHandle m, int16_t item, bool on) {
  if (!m) return;
  if (on)
    EnableItem(m, item);
  else
    DisableItem(m, item);
}

// A length-prefixed copy of a text, cut at 255 characters.
void to_pstr(const std::string &s, Str255 out) {
  const size_t n = std::min<size_t>(s.size(), 255);
  out[0] = uint8_t(n);
  std::memcpy(out + 1, s.data(), n);
}

// Appends items given as a C string (metacharacters honoured).
void append(MenuHandle m, const char *items) {
  Str255 t;
  to_pstr(items, t);
  MacAppendMenu(m, t);
}

bool standalone() { return (kel_settings.version & 0x4000) != 0; }

// Whether the object is the console: its window is the console item's, never an entry.
bool is_console(t_wind *w) { return w->w_owner && w->w_owner == (void *)console_object(); }

// Descending order of character codes, byte by byte; a text that begins a longer one follows it.
bool entry_before(const Entry &a, const Entry &b) {
  const auto *x = reinterpret_cast<const unsigned char *>(a.text.data());
  const auto *y = reinterpret_cast<const unsigned char *>(b.text.data());
  const size_t n = std::min(a.text.size(), b.text.size());
  for (size_t i = 0; i < n; ++i)
    if (x[i] != y[i]) return x[i] > y[i];
  return a.text.size() > b.text.size();
}

// The no-window states: what the runtime can do without a document in front.
void nowindow_states() {
  MenuHandle file = bar_menu(kFileMenuID);
  for (int16_t item : {kFileOpen, kFileClose, kFileSave, kFileSaveAs}) item_enable(file, item, true);
  item_enable(file, kFileMidiSetup, sysmidi_hasdrivers() != 0);
  editmenu_setstates(1, 1, 1, 1);
}

// With the console in front its lines can be copied, cut, cleared and saved, and it can close.
void console_menustates() {
  MenuHandle file = bar_menu(kFileMenuID), edit = bar_menu(kEditMenuID);
  for (int16_t item : {kFileClose, kFileSave, kFileSaveAs})
    if (file) EnableItem(file, item);
  for (int16_t item : {kEditCut, kEditCopy, kEditClear})
    if (edit) EnableItem(edit, item);
}

// The keyboard mnemonics: the titles' letters and each item's, by its role.
struct Mnemonic {
  int16_t menu, item;
  char key;
};
constexpr Mnemonic kMnemonics[] = {
    {kFileMenuID, 0, 'F'},           {kEditMenuID, 0, 'E'},          {kWindowsMenuID, 0, 'W'},
    {kAppMenuID, 0, 'H'},            {kFileMenuID, kFileNew, 'N'},   {kFileMenuID, kFileOpen, 'O'},
    {kFileMenuID, kFileClose, 'C'},  {kFileMenuID, kFileSave, 'S'},  {kFileMenuID, kFileSaveAs, 'a'},
    {kFileMenuID, kFileMidiSetup, 'M'}, {kFileMenuID, kFileQuit, 'x'}, {kEditMenuID, kEditUndo, 'U'},
    {kEditMenuID, kEditCut, 't'},    {kEditMenuID, kEditCopy, 'C'},  {kEditMenuID, kEditPaste, 'P'},
    {kEditMenuID, kEditClear, 'l'},  {kEditMenuID, kEditOverdrive, 'O'}, {kEditMenuID, kEditResume, 'R'},
    {kWindowsMenuID, 1, 'A'},        {kWindowsMenuID, 3, 'M'},
};

void set_itemtext(MenuHandle m, int16_t item, const std::string &text) {
  Str255 t;
  to_pstr(text, t);
  Str255 now;
  GetMenuItemText(m, item, now);
  if (std::memcmp(now, t, size_t(t[0]) + 1) != 0) SetMenuItemText(m, item, t);
}

// Before a menu opens: the texts the keyboard's menus read ("Exit", "About <name>") and every
// menu's mnemonics; those given before stay.
void menus_mnemonics() {
  if (MenuHandle file = bar_menu(kFileMenuID); file && CountMItems(file) >= kFileQuit) set_itemtext(file, kFileQuit, "Exit");
  if (MenuHandle app = bar_menu(kAppMenuID); app && CountMItems(app) >= kAppAbout)
    set_itemtext(app, kAppAbout, std::string("About ") + main_appname());
  for (const Mnemonic &k : kMnemonics)
    if (MenuHandle m = bar_menu(k.menu)) tb_menu_setmnemonic(m, k.item, int16_t(uint8_t(k.key)));
}

}  // namespace

void menus_install(void) {
  MenuBar &m = menubar();
  if (!m.made[0]) {
    // The File menu's resource is loaded first so that it is in memory as the others are read.
    GetResource(TB_FOURCC('M', 'E', 'N', 'U'), kFileMenuID);
    m.made[0] = MacGetMenu(kAppMenuID);
    m.made[1] = MacGetMenu(kFileMenuID);
    m.made[2] = MacGetMenu(kEditMenuID);
    m.made[3] = NewMenu(kWindowsMenuID, (const unsigned char *)"\x06Window");
    if (m.made[0]) AppendResMenu(m.made[0], TB_FOURCC('D', 'R', 'V', 'R'));
    if (!m.made[0] || !m.made[1] || !m.made[2]) error("menus: the application's menu resources are missing");
  }
  for (MenuHandle h : m.made)
    if (h && GetMenuHandle((*h)->menuID) != h) MacInsertMenu(h, 0);
  if (kel_settings.drawmenubar) DrawMenuBar();
  // The run loop's presses in the bar and command keys, and every window's close box, come here.
  shell_hooks.menuclick = menus_click;
  shell_hooks.commandkey = menus_commandkey;
  shell_hooks.mnemonickey = menus_mnemonickey;
  shell_hooks.menuupdate = menus_update;
  shell_hooks.closewindow = shell_closewindow;
  shell_hooks.save = shell_savewindow;
}

void main_buildmenus(void) {
  menus_install();
  kel_readoptions(short(standalone()));
  if (MenuHandle windows = bar_menu(kWindowsMenuID)) windowsmenu_build(windows);
  menus_mnemonics();
}

void menus_update(void) {
  // An installed menu bar object sets its own items.
  if (t_object *bar = menubar_installed()) {
    object_method(bar, gensym("fixwind"));
    return;
  }
  if (MenuHandle windows = bar_menu(kWindowsMenuID)) windowsmenu_build(windows);
  if (t_wind *w = front_wind())
    editmenu_update(w);
  else
    nowindow_states();
  if (console_window() && console_window() == FrontWindow()) console_menustates();
  if (MenuHandle edit = bar_menu(kEditMenuID)) CheckItem(edit, kEditOverdrive, kel_settings.overdrive != 0);
  menus_mnemonics();
}

int menus_mnemonickey(const EventRecord *ev) {
  if (!ev || !(ev->modifiers & optionKey) || (ev->modifiers & cmdKey)) return 0;
  const uint8_t c = uint8_t(ev->message & charCodeMask);
  if (!std::isalnum(c)) return 0;
  menus_update();
  const int32_t choice = tb_menu_mnemonicselect(c);
  if (choice < 0) return 0;  // no menu has that letter: the key goes on as any other
  if (choice) main_menuselect(choice, front_wind());
  HiliteMenu(0);
  return 1;
}

void menus_click(Point where) {
  const int32_t choice = MenuSelect(where);
  main_menuselect(choice, front_wind());
  HiliteMenu(0);
}

int menus_commandkey(const EventRecord *ev) {
  if (!ev) return 0;
  const char c = char(ev->message & charCodeMask);
  int32_t choice = MenuKey(int16_t(c));
  // Ctrl+H that no menu claims is the Help menu's first item, for a menu bar of the patch's own.
  if (!choice && (c == 'h' || c == 'H')) choice = int32_t(uint32_t(uint16_t(kHelpMenuID)) << 16);
  if (!choice) return 0;
  main_menuselect(choice, front_wind());
  HiliteMenu(0);
  return 1;
}

// The console window has no window object: with it in front, Copy, Cut, Clear and Save As act on
// its lines, Close hides it. Answers whether the console took the choice.
static bool console_menucommand(int16_t id, int16_t item) {
  WindowPtr cw = console_window();
  if (!cw || cw != FrontWindow()) return false;
  if (id == kEditMenuID && item == kEditCopy) {
    console_copy();
  } else if (id == kEditMenuID && item == kEditCut) {
    console_copy();
    console_clear();
  } else if (id == kEditMenuID && item == kEditClear) {
    console_clear();
  } else if (id == kFileMenuID && (item == kFileSave || item == kFileSaveAs)) {
    console_saveas();
  } else if (id == kFileMenuID && item == kFileClose) {
    HideWindow(cw);
  } else {
    return false;
  }
  return true;
}

int main_menuselect(int32_t choice, t_wind *w) {
  evnum_incr();
  if (!kel_settings.overdrive) sched_setlogicaltime(systimer_timertime());
  const int16_t id = int16_t(uint32_t(choice) >> 16), item = int16_t(choice & 0xFFFF);
  if (console_menucommand(id, item)) {
    HiliteMenu(0);
    return 1;
  }
  // An installed menu bar object takes every choice; it keeps the standard commands itself.
  if (t_object *bar = menubar_installed()) {
    using t_select = void *(*)(t_object *, t_wind *, t_atom_long, t_atom_long, int16_t *);
    int16_t chosen = 0;
    if (auto select = (t_select)zgetfn(bar, gensym("select"))) select(bar, w, id, item, &chosen);
    HiliteMenu(0);
    return chosen;
  }
  int handled = 1;
  switch (id) {
    case kFileMenuID: filemenu_command(w, item); break;
    case kEditMenuID: editmenu_command(w, item); break;
    case kWindowsMenuID: windowsmenu_select(item); break;
    case kAppMenuID:
      if (item == 0 || item == kAppAbout) {
        about_show();
      } else if (item == kAppHelp) {
        wind_help(w);
      } else {
        OpenDeskAcc(nullptr);
      }
      break;
    default:
      handled = 0;  // nothing chosen, or a menu of someone else's
      break;
  }
  HiliteMenu(0);
  return handled;
}

void windowsmenu_build(MenuHandle menu) {
  if (!menu) return;
  MenuBar &m = menubar();
  while (CountMItems(menu) > 0) DeleteMenuItem(menu, CountMItems(menu));
  m.entries.clear();
  append(menu, "All Windows Active");
  CheckItem(menu, 1, kel_settings.allwindowsactive != 0);
  int16_t next = 2;
  if (kel_settings.consoleinwindowsmenu) {
    append(menu, "(-");
    append(menu, standalone() ? "Status/M" : "Kel/M");
    next = 4;
  }
  if (const t_windowservice *s = windows()) {
    for (t_wind *w = s->front(); w && m.entries.size() < kMaxWindowEntries; w = s->next(w)) {
      if (is_console(w) || (w->w_flags & 0x4000) || !w->w_title[0]) continue;
      std::string text = w->w_title;
      // A window of anything but a patcher says what it shows.
      if (w->w_owner && !ispatcher((t_object *)w->w_owner))
        if (t_symbol *name = object_classname(w->w_owner)) text += std::string(" (") + name->s_name + ")";
      m.entries.push_back(Entry{text, w});
    }
  }
  std::stable_sort(m.entries.begin(), m.entries.end(), entry_before);
  if (!m.entries.empty()) {
    append(menu, "(-");
    ++next;
  }
  m.first_entry = next;
  for (const Entry &e : m.entries) {
    // A placeholder, then the literal text: a title's own ";" or "/" are no metacharacters.
    append(menu, "   ");
    Str255 t;
    to_pstr(e.text, t);
    SetMenuItemText(menu, CountMItems(menu), t);
  }
  // The front window is checked.
  if (t_wind *front = front_wind())
    for (size_t i = 0; i < m.entries.size(); ++i)
      if (m.entries[i].wind == front) CheckItem(menu, int16_t(m.first_entry + int(i)), true);
}

t_wind *windowsmenu_entry(int16_t item) {
  const MenuBar &m = menubar();
  const int i = item - m.first_entry;
  if (i < 0 || i >= int(m.entries.size())) return nullptr;
  return m.entries[size_t(i)].wind;
}

void windowsmenu_select(int16_t item) {
  if (item == 1) {
    kel_settings.allwindowsactive = kel_settings.allwindowsactive ? 0 : 1;
    return;
  }
  // With Alt held a window lying off the frame's client area comes back into it.
  const bool alt = (tb_modifiers() & optionKey) != 0;
  if (kel_settings.consoleinwindowsmenu && item == 3) {
    console_window_show();
    if (alt) window_bringintoview(console_window());
    return;
  }
  t_wind *w = windowsmenu_entry(item);
  const t_windowservice *s = windows();
  // The window may have closed since the menu was built: it must still be shown.
  bool shown = false;
  for (t_wind *k = s ? s->front() : nullptr; k; k = s->next(k)) shown |= k == w;
  if (!w || !shown) return;
  if (alt) wind_bringintoview(w);
  s->show(w);
}

void overdrive_toggle(void) {
  kel_setoverdrive(kel_settings.overdrive ? 0 : 1);
  if (MenuHandle edit = bar_menu(kEditMenuID)) CheckItem(edit, kEditOverdrive, kel_settings.overdrive != 0);
  // A scheduler held back when overdrive starts would never tick on the timer's thread.
  if (kel_settings.overdrive && lockout_get()) lockout_set(0);
}

void editmenu_setstates(int16_t undo, int16_t redo, int16_t selection, int16_t paste) {
  MenuHandle edit = bar_menu(kEditMenuID);
  if (!edit) return;
  if (undo >= 0) item_enable(edit, kEditUndo, undo != 0);
  if (redo >= 0) item_enable(edit, kEditRedo, redo != 0);
  SetItemCmd(edit, kEditRedo, 'Y');
  for (int16_t item : {kEditCut, kEditCopy, kEditClear}) item_enable(edit, item, selection != 0);
  item_enable(edit, kEditPaste, paste != 0);
  item_enable(edit, kEditResume, sched_isstopped() != 0);
}

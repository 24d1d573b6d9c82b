// The menubar object: a patch's own menu bar, described by the "#X" lines that follow its "#N
// menubar" line. Installed, it takes the menu choices: custom items report through one outlet
// per menu, and the File, Edit and Window commands keep working.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kel/kel.h"
#include "kel/kel_alert.h"
#include "kel/kel_ed.h"
#include "kel/kel_objectmaker.h"
#include "kel/kel_wind.h"
#include "kernel/kernel_internal.h"
#include "objects/midi/midisetup.h"
#include "shell/shell_internal.h"
#include "shell/windows/wind_internal.h"
#include "toolbox/memory.h"
#include "toolbox/menus.h"

namespace {

constexpr int kMaxItems = 255;  // positions 1..255 of a menu's table of item numbers
constexpr int kMaxText = 255;
enum { kFlagNoOverdrive = 1, kFlagNoResume = 2, kFlagNoMidiSetup = 4 };

struct Item {
  std::vector<t_atom> text;  // as given, so that saving writes it back unchanged
  // It wraps at 256, so a line giving 260 is kept as 4 and one giving 256 as 0. The document form
  // leaves out items whose number is 0.
  uint8_t number;            // kept modulo 256, as the documents store it
};

struct Menu {
  MenuHandle handle = nullptr;
  int16_t id = 0;
  t_outlet *out = nullptr;
  std::vector<Item> items;    // the custom items
  std::vector<t_atom> title;  // custom menus
  // One past the standard items that the menu already has; select subtracts it from the chosen
  // position to index items. This works only while the custom items sit in one unbroken run from
  // here.
  int16_t start = 0;          // position of the first custom item
};

struct State {
  std::vector<Menu> menus;
  std::vector<t_atom> about;
  // The bar to put back on uninstall. It is owned by this object from installing until uninstall
  // disposes of it or another menubar object takes it over.
  Handle savedbar = nullptr;
  // Positions in the File menu (0: absent) and after the custom File items.
  int16_t newpos = 0, openpos = 0, closepos = 0, savepos = 0, saveaspos = 0, afterfile = 0;
  int16_t midisetuppos = 0, kelmenuspos = 0, quitpos = 0;
  int16_t overdrivepos = 8, resumepos = 0;
};

struct t_menubar {
  t_object ob;
  // The vectors live behind a pointer because object_alloc hands out raw object memory and runs no
  // C++ constructors; menubar_new creates the State and menubar_free deletes it.
  State *st;
  int16_t installed;
  int16_t count;
  int32_t base;
  // 0 means no such item. -1 means the item exists but has no number of its own, so Open, Save and
  // Save As run the standard command. A positive value is sent from the File outlet in place of
  // the command.
  int32_t open, newitem, saveas;
  char close;
  int16_t flags;
  // "about" sets defining, which the file, edit, item and menutitle lines need. "end" sets built
  // and clears defining. Only a built bar can be installed, and the editor is filled only from a
  // built one.
  char built, defining;
  t_symbol *about;
  t_ed *editor;  // the description editor, or null
  char store;    // the edited description is applied when the editor closes
};

t_class *menubar_class = nullptr;
int32_t instances = 0;
t_menubar *installed_bar = nullptr;

// ---- Texts ----------------------------------------------------------------------------------------

std::string atoms_text(const std::vector<t_atom> &a) {
  std::string s;
  char one[64];
  for (const t_atom &x : a) {
    if (!s.empty()) s += ' ';
    if (x.a_type == A_SYM)
      s += x.a_w.w_sym->s_name;
    else if (x.a_type == A_LONG)
      std::snprintf(one, sizeof one, "%ld", long(x.a_w.w_long)), s += one;
    else if (x.a_type == A_FLOAT)
      std::snprintf(one, sizeof one, "%g", double(x.a_w.w_float)), s += one;
  }
  if (s.size() > kMaxText) s.resize(kMaxText);
  return s;
}

// Appends an item whose text is taken literally, but for a trailing "/c" that makes c its key.
void append_item(MenuHandle m, const std::string &given, bool enabled = true) {
  std::string text = given;
  char key = 0;
  if (text.size() >= 2 && text[text.size() - 2] == '/') {
    key = text.back();
    text.resize(text.size() - 2);
  }
  const unsigned char placeholder[] = {1, 'x'};
  AppendMenu(m, placeholder);
  const int16_t n = CountMItems(m);
  Str255 p;
  p[0] = uint8_t(std::min<size_t>(text.size(), 255));
  std::memcpy(p + 1, text.data(), p[0]);
  SetMenuItemText(m, n, p);
  if (key) SetItemCmd(m, n, uint8_t(key));
  if (!enabled) DisableItem(m, n);
}

void append_separator(MenuHandle m) {
  const unsigned char separator[] = {2, '(', '-'};
  AppendMenu(m, separator);
}

MenuHandle new_menu(int16_t id, const char *title) {
  Str255 p;
  p[0] = uint8_t(std::min<size_t>(std::strlen(title), 255));
  std::memcpy(p + 1, title, p[0]);
  return NewMenu(id, p);
}

int16_t count_items(MenuHandle m) { return m ? CountMItems(m) : 0; }

// ---- Building -------------------------------------------------------------------------------------

Menu &menu(t_menubar *x, int n) { return x->st->menus[size_t(n - 1)]; }

// Runs once, at the first "file" line or else at "end", so open, newitem, saveas and closeitem
// must come before the first "file" line to get an item. With New, Open and Close but no saveas,
// these take positions 1 to 3, the separator 4, and start is 5; with saveas too, start is 8.
void build_file(t_menubar *x) {
  Menu &f = menu(x, 2);
  if (f.handle) return;
  State *st = x->st;
  f.handle = new_menu(f.id, "File");
  bool any = false;
  if (x->newitem) append_item(f.handle, "New/N"), st->newpos = count_items(f.handle), any = true;
  if (x->open) append_item(f.handle, "Open/O"), st->openpos = count_items(f.handle), any = true;
  if (x->close) append_item(f.handle, "Close/W"), st->closepos = count_items(f.handle), any = true;
  if (any) append_separator(f.handle);
  if (x->saveas) {
    append_item(f.handle, "Save/S");
    st->savepos = count_items(f.handle);
    append_item(f.handle, "Save As...");
    st->saveaspos = count_items(f.handle);
    append_separator(f.handle);
  }
  f.start = int16_t(count_items(f.handle) + 1);
}

// The fixed order matters: select passes positions 1 to 7 straight to editmenu_command. The second
// separator is item 8, so custom items start at 9.
void build_edit(t_menubar *x) {
  Menu &e = menu(x, 3);
  if (e.handle) return;
  e.handle = new_menu(e.id, "Edit");
  for (const char *t : {"Undo/Z", "Redo"}) append_item(e.handle, t);
  append_separator(e.handle);
  for (const char *t : {"Cut/X", "Copy/C", "Paste/V", "Clear"}) append_item(e.handle, t);
  append_separator(e.handle);
  e.start = int16_t(count_items(e.handle) + 1);
}

bool midisetup_offered(const t_menubar *x) {
  return !(x->flags & kFlagNoMidiSetup) && !kel_settings.nomidisetup && sysmidi_hasdrivers();
}
bool standalone() { return (kel_settings.version & 0x4000) != 0; }

// Completes the bar at "end". The closing items go in after the custom ones, and their positions
// are recorded as they are appended, since they depend on the flags, the MIDI drivers and the
// number of custom items.
void finish(t_menubar *x) {
  State *st = x->st;
  if (!menu(x, 1).handle) {
    Menu &a = menu(x, 1);
    const char title[] = {20, 0};
    a.handle = new_menu(a.id, title);
    append_item(a.handle, "About This Kel-based Application", false);
  }
  build_file(x);
  Menu &f = menu(x, 2);
  st->afterfile = int16_t(count_items(f.handle) + 1);
  if (!f.items.empty()) append_separator(f.handle), st->afterfile++;
  if (midisetup_offered(x)) {
    append_item(f.handle, "Midi Setup");
    st->midisetuppos = count_items(f.handle);
    append_separator(f.handle);
  }
  if (!standalone()) {
    append_item(f.handle, "Kel Menus");
    st->kelmenuspos = count_items(f.handle);
  }
  append_item(f.handle, "Quit/Q");
  st->quitpos = count_items(f.handle);
  build_edit(x);
  Menu &e = menu(x, 3);
  // The separator is added only if custom items stand above it and Overdrive or Resume will
  // follow. With flags 0 and no custom items, Overdrive is item 9 and Resume 10; with two custom
  // items the separator is 11, Overdrive 12 and Resume 13.
  if (!e.items.empty() && (x->flags & 3) != 3) append_separator(e.handle);
  if (!(x->flags & kFlagNoOverdrive)) {
    append_item(e.handle, "Overdrive");
    st->overdrivepos = count_items(e.handle);
    CheckItem(e.handle, st->overdrivepos, kel_settings.overdrive != 0);
  }
  if (!(x->flags & kFlagNoResume)) {
    append_item(e.handle, "Resume", false);
    st->resumepos = count_items(e.handle);
  }
  Menu &w = menu(x, 4);
  if (!w.handle) {
    w.handle = new_menu(w.id, "Window");
    // Fills the menu until "fixwind" runs; windowsmenu_build deletes whatever items it finds
    // before adding its own.
    append_item(w.handle, "Under Construction");
  }
  x->built = 1;
  x->defining = 0;
}

// ---- Installing -----------------------------------------------------------------------------------

void uninstall(t_menubar *x) {
  if (!x->installed) return;
  ClearMenuBar();
  if (x->st->savedbar) {
    SetMenuBar(x->st->savedbar);
    DisposeHandle(x->st->savedbar);
    x->st->savedbar = nullptr;
  }
  DrawMenuBar();
  x->installed = 0;
  if (installed_bar == x) installed_bar = nullptr;
}

// If bar A is installed over the runtime's bar and B now installs, B takes A's saved bar instead
// of saving A's menus. Uninstalling B then brings back the runtime's bar, not A's.
void *menubar_doinstall(t_menubar *x) {
  if (!x->built || x->installed) return nullptr;
  if (installed_bar && installed_bar != x) {
    // The other bar gives its place up; the runtime's bar it saved is the one to restore.
    x->st->savedbar = installed_bar->st->savedbar;
    installed_bar->st->savedbar = nullptr;
    object_method(installed_bar, gensym("switch"));
  } else {
    x->st->savedbar = GetMenuBar();
  }
  ClearMenuBar();
  // Inserting before id 0 puts a menu at the end. The index counts from 0, so 3 is the Window
  // menu: it is held back and added last, giving the order 1, 2, 3, 5 and up, then 4.
  for (size_t n = 0; n < x->st->menus.size(); n++)
    if (n != 3 && x->st->menus[n].handle) MacInsertMenu(x->st->menus[n].handle, 0);
  MacInsertMenu(x->st->menus[3].handle, 0);
  DrawMenuBar();
  x->installed = 1;
  installed_bar = x;
  return nullptr;
}

void *menubar_douninstall(t_menubar *x) {
  uninstall(x);
  return nullptr;
}

// ---- Messages -------------------------------------------------------------------------------------

bool need_defining(t_menubar *x, t_symbol *s) {
  if (x->defining) return true;
  error("menubar: %s message can't occur now", s->s_name);
  return false;
}

bool bad_args(t_symbol *s) {
  error("menubar: %s: bad or missing arguments", s->s_name);
  return false;
}

// Opens the definition, so it has to precede the file, edit, menutitle and item lines. The
// selector is kept because "apple" comes here too, and saving writes back the word that was used.
void *menubar_about(t_menubar *x, t_symbol *s, short argc, t_atom *argv) {
  if (argc < 1) return bad_args(s), nullptr;
  x->defining = 1;
  x->about = s;
  x->st->about.assign(argv, argv + argc);
  Menu &a = menu(x, 1);
  if (a.handle) DisposeMenu(a.handle);
  const char title[] = {20, 0};
  a.handle = new_menu(a.id, title);
  append_item(a.handle, atoms_text(x->st->about));
  append_separator(a.handle);
  return nullptr;
}

// "open 5" makes the Open item send 5, while "open 0" is stored as -1 so that the item still
// appears and runs the standard command. With "saveas 7", Save sends 6 and Save As sends 7.
void *menubar_number(t_menubar *x, t_symbol *s, short argc, t_atom *argv) {
  if (argc < 1 || argv[0].a_type != A_LONG) return bad_args(s), nullptr;
  const int32_t v = argv[0].a_w.w_long <= 0 ? -1 : int32_t(argv[0].a_w.w_long);
  if (s == gensym("open")) x->open = v;
  else if (s == gensym("newitem")) x->newitem = v;
  else x->saveas = v;
  return nullptr;
}

void *menubar_closeitem(t_menubar *x) {
  x->close = 1;
  return nullptr;
}

// Adds a custom item to a menu: its text and its number modulo 256.
void add_item(Menu &m, t_atom_long number, short argc, t_atom *argv) {
  // The limit counts the standard items and separators as well as the custom ones.
  if (count_items(m.handle) >= kMaxItems) {
    error("menubar: too many items in a menu");
    return;
  }
  Item it;
  it.text.assign(argv, argv + argc);
  it.number = uint8_t(number);
  append_item(m.handle, atoms_text(it.text));
  m.items.push_back(std::move(it));
}

void *menubar_fileedit(t_menubar *x, t_symbol *s, short argc, t_atom *argv) {
  if (!need_defining(x, s)) return nullptr;
  if (argc < 2 || argv[0].a_type != A_LONG) return bad_args(s), nullptr;
  const bool file = s == gensym("file");
  if (file)
    build_file(x);
  else
    build_edit(x);
  add_item(menu(x, file ? 2 : 3), argv[0].a_w.w_long, short(argc - 1), argv + 1);
  return nullptr;
}

// The first argument is the menu's number and the rest its title. Numbers below 5 or above count
// are ignored without a message, and a second title for the same menu is refused. A custom menu
// has no standard items, so its items start at 1.
void *menubar_menutitle(t_menubar *x, t_symbol *s, short argc, t_atom *argv) {
  if (!need_defining(x, s)) return nullptr;
  if (argc < 2 || argv[0].a_type != A_LONG) return bad_args(s), nullptr;
  const t_atom_long n = argv[0].a_w.w_long;
  if (n < 5 || n > x->count) return nullptr;
  Menu &m = menu(x, int(n));
  if (m.handle) {
    error("already taken");
    return nullptr;
  }
  m.title.assign(argv + 1, argv + argc);
  m.handle = new_menu(m.id, atoms_text(m.title).c_str());
  m.start = 1;
  return nullptr;
}

// Takes the menu, the item's number and then the text, so at least three atoms. "append" skips the
// defining check and can therefore add to a titled menu after "end"; "item" cannot.
void *menubar_item(t_menubar *x, t_symbol *s, short argc, t_atom *argv) {
  const bool append = s == gensym("append");
  if (!append && !need_defining(x, s)) return nullptr;
  if (argc < 3 || argv[0].a_type != A_LONG || argv[1].a_type != A_LONG) return bad_args(s), nullptr;
  const t_atom_long n = argv[0].a_w.w_long;
  if (n < 5 || n > x->count) {
    error("menubar: %s: %d illegal as item number", s->s_name, int(n));
    return nullptr;
  }
  Menu &m = menu(x, int(n));
  if (!m.handle) {
    error("menubar: %s: menu %d not initialized", s->s_name, int(n));
    return nullptr;
  }
  add_item(m, argv[1].a_w.w_long, short(argc - 2), argv + 2);
  return nullptr;
}

void *menubar_end(t_menubar *x) {
  if (!x->built) finish(x);
  return nullptr;
}

// Both the menu and the item count from 1, and the item is a position in the whole menu, with
// standard items and separators included. For "markitem" the value is the mark's character code,
// for the other two it is on or off.
void *menubar_itemstate(t_menubar *x, t_symbol *s, t_atom_long n, t_atom_long item, t_atom_long value) {
  if (n < 1 || n > x->count || !menu(x, int(n)).handle) return nullptr;
  MenuHandle m = menu(x, int(n)).handle;
  if (item < 1 || item > count_items(m)) return nullptr;
  if (s == gensym("checkitem"))
    CheckItem(m, int16_t(item), value != 0);
  else if (s == gensym("markitem"))
    SetItemMark(m, int16_t(item), int16_t(value));
  else if (value)
    EnableItem(m, int16_t(item));
  else
    DisableItem(m, int16_t(item));
  return nullptr;
}

void *menubar_int(t_menubar *x, t_atom_long on) {
  // The deferred functions test the installed flag again, so two requests queued before the first
  // one runs still install or uninstall once.
  if (on && !x->installed) defer(x, (method)menubar_doinstall, nullptr, 0, nullptr);
  if (!on && x->installed) defer(x, (method)menubar_douninstall, nullptr, 0, nullptr);
  return nullptr;
}

void *menubar_stop(t_menubar *x) {
  uninstall(x);
  return nullptr;
}

// Sent by a bar that is taking this one's place. It only drops the installed state and leaves the
// menu bar alone, because the new bar has taken the saved one and clears and refills the menu bar
// itself.
void *menubar_switch(t_menubar *x) {
  x->installed = 0;
  if (installed_bar == x) installed_bar = nullptr;
  return nullptr;
}

// Sends from a menu's outlet with the lockout flag set around it.
void send(t_menubar *x, int n, t_atom_long v) {
  // The earlier flag is put back, not cleared, so a send made while the lockout is already on
  // leaves it on.
  const short saved = lockout_set(1);
  outlet_int(menu(x, n).out, v);
  lockout_set(saved);
}

// Called by main_menuselect for each choice the console window did not take. The answer is 1
// unless the id belongs to none of this bar's menus.
void *menubar_select(t_menubar *x, t_wind *w, t_atom_long id, t_atom_long item, int16_t *handled) {
  if (handled) *handled = 1;
  State *st = x->st;
  // Undoes the id formula of menubar_new. With base 2, menu 6 has the id 5902, so n is 900 and c
  // is (900 - 300) / 100 = 6. Requiring at least 800 keeps the four standard menus out of that
  // branch.
  const int n = int(id - x->base - 5000);
  if (id == menu(x, 1).id) {
    if (item == 1) send(x, 1, 1);
  } else if (id == menu(x, 2).id) {
    const Menu &f = menu(x, 2);
    // The second test matters because an absent item has position 0, and a choice with item 0
    // would otherwise match it.
    if (item == st->newpos && st->newpos) {
      if (x->newitem != -1) send(x, 2, x->newitem);
    } else if (item == st->openpos && st->openpos) {
      if (x->open != -1) send(x, 2, x->open);
      else filemenu_command(w, kFileOpen);
    } else if (item == st->closepos && st->closepos) {
      if (w && (w->w_flags & WIND_CLOSEBOX)) shell_closewindow(w);
    } else if (item == st->savepos && st->savepos) {
      if (x->saveas != -1) send(x, 2, x->saveas - 1);
      else if (w) wind_save(w);
    } else if (item == st->saveaspos && st->saveaspos) {
      if (x->saveas != -1) send(x, 2, x->saveas);
      else if (w) wind_saveas(w);
    } else if (item >= f.start && item < f.start + t_atom_long(f.items.size())) {
      // Custom File and Edit items report their stored number; the patch's own menus report the
      // position of the chosen item.
      send(x, 2, f.items[size_t(item - f.start)].number);
    } else if (item == st->midisetuppos && st->midisetuppos) {
      sysmidi_opensetup();
    } else if (item == st->kelmenuspos && st->kelmenuspos) {
      // Deferred so that the bar is not taken down while its own choice is still being handled.
      defer_low(x, (method)menubar_stop, nullptr, 0, nullptr);
    } else if (item == st->quitpos) {
      shell_quit();
    }
  } else if (id == menu(x, 3).id) {
    const Menu &e = menu(x, 3);
    if (item >= 1 && item <= 7) {
      editmenu_command(w, int16_t(item));
    } else if (item >= e.start && item < e.start + t_atom_long(e.items.size())) {
      send(x, 3, e.items[size_t(item - e.start)].number);
    } else if (item == st->overdrivepos && !(x->flags & kFlagNoOverdrive)) {
      overdrive_toggle();
      // overdrive_toggle marks the item in the menu found under kEditMenuID; this bar's Edit menu
      // has an id of its own, so its mark is set here.
      CheckItem(e.handle, st->overdrivepos, kel_settings.overdrive != 0);
    } else if (item == st->resumepos && st->resumepos) {
      sched_restart();
      DisableItem(e.handle, st->resumepos);
    }
  } else if (id == menu(x, 4).id) {
    windowsmenu_select(int16_t(item));
    send(x, 4, item);
  } else if (const int c = (n - 300) / 100; n >= 800 && (n - 300) % 100 == 0 && c >= 5 && c <= x->count) {
    send(x, c, item);
  } else if (handled) {
    *handled = 0;
  }
  return nullptr;
}

void *menubar_overdrive(t_menubar *x, t_atom_long on) {
  if (menu(x, 3).handle && !(x->flags & kFlagNoOverdrive)) CheckItem(menu(x, 3).handle, x->st->overdrivepos, on != 0);
  return nullptr;
}

void *menubar_resume(t_menubar *x, t_atom_long on) {
  if (MenuHandle e = menu(x, 3).handle; e && x->st->resumepos) {
    if (on)
      EnableItem(e, x->st->resumepos);
    else
      DisableItem(e, x->st->resumepos);
  }
  return nullptr;
}

// The Window menu from the window list, as the runtime's own Windows menu is built.
void *menubar_fixwind(t_menubar *x) {
  if (MenuHandle w = menu(x, 4).handle) windowsmenu_build(w);
  return nullptr;
}

void add_line(t_binbuf *b, std::vector<t_atom> &line) { binbuf_insert(b, nullptr, short(line.size()), line.data()); }

std::vector<t_atom> head(const char *s) {
  std::vector<t_atom> l(2);
  atom_setsym(&l[0], gensym("#X"));
  atom_setsym(&l[1], gensym(s));
  return l;
}

void push_long(std::vector<t_atom> &l, t_atom_long v) {
  l.emplace_back();
  atom_setlong(&l.back(), v);
}

// The document form, one message a line; without the "#N" line when it is for the editor.
void write_form(t_menubar *x, t_binbuf *b, bool foreditor) {
  if (!foreditor) {
    std::vector<t_atom> l(2);
    atom_setsym(&l[0], gensym("#N"));
    atom_setsym(&l[1], gensym("menubar"));
    push_long(l, x->count);
    push_long(l, x->flags);
    add_line(b, l);
  }
  if (x->built) {
    if (!x->st->about.empty()) {
      std::vector<t_atom> l = head(x->about->s_name);
      l.insert(l.end(), x->st->about.begin(), x->st->about.end());
      add_line(b, l);
    }
    const struct {
      const char *name;
      int32_t v;
    } numbers[] = {{"open", x->open}, {"newitem", x->newitem}, {"saveas", x->saveas}};
    for (const auto &n : numbers)
      if (n.v) {
        std::vector<t_atom> l = head(n.name);
        // Turns the stored -1 back into the 0 that menubar_number reads as -1.
        push_long(l, n.v == -1 ? 0 : n.v);
        add_line(b, l);
      }
    if (x->close) {
      std::vector<t_atom> l = head("closeitem");
      add_line(b, l);
    }
    for (int m : {2, 3})
      for (const Item &it : menu(x, m).items) {
        if (!it.number) continue;
        std::vector<t_atom> l = head(m == 2 ? "file" : "edit");
        push_long(l, it.number);
        l.insert(l.end(), it.text.begin(), it.text.end());
        add_line(b, l);
      }
    for (int m = 5; m <= x->count; m++) {
      const Menu &c = menu(x, m);
      if (!c.handle || c.title.empty()) continue;
      std::vector<t_atom> l = head("menutitle");
      push_long(l, m);
      l.insert(l.end(), c.title.begin(), c.title.end());
      add_line(b, l);
      for (const Item &it : c.items) {
        if (!it.number) continue;
        std::vector<t_atom> i = head("item");
        push_long(i, m);
        push_long(i, it.number);
        i.insert(i.end(), it.text.begin(), it.text.end());
        add_line(b, i);
      }
    }
  }
  std::vector<t_atom> l = head("end");
  add_line(b, l);
}

void *menubar_save(t_menubar *x, t_binbuf *b) {
  write_form(x, b, false);
  return nullptr;
}

// ---- The description editor ----------------------------------------------------------------------

void *menubar_dblclick(t_menubar *x) {
  // A second double-click brings the open editor forward instead of making another; the validity
  // test covers a pointer whose editor has since gone.
  if (x->editor && object_isvalid(x->editor)) {
    ed_vis(x->editor);
    return nullptr;
  }
  x->editor = ed_new(x);
  if (!x->editor) return nullptr;
  wind_settitle(ed_wind(x->editor), "menubar", 0);
  if (!x->built) return nullptr;
  t_binbuf *b = binbuf_new();
  if (!b) return nullptr;
  write_form(x, b, true);
  Handle h = NewHandle(0);
  t_atom_long size = 0;
  if (h && !binbuf_totext(b, h, &size)) ed_settext(x->editor, h, size);
  if (h) DisposeHandle(h);
  freeobject((t_object *)b);
  return nullptr;
}

void *menubar_okclose(t_menubar *x, const char *, int16_t *answer) {
  const short asked = advise("Store changes to menubar before closing?");
  // Only answer 1 asks for storing. The text itself arrives later in menubar_edclose, which reads
  // this flag.
  x->store = asked == 1;
  if (answer) *answer = asked == 3 ? 4 : 3;
  return nullptr;
}

// Every menu and setting back to a new object's, the outlets and menu ids kept.
void reset(t_menubar *x) {
  uninstall(x);
  State *st = x->st;
  for (Menu &m : st->menus) {
    if (m.handle) DisposeMenu(m.handle);
    m.handle = nullptr;
    m.items.clear();
    m.title.clear();
    m.start = 0;
  }
  st->about.clear();
  st->newpos = st->openpos = st->closepos = st->savepos = st->saveaspos = st->afterfile = 0;
  st->midisetuppos = st->kelmenuspos = st->quitpos = st->resumepos = 0;
  st->overdrivepos = 8;
  x->open = x->newitem = x->saveas = 0;
  x->close = 0;
  x->built = x->defining = 0;
  x->about = gensym("about");
}

// The editor closed: its text, when it is to be stored, describes the menus anew.
void *menubar_edclose(t_menubar *x, char **h, void *length) {
  x->editor = nullptr;
  if (!x->store || !h) return nullptr;
  x->store = 0;
  t_binbuf *b = binbuf_new();
  if (!b) return nullptr;
  char *text = *h;
  // A result of 0 is success, and reset comes after it, so text that cannot be parsed leaves the
  // present menus as they were.
  if (!binbuf_text(b, &text, t_atom_long(intptr_t(length)))) {
    reset(x);
    t_symbol *lines = gensym("#X");
    // Lines starting with "#X" go to the object bound to that symbol. This object is bound while
    // the text is evaluated, and then the earlier binding returns, which may belong to another
    // object.
    t_object *before = lines->s_thing;
    lines->s_thing = &x->ob;
    binbuf_eval(b, 0, nullptr, nullptr);
    lines->s_thing = before;
  }
  freeobject((t_object *)b);
  return nullptr;
}

void *menubar_assist(t_menubar *x, void *, t_atom_long io, t_atom_long index, char *s) {
  if (io != 2 || !s) return nullptr;
  // The index counts from 0 and menus from 1. A fifth menu titled Tools answers "Tools Menu", the
  // fourth "Menu 4". The caller's buffer must hold 256 bytes.
  const int n = int(index) + 1;
  if (n >= 5 && n <= x->count && !menu(x, n).title.empty())
    std::snprintf(s, 256, "%s Menu", atoms_text(menu(x, n).title).c_str());
  else
    std::snprintf(s, 256, "Menu %ld", long(n));
  return nullptr;
}

void *menubar_free(t_menubar *x) {
  if (t_ed *e = x->editor) {
    // Closed without storing: the object is going.
    x->editor = nullptr;
    // With the flag cleared, menubar_edclose returns before it touches the menus, should freeing
    // the editor call it.
    x->store = 0;
    if (object_isvalid(e)) freeobject((t_object *)e);
  }
  uninstall(x);
  if (x->st) {
    for (Menu &m : x->st->menus)
      if (m.handle) DisposeMenu(m.handle);
    delete x->st;
  }
  x->st = nullptr;
  t_symbol *lines = gensym("#X");
  // Unbound only if still bound to this object; a menubar made later may have taken the symbol.
  if (lines->s_thing == &x->ob) lines->s_thing = nullptr;
  return nullptr;
}

void *menubar_new(t_symbol *, long argc, t_atom *argv) {
  if (!menubar_class) return nullptr;
  auto *x = (t_menubar *)object_alloc(menubar_class);
  if (!x) return nullptr;
  const t_atom_long count = argc > 0 && argv[0].a_type == A_LONG ? argv[0].a_w.w_long : 4;
  // Without a count there are four menus. A count of 2 is raised to 4, which the standard menus
  // need, and 30 is lowered to 20.
  x->count = int16_t(std::clamp<t_atom_long>(count, 4, 20));
  x->flags = int16_t(argc > 1 && argv[1].a_type == A_LONG ? argv[1].a_w.w_long : 0);
  x->base = instances++;
  x->about = gensym("about");
  x->editor = nullptr;
  x->store = 0;
  x->st = new State;
  // The vector keeps this size for the object's life, so the references that menu() returns stay
  // valid.
  x->st->menus.resize(size_t(x->count));
  for (int n = 1; n <= x->count; n++) {
    Menu &m = menu(x, n);
    // With base 0 the standard menus get 5000, 5100, 5200 and 5300, and the patch's own start at
    // 5800. Base grows by one with each object, so the second object's File menu is 5101.
    m.id = int16_t(n <= 4 ? x->base + 5000 + (n - 1) * 100 : n * 100 + x->base + 5300);
  }
  // Outlets are made right to left: menu 1's is the leftmost.
  for (int n = x->count; n >= 1; n--) menu(x, n).out = (t_outlet *)outlet_new(x, nullptr);
  // From here the document's "#X" lines reach this object, until another one binds the symbol.
  gensym("#X")->s_thing = &x->ob;
  return x;
}

}  // namespace

// A second call returns at once. The class pointer is set only after the methods are in place, and
// menubar_new makes nothing while it is null. Several messages share one function, which tells
// them apart by the selector it receives.
void menubar_objectinit(void) {
  if (menubar_class) return;
  t_class *c = class_new("menubar", (method)menubar_new, (method)menubar_free, sizeof(t_menubar), nullptr, A_GIMME, 0);
  if (!c) return;
  class_addmethod(c, (method)menubar_about, "about", A_GIMME, 0);
  class_addmethod(c, (method)menubar_about, "apple", A_GIMME, 0);
  class_addmethod(c, (method)menubar_number, "open", A_GIMME, 0);
  class_addmethod(c, (method)menubar_number, "newitem", A_GIMME, 0);
  class_addmethod(c, (method)menubar_number, "saveas", A_GIMME, 0);
  class_addmethod(c, (method)menubar_closeitem, "closeitem", 0);
  class_addmethod(c, (method)menubar_fileedit, "file", A_GIMME, 0);
  class_addmethod(c, (method)menubar_fileedit, "edit", A_GIMME, 0);
  class_addmethod(c, (method)menubar_menutitle, "menutitle", A_GIMME, 0);
  class_addmethod(c, (method)menubar_item, "item", A_GIMME, 0);
  class_addmethod(c, (method)menubar_item, "append", A_GIMME, 0);
  class_addmethod(c, (method)menubar_end, "end", 0);
  class_addmethod(c, (method)menubar_itemstate, "checkitem", A_LONG, A_LONG, A_LONG, 0);
  class_addmethod(c, (method)menubar_itemstate, "markitem", A_LONG, A_LONG, A_LONG, 0);
  class_addmethod(c, (method)menubar_itemstate, "enableitem", A_LONG, A_LONG, A_LONG, 0);
  class_addmethod(c, (method)menubar_int, "int", A_LONG, 0);
  class_addmethod(c, (method)menubar_stop, "stop", 0);
  class_addmethod(c, (method)menubar_switch, "switch", 0);
  class_addmethod(c, (method)menubar_select, "select", A_CANT, 0);
  class_addmethod(c, (method)menubar_overdrive, "overdrive", A_LONG, 0);
  class_addmethod(c, (method)menubar_resume, "resume", A_LONG, 0);
  class_addmethod(c, (method)menubar_fixwind, "fixwind", 0);
  class_addmethod(c, (method)menubar_save, "save", A_CANT, 0);
  class_addmethod(c, (method)menubar_assist, "assist", A_CANT, 0);
  class_addmethod(c, (method)menubar_dblclick, "dblclick", A_CANT, 0);
  class_addmethod(c, (method)menubar_okclose, "okclose", A_CANT, 0);
  class_addmethod(c, (method)menubar_edclose, "edclose", A_CANT, 0);
  class_register(gensym("nobox"), c);
  menubar_class = c;
  object_maker_addcreator(gensym("menubar"), (method)menubar_new, A_GIMME, 0);
}

// Null while the runtime's own bar is in place. main_menuselect and menus_update use the result to
// pass choices and updates to the object instead of handling them.
t_object *menubar_installed(void) { return installed_bar ? &installed_bar->ob : nullptr; }

// The file chooser on the desktop: a folder pop-up that goes up the folders, the folder's
// subfolders and the files its type filter admits in a scrolling list, a name field for
// saving, a type pop-up and the buttons; answered with the keys (arrows, the first letters of
// a name, Return, Escape) or the mouse (a double click opens).
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files_internal.h"
#include "toolbox/controls.h"
#include "toolbox/dialogs.h"
#include "toolbox/fonts.h"
#include "toolbox/menus.h"
#include "toolbox/textedit.h"
#include "ui_internal.h"

namespace tbx {
namespace {

// Layout of the dialog's content, local coordinates.
constexpr int kWidth = 440;
// The list's height follows from these two: 12 rows of 16 pixels put its bottom at 40 + 192 = 232
// and the status baseline at 248. Paging, scrolling and hit testing use them as well.
constexpr int kRows = 12, kRowHeight = 16;
constexpr Rect kFolderPopup{10, 20, 30, 420};
constexpr Rect kList{40, 20, int16_t(40 + kRows * kRowHeight), 404};
constexpr Rect kListBar{40, 404, int16_t(40 + kRows * kRowHeight), 420};
constexpr int kStatusBase = 40 + kRows * kRowHeight + 16;
constexpr int kTypeAheadTicks = 60;  // letters typed within a second make one prefix
// popup compares this with the high word of the menu's answer to tell a choice from none.
constexpr int16_t kPopupMenuID = 31990;

// One line of the type pop-up. A file is listed when one of the patterns admits it, so a filter
// without patterns lists no files; folders are not filtered.
struct Filter {
  std::string description;
  std::vector<std::string> patterns;
};

// Paths and sorting use the disk name; drawing, type-ahead and the name field use the converted
// one, so neither may stand in for the other.
struct Entry {
  std::string native;  // the name on disk
  std::string shown;   // in the system's text
  bool folder;
};

// The dialog's whole state. It lives on the stack of file_chooser_on_screen and its address is the
// scroll bar's reference, so it must not be copied or moved while the dialog is up.
struct Chooser {
  int16_t kind = kDialogOpenFile;
  std::vector<Filter> filters;
  size_t filter = 0;
  std::string defext;
  std::string folder;  // native, absolute
  std::vector<Entry> entries;
  // Both index entries: selected is -1 for none, and top is the first row shown, kept between 0
  // and the entry count less kRows.
  int selected = -1, top = 0;
  std::string status;
  std::string typed;
  uint32_t typed_at = 0, clicked_at = 0;
  // The entry last clicked, for telling a double click; -1 keeps the next click from counting as a
  // second one.
  int clicked_row = -1;
  bool list_focus = true;  // Return opens the selected folder rather than saving the name
  WindowPtr w = nullptr;
  ControlHandle bar = nullptr;
  TEHandle field = nullptr;
  int height = 0;
  Rect name_field{}, type_popup{}, ok_button{}, cancel_button{};
  std::string answer;
  int16_t result = -1;  // -1 while the dialog is up
};

// Folds ASCII letters alone, whatever the locale; bytes of accented or multibyte characters are
// compared as they are.
int lower(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

bool ends_with_nocase(const std::string &s, const std::string &end) {
  if (end.size() > s.size()) return false;
  for (size_t i = 0; i < end.size(); i++)
    if (lower((unsigned char)s[s.size() - end.size() + i]) != lower((unsigned char)end[i])) return false;
  return true;
}

bool starts_with_nocase(const std::string &s, const std::string &start) {
  if (start.size() > s.size()) return false;
  for (size_t i = 0; i < start.size(); i++)
    if (lower((unsigned char)s[i]) != lower((unsigned char)start[i])) return false;
  return true;
}

// A leading star admits a suffix in either case: "*.TXT" admits "notes.txt". Without one the
// lengths must agree, which turns the suffix test into a comparison of the whole name. A star
// elsewhere in the pattern is an ordinary character.
bool admits(const Filter &f, const std::string &name) {
  for (const std::string &p : f.patterns) {
    if (p == "*" || p == "*.*") return true;
    if (p.size() > 1 && p[0] == '*' && ends_with_nocase(name, p.substr(1))) return true;
    if (p.size() == name.size() && ends_with_nocase(name, p)) return true;
  }
  return false;
}

// The list is pairs of null-terminated strings, a description and its patterns, ended by an empty
// description. "Text\0*.txt;*.log\0\0" gives one filter with two patterns.
std::vector<Filter> parse_filters(const char *list) {
  std::vector<Filter> out;
  for (const char *p = list; p && *p;) {
    Filter f;
    f.description = p;
    p += std::strlen(p) + 1;
    const std::string patterns = p;
    p += patterns.size() + 1;
    for (size_t at = 0; at <= patterns.size();) {
      size_t end = patterns.find(';', at);
      if (end == std::string::npos) end = patterns.size();
      // Empty pieces, as in "*.c;;*.h", are dropped.
      if (end > at) f.patterns.push_back(patterns.substr(at, end - at));
      at = end + 1;
    }
    out.push_back(f);
    if (!*p) break;
  }
  // A null or empty list still yields one filter, so indexing filters with the current choice is
  // valid for every kind of dialog.
  if (out.empty()) out.push_back(Filter{"All Files (*.*)", {"*.*"}});
  return out;
}

// Folders come first, then names without regard to case, a shorter name before a longer one it
// begins. Names that differ in case alone fall back to their bytes ("Read" before "read"), so
// different names never tie and the order is the same at each reading.
bool before(const Entry &a, const Entry &b) {
  if (a.folder != b.folder) return a.folder;
  const size_t n = std::min(a.native.size(), b.native.size());
  for (size_t i = 0; i < n; i++) {
    const int x = lower((unsigned char)a.native[i]), y = lower((unsigned char)b.native[i]);
    if (x != y) return x < y;
  }
  return a.native.size() != b.native.size() ? a.native.size() < b.native.size() : a.native < b.native;
}

// Reads a folder's subfolders and the files the filter admits (hidden entries left out);
// errno's error code when it cannot be read.
OSErr read_folder(const Chooser &c, const std::string &folder, std::vector<Entry> *out) {
  DIR *d = opendir(folder.c_str());
  if (!d) return tb_oserr_from_errno(errno);
  // Cleared after the folder has opened, so a failure leaves the caller's list untouched.
  out->clear();
  while (struct dirent *e = readdir(d)) {
    // The test also drops "." and "..": going up is left to the folder pop-up and Command-up.
    if (e->d_name[0] == '.') continue;
    struct stat st;
    if (stat(fm_join(folder, e->d_name).c_str(), &st) != 0) continue;  // a broken link
    // stat follows links, so a link to a folder is listed, and can be entered, as a folder.
    const bool is_folder = S_ISDIR(st.st_mode);
    if (!is_folder && (c.kind == kDialogChooseFolder || !admits(c.filters[c.filter], e->d_name))) continue;
    out->push_back(Entry{e->d_name, fm_system_text(e->d_name), is_folder});
  }
  closedir(d);
  std::sort(out->begin(), out->end(), before);
  return noErr;
}

// "/a/b" gives "/a", while "/a" and "/" both give "/". Repeated calls therefore end at the root,
// which the loop in folder_popup relies on.
std::string parent_of(const std::string &folder) {
  const size_t slash = folder.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

std::string shown_name(const std::string &folder) {
  return folder == "/" ? "/" : fm_system_text(fm_last_component(folder));
}

// The text stays under the list until another message replaces it or a folder is entered
// successfully.
void set_status(Chooser &c, const std::string &text) { c.status = text; }

// Lists another folder. One that cannot be read is reported, and the list stays as it was.
bool enter(Chooser &c, const std::string &folder) {
  char real[PATH_MAX];
  // Resolving links and ".." gives the absolute path that parent_of can climb. When it fails, the
  // path goes on as given and read_folder reports the error.
  const std::string target = realpath(folder.c_str(), real) ? std::string(real) : folder;
  std::vector<Entry> entries;
  if (OSErr err = read_folder(c, target, &entries)) {
    char line[600];
    std::snprintf(line, sizeof line, "%s: error %d reading folder", fm_system_text(target).c_str(), int(err));
    dialog_console(true, "%s", line);
    set_status(c, line);
    return false;
  }
  c.folder = target;
  c.entries = std::move(entries);
  // Saving starts with no row selected, so Return saves the name in the field; the other kinds
  // select the first entry.
  c.selected = c.entries.empty() || c.kind == kDialogSaveFile ? -1 : 0;
  c.top = 0;
  c.typed.clear();
  // Otherwise a click in the new folder could pair with one on the same row of the old folder and
  // open something.
  c.clicked_row = -1;
  set_status(c, "");
  return true;
}

// Reads the same folder again after the type changes. The old indexes mean nothing in the new
// list, so selection and scrolling start over; if the reading fails, the old entries remain.
void relist(Chooser &c) {
  std::vector<Entry> entries;
  if (read_folder(c, c.folder, &entries) == noErr) c.entries = std::move(entries);
  c.selected = c.entries.empty() || c.kind == kDialogSaveFile ? -1 : 0;
  c.top = 0;
}

// Scrolls no further than needed: with top 0 and entry 15 selected, top becomes 15 - 12 + 1 = 4,
// and rows 4 to 15 show. The clamp then keeps a short list at 0 and leaves no blank rows after a
// long one.
void keep_selection_shown(Chooser &c) {
  if (c.selected >= 0) {
    if (c.selected < c.top) c.top = c.selected;
    if (c.selected >= c.top + kRows) c.top = c.selected - kRows + 1;
  }
  const int max = std::max(0, int(c.entries.size()) - kRows);
  c.top = std::clamp(c.top, 0, max);
}

std::string field_text(const Chooser &c) {
  if (!c.field) return "";
  CharsHandle h = TEGetText(c.field);
  // The length is taken from the edit record, since the text handle holds characters without a
  // terminator.
  return h && *h ? std::string(*h, size_t((*c.field)->teLength)) : "";
}

void set_field(Chooser &c, const std::string &text) {
  if (!c.field) return;
  TESetText(text.data(), int32_t(text.size()), c.field);
  // With the whole text selected, the first key typed replaces it.
  TESetSelect(0, int32_t(text.size()), c.field);
}

void draw_popup(const Rect &r, const std::string &text) {
  EraseRect(&r);
  FrameRect(&r);
  MoveTo(int16_t(r.left + 6), int16_t(r.bottom - 6));
  DrawText(text.data(), 0, int16_t(std::min<size_t>(text.size(), 255)));
  // A small triangle pointing down marks the pop-up.
  const int x = r.right - 14, y = r.top + (r.bottom - r.top) / 2 - 2;
  // Each line is shortened by one pixel at both ends, from x to x + 7 down to x + 3 to x + 4.
  for (int i = 0; i < 4; i++) {
    MoveTo(int16_t(x + i), int16_t(y + i));
    LineTo(int16_t(x + 7 - i), int16_t(y + i));
  }
}

// Repaints the whole content from the state, so the handlers change fields and leave the drawing
// to the main loop. list_scrolled calls it itself, because the main loop stands still while the
// scroll bar is tracked.
void draw(Chooser &c) {
  MacSetPort(c.w);
  EraseRect(&c.w->portRect);
  draw_popup(kFolderPopup, shown_name(c.folder));
  FrameRect(&kList);
  Rect inside = kList;
  MacInsetRect(&inside, 1, 1);
  for (int row = 0; row < kRows && c.top + row < int(c.entries.size()); row++) {
    const Entry &e = c.entries[size_t(c.top + row)];
    const int y = kList.top + row * kRowHeight;
    Rect line{int16_t(y + 1), inside.left, int16_t(y + kRowHeight), inside.right};
    if (e.folder) {  // a folder's mark: a small tabbed outline
      Rect icon{int16_t(y + 5), int16_t(kList.left + 5), int16_t(y + 13), int16_t(kList.left + 17)};
      FrameRect(&icon);
      MoveTo(int16_t(icon.left), int16_t(icon.top - 1));
      LineTo(int16_t(icon.left + 5), int16_t(icon.top - 1));
    }
    MoveTo(int16_t(kList.left + 22), int16_t(y + 12));
    DrawText(e.shown.data(), 0, int16_t(std::min<size_t>(e.shown.size(), 255)));
    // Inverted after the name and icon are drawn, so they show reversed; inverted earlier, they
    // would be drawn over the highlight.
    if (c.top + row == c.selected) InvertRect(&line);
  }
  // The maximum is set before the value, since a control holds its value within its range. Twelve
  // entries or fewer give a maximum of 0.
  SetControlMaximum(c.bar, int16_t(std::max(0, int(c.entries.size()) - kRows)));
  SetControlValue(c.bar, int16_t(c.top));
  DrawControls(c.w);
  if (!c.status.empty()) {
    MoveTo(20, kStatusBase);
    DrawText(c.status.data(), 0, int16_t(std::min<size_t>(c.status.size(), 255)));
  }
  if (c.field) {
    static const char label[] = "Name:";
    MoveTo(20, int16_t(c.name_field.bottom - 5));
    DrawText(label, 0, 5);
    Rect frame = c.name_field;
    MacInsetRect(&frame, -2, -2);
    FrameRect(&frame);
    TEUpdate(&c.name_field, c.field);
  }
  if (c.kind != kDialogChooseFolder) {
    static const char label[] = "Type:";
    MoveTo(20, int16_t(c.type_popup.bottom - 6));
    DrawText(label, 0, 5);
    draw_popup(c.type_popup, c.filters[c.filter].description);
  }
  dialog_draw_button(c.cancel_button, "Cancel", false);
  dialog_draw_button(c.ok_button, c.kind == kDialogSaveFile ? "Save" : c.kind == kDialogOpenFile ? "Open" : "Choose", true);
}

void choose(Chooser &c, const std::string &native_path) {
  c.answer = fm_system_text(native_path);
  // Setting the result ends the loop in file_chooser_on_screen.
  c.result = 1;
}

// A save of the name in the field: the default extension added when it has none; a folder of
// that name is entered; an existing file is replaced only when the user says so.
void save(Chooser &c) {
  std::string name = field_text(c);
  if (name.empty()) return;
  if (name.find('/') != std::string::npos || name == "." || name == "..") {
    set_status(c, "A file name cannot contain \"/\".");
    return;
  }
  struct stat st;
  // The name is tried as a folder before the extension is added, so typing "Letters" enters a
  // folder of that name instead of saving "Letters.txt" beside it.
  const std::string typed = fm_join(c.folder, fm_native_text(name.c_str()));
  if (stat(typed.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    if (enter(c, typed)) set_field(c, "");
    return;
  }
  // With "txt" as the default, "report" becomes "report.txt", but "v1.2" is kept because it
  // already has a dot.
  if (!c.defext.empty() && name.find('.') == std::string::npos) name += "." + c.defext;
  const std::string native = fm_join(c.folder, fm_native_text(name.c_str()));
  if (stat(native.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      if (enter(c, native)) set_field(c, "");
      return;
    }
    const std::string question = "\"" + name + "\" already exists. Do you want to replace it?";
    // Any other answer returns with no result set, so the dialog stays up and the name can be
    // changed.
    if (tb_question(question.c_str(), false) != kQuestionYes) return;
  }
  choose(c, native);
}

// Return, the default button or a double click on the selection: a folder is entered, a file
// chosen (for saving, its name is the one saved).
void open_selection(Chooser &c) {
  const bool have = c.selected >= 0 && c.selected < int(c.entries.size());
  // When saving, a folder is entered only if it is selected and the list was used last; after
  // typing or clicking in the name field, the same key saves.
  if (c.kind == kDialogSaveFile && (!have || !c.list_focus || !c.entries[size_t(c.selected)].folder)) {
    save(c);
    return;
  }
  if (c.kind == kDialogChooseFolder && !(c.list_focus && have && c.entries[size_t(c.selected)].folder)) {
    choose(c, have && c.entries[size_t(c.selected)].folder ? fm_join(c.folder, c.entries[size_t(c.selected)].native) : c.folder);
    return;
  }
  if (!have) return;
  const Entry &e = c.entries[size_t(c.selected)];
  // The path is built first because enter replaces the entries, after which the reference to this
  // one no longer holds.
  const std::string path = fm_join(c.folder, e.native);
  if (e.folder)
    enter(c, path);
  else
    choose(c, path);
}

void select(Chooser &c, int index) {
  if (c.entries.empty()) return;
  // Clamping lets the arrow keys pass index - 1 or + 1 freely; at either end the selection stays
  // put.
  c.selected = std::clamp(index, 0, int(c.entries.size()) - 1);
  c.list_focus = true;
  keep_selection_shown(c);
  const Entry &e = c.entries[size_t(c.selected)];
  // Picking a file offers its name for replacement, while picking a folder keeps the name already
  // typed.
  if (c.kind == kDialogSaveFile && !e.folder) set_field(c, e.shown);
}

void type_ahead(Chooser &c, char ch, uint32_t when) {
  // The unsigned difference stays right when the tick count wraps. An "s" at tick 100 and an "e"
  // at 150 search for "se"; with the "e" at 170 the gap is 70, so the search is for "e" alone.
  if (when - c.typed_at > uint32_t(kTypeAheadTicks)) c.typed.clear();
  c.typed_at = when;
  c.typed += ch;
  for (size_t i = 0; i < c.entries.size(); i++) {
    if (starts_with_nocase(c.entries[i].shown, c.typed)) {
      select(c, int(i));
      return;
    }
  }
}

// The order of the tests matters: Command-up must come before the plain arrows, and the arrows and
// Command keys before the name field, which would otherwise receive them as text.
void key(Chooser &c, const EventRecord &ev) {
  const uint8_t ch = uint8_t(ev.message & charCodeMask);
  const bool cmd = ev.modifiers & cmdKey;
  if (ch == 27 || (cmd && ch == '.')) {
    c.result = 0;
    return;
  }
  if (ch == '\r' || ch == 3) {
    open_selection(c);
    return;
  }
  if (cmd && ch == 30) {  // Command-up: the folder above
    enter(c, parent_of(c.folder));
    return;
  }
  if (ch == 30 || ch == 31) {
    // With nothing selected, either arrow picks the first entry.
    select(c, c.selected < 0 ? 0 : c.selected + (ch == 30 ? -1 : 1));
    return;
  }
  if (cmd) {  // the edit commands on the name field
    if (ch == 'x' || ch == 'X') DialogCut(c.w);
    if (ch == 'c' || ch == 'C') DialogCopy(c.w);
    if (ch == 'v' || ch == 'V') DialogPaste(c.w);
    return;
  }
  if (c.field) {  // saving: the keys edit the name
    TEKey(int16_t(ch), c.field);
    // The next Return now saves the name even if a folder is still selected in the list.
    c.list_focus = false;
    return;
  }
  if (ch >= ' ' && ch != 127) type_ahead(c, char(ch), ev.when);
}

// Letters typed after any other key start a new name.
void key_event(Chooser &c, const EventRecord &ev) {
  const uint8_t ch = uint8_t(ev.message & charCodeMask);
  // An arrow key after "se" drops the prefix, so the next letter starts a new search even within
  // the second.
  if (c.field || ch < ' ' || ch == 127 || (ev.modifiers & cmdKey)) c.typed.clear();
  key(c, ev);
}

// A pop-up menu of texts under r; answers the item chosen (from 1) or 0.
int popup(const Rect &r, const std::vector<std::string> &items, int current) {
  Str255 title{0};
  MenuHandle m = NewMenu(kPopupMenuID, title);
  if (!m) return 0;
  for (size_t i = 0; i < items.size(); i++) {
    Str255 t{0};
    // Appended as a placeholder and renamed afterwards, because MacAppendMenu gives characters
    // such as "(", "/" and ";" a special meaning, and names and filter descriptions may contain
    // them.
    MacAppendMenu(m, reinterpret_cast<const unsigned char *>("\x01x"));
    pstr_from(items[i], t);
    SetMenuItemText(m, int16_t(i + 1), t);
  }
  // The menu is placed in global coordinates; the current item is laid over this corner.
  Point corner{r.top, r.left};
  LocalToGlobal(&corner);
  const int32_t hit = PopUpMenuSelect(m, corner.v, corner.h, int16_t(current));
  DisposeMenu(m);
  // The high word is the menu's ID and the low word the item; letting go outside the menu gives 0.
  return hit >> 16 == kPopupMenuID ? int(hit & 0xFFFF) : 0;
}

void folder_popup(Chooser &c) {
  std::vector<std::string> items, folders;
  // Both lists run from the current folder up to the root: for "/home/docs" they show "docs",
  // "home" and "/", and item 3 enters folders[2], the root. Item 1 is the current folder and does
  // nothing.
  for (std::string f = c.folder;; f = parent_of(f)) {
    items.push_back(shown_name(f));
    folders.push_back(f);
    if (f == "/") break;
  }
  const int item = popup(kFolderPopup, items, 1);
  if (item > 1) enter(c, folders[size_t(item - 1)]);
}

void type_popup(Chooser &c) {
  std::vector<std::string> items;
  for (const Filter &f : c.filters) items.push_back(f.description);
  const int item = popup(c.type_popup, items, int(c.filter) + 1);
  // Choosing the type already in force keeps the selection and scroll position.
  if (item >= 1 && size_t(item - 1) != c.filter) {
    c.filter = size_t(item - 1);
    relist(c);
  }
}

// The list's scroll bar, by its arrows, pages, thumb or the wheel: the chooser is its
// reference.
void list_scrolled(ControlHandle bar, int16_t part) {
  auto *c = reinterpret_cast<Chooser *>(GetControlReference(bar));
  if (!c) return;
  switch (part) {
    case inUpButton: c->top -= 1; break;
    case inDownButton: c->top += 1; break;
    // A page is 11 rows, so one row of the previous page stays in view.
    case inPageUp: c->top -= kRows - 1; break;
    case inPageDown: c->top += kRows - 1; break;
    case inThumb: c->top = GetControlValue(bar); break;
    default: return;
  }
  // The steps above may overshoot either end; this brings top back in range before draw copies it
  // to the bar. The selection does not follow the scrolling.
  c->top = std::clamp(c->top, 0, std::max(0, int(c->entries.size()) - kRows));
  draw(*c);
}

bool track_button(const Rect &r, Point start) {
  Point g = start;
  // The loop body is empty because modal_step does the work, waiting for each move and updating g
  // until the release. The release point alone decides, so sliding off the button cancels the
  // press.
  while (modal_step(&g)) {
  }
  Point local = g;
  GlobalToLocal(&local);
  return MacPtInRect(local, &r);
}

void click(Chooser &c, const EventRecord &ev) {
  WindowPtr hit = nullptr;
  const int16_t part = FindWindow(ev.where, &hit);
  if (hit != c.w) return;
  if (part == inGoAway) {
    if (TrackGoAway(c.w, ev.where)) c.result = 0;
    return;
  }
  if (part == inDrag) {
    Rect desk;
    tb_desktop_getrect(&desk);
    DragWindow(c.w, ev.where, &desk);
    return;
  }
  if (part != inContent) return;
  MacSetPort(c.w);
  Point p = ev.where;
  GlobalToLocal(&p);
  ControlHandle ctl = nullptr;
  if (FindControl(p, c.w, &ctl)) {
    TrackControl(ctl, p, nullptr);
    return;
  }
  if (MacPtInRect(p, &kFolderPopup)) {
    folder_popup(c);
  } else if (c.kind != kDialogChooseFolder && MacPtInRect(p, &c.type_popup)) {
    type_popup(c);
  } else if (MacPtInRect(p, &kList)) {
    // A click at v = 75 falls on row (75 - 40) / 16 = 2, counted from top. Clicks below the last
    // entry are ignored.
    const int row = c.top + (p.v - kList.top) / kRowHeight;
    if (row >= int(c.entries.size())) return;
    const bool twice = row == c.clicked_row && ev.when - c.clicked_at <= GetDblTime();
    select(c, row);
    c.typed.clear();
    c.clicked_row = row;
    c.clicked_at = ev.when;
    if (twice) {
      // A third quick click then starts a new pair instead of opening again.
      c.clicked_row = -1;
      open_selection(c);
    }
  } else if (c.field && MacPtInRect(p, &c.name_field)) {
    c.list_focus = false;
    TEClick(p, (ev.modifiers & shiftKey) != 0, c.field);
  } else if (MacPtInRect(p, &c.ok_button)) {
    if (track_button(c.ok_button, ev.where)) open_selection(c);
  } else if (MacPtInRect(p, &c.cancel_button)) {
    if (track_button(c.cancel_button, ev.where)) c.result = 0;
  }
}

}  // namespace

// Runs the dialog to its end and answers 1 with the path filled in. It answers 0, leaving path
// untouched, on a cancel, when no window can be made, or when the answer does not fit.
int16_t file_chooser_on_screen(const TbFileChooser &req, char *path, size_t size) {
  Chooser c;
  c.kind = req.kind;
  c.filters = parse_filters(req.filters);
  // The request counts filters from 1; a number out of range selects the first.
  c.filter = req.firstFilter >= 1 && size_t(req.firstFilter) <= c.filters.size() ? size_t(req.firstFilter - 1) : 0;
  c.defext = req.defaultExtension ? req.defaultExtension : "";
  const bool saving = c.kind == kDialogSaveFile;
  // The optional rows are stacked from 256 down, 28 pixels each, so the height depends on the
  // kind: 348 for saving, 320 for opening, 292 for choosing a folder.
  int y = kStatusBase + 8;
  if (saving) {
    c.name_field = Rect{int16_t(y + 2), 90, int16_t(y + 18), 418};
    y += 28;
  }
  if (c.kind != kDialogChooseFolder) {
    c.type_popup = Rect{int16_t(y), 90, int16_t(y + 20), 420};
    y += 28;
  }
  c.height = y + 36;
  c.cancel_button = Rect{int16_t(c.height - 32), 250, int16_t(c.height - 12), 320};
  c.ok_button = Rect{int16_t(c.height - 32), 334, int16_t(c.height - 12), 404};

  Rect desk;
  tb_desktop_getrect(&desk);
  // A third of the spare height goes above the window, but never so little that its title bar
  // would leave the desktop: a desktop 768 high and a content of 320 give 448 / 3 = 149.
  const int top = std::max(desk.top + kTitleBarHeight + 2, (desk.bottom - c.height) / 3);
  Rect bounds{int16_t(top), int16_t((desk.right - kWidth) / 2), int16_t(top + c.height), int16_t((desk.right + kWidth) / 2)};
  const char *dflt = saving ? "Save As" : c.kind == kDialogOpenFile ? "Open" : "Choose a Folder";
  Str255 title;
  pstr_from(req.prompt && *req.prompt ? req.prompt : dflt, title);
  // Created hidden and shown once the controls, the field and the first listing are ready.
  c.w = NewCWindow(nullptr, &bounds, title, false, noGrowDocProc, reinterpret_cast<WindowPtr>(-1), true, 0);
  if (!c.w) return 0;
  tb_window_setlayer(c.w, kWindowLayerTopLevel);
  GrafPtr saved = current_port();
  MacSetPort(c.w);
  // The font is set before TENew, which takes its text style from the current port.
  TextFont(systemFont);
  TextSize(12);
  c.bar = NewControl(c.w, &kListBar, nullptr, true, 0, 0, 0, scrollBarProc, reinterpret_cast<intptr_t>(&c));
  SetControlAction(c.bar, list_scrolled);
  if (saving) {
    c.field = TENew(&c.name_field, &c.name_field);
    if (c.field) {
      set_field(c, req.name ? req.name : "");
      TEActivate(c.field);
    }
  }
  tb_dialog_setitems(c.w, 1, 2, c.field);
  char cwd[PATH_MAX];
  std::string start = req.folder && *req.folder ? fm_native_text(req.folder) : (getcwd(cwd, sizeof cwd) ? cwd : "/");
  if (!enter(c, start)) {
    // The starting folder cannot be read: the list is empty, and the pop-up still goes up.
    char real[PATH_MAX];
    // The folder must be set even so, since the pop-up climbs from it; enter has already left the
    // error in the status line.
    c.folder = realpath(start.c_str(), real) ? std::string(real) : start;
  }
  MacShowWindow(c.w);
  draw(c);
  while (c.result < 0) {
    EventRecord ev;
    if (c.field) TEIdle(c.field);
    // Waiting at most 6 ticks, a tenth of a second, brings the loop back to TEIdle often enough
    // for the caret to blink.
    if (!WaitNextEvent(mDownMask | mUpMask | keyDownMask | autoKeyMask, &ev, 6, nullptr)) continue;
    if (ev.what == mouseUp) continue;
    if (ev.what == mouseDown)
      click(c, ev);
    else
      key_event(c, ev);
    // Handling an event can run hooks that close the window. Clearing the pointer keeps it from
    // being drawn in or disposed of again below.
    if (!is_window(c.w)) {
      c.w = nullptr;
      c.result = 0;
      break;
    }
    if (c.result < 0) draw(c);
  }
  if (c.field) TEDispose(c.field);
  if (c.w) DisposeWindow(c.w);
  MacSetPort(saved);
  // The size must also hold the terminator: 255 bytes fit a buffer of 256, and 256 do not.
  if (c.result != 1 || c.answer.size() >= size) return 0;
  std::memcpy(path, c.answer.c_str(), c.answer.size() + 1);
  return 1;
}

}  // namespace tbx

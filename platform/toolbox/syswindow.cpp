// The platform layer's menus (C-string calls over the Menu Manager) and the system-window list.
#include "toolbox/syswindow.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "toolbox/fonts.h"
#include "ui_internal.h"

namespace {

// Wraps Menu Manager and Window Manager calls for callers that use C strings, and keeps a list of
// shown windows. Menu text passes through a local Pascal string on the way in and through to_c on
// the way out. Showing a window lists it, hiding or deleting it unlists it, and lookups by window
// or index read that same list. The window's reference constant holds the owner pointer that the
// floating test receives.
std::vector<WindowPtr> &listed() {
  static std::vector<WindowPtr> l;
  return l;
}

int (*floating_test)(void *owner) = nullptr;

// The length byte allows 255 characters, so buf needs 256 bytes for the longest string and its
// NUL.
void to_c(const uint8_t *p, char *buf) {
  std::memcpy(buf, p + 1, p[0]);
  buf[p[0]] = 0;
}

}  // namespace

extern "C" {

MenuHandle sysmenu_new(int16_t id, const char *title) {
  Str255 t;
  tbx::pstr_from(title ? title : "", t);
  return NewMenu(id, t);
}

void sysmenu_appendseparator(MenuHandle m) { sysmenu_appendrawitem(m, "(-"); }

void sysmenu_appendrawitem(MenuHandle m, const char *text) {
  Str255 t;
  tbx::pstr_from(text ? text : "", t);
  MacAppendMenu(m, t);
}

void sysmenu_appenditem(MenuHandle m, const char *text) {
  if (!m || !text) return;
  const size_t n = std::strlen(text);
  // Text with a slash just before its last character, such as "Open/O", goes in raw so that the
  // Menu Manager reads the command key. A leading digit rules this out: "1/2" stays literal.
  if (n >= 2 && text[n - 2] == '/' && !std::isdigit(static_cast<unsigned char>(text[0]))) {
    sysmenu_appendrawitem(m, text);
    return;
  }
  // A placeholder is appended first and its text set afterwards, because appending would read
  // characters such as "(" or ";" as item commands.
  sysmenu_appendrawitem(m, "C");
  std::string lit;
  if (n == 0) lit = " ";
  // The space keeps "-5" from being taken for a dividing line; a lone "-" is left as it is.
  if (n > 1 && text[0] == '-') lit = " ";
  for (const char *p = text; *p; ++p) lit += *p == '&' ? std::string("&&") : std::string(1, *p);
  sysmenu_settext(m, CountMItems(m), lit.c_str());
}

int16_t sysmenu_itemcount(MenuHandle m) { return CountMItems(m); }

void sysmenu_deleteallitems(MenuHandle m) {
  while (CountMItems(m) > 0) DeleteMenuItem(m, 1);
}

void sysmenu_setitem(MenuHandle m, int16_t item, int16_t enable) {
  if (enable)
    EnableItem(m, item);
  else
    DisableItem(m, item);
}

void sysmenu_checkitem(MenuHandle m, int16_t item, int16_t check) { CheckItem(m, item, check != 0); }

void sysmenu_settext(MenuHandle m, int16_t item, const char *text) {
  Str255 t;
  tbx::pstr_from(text ? text : "", t);
  SetMenuItemText(m, item, t);
}

void sysmenu_gettext(MenuHandle m, int16_t item, char *buf) {
  if (!buf) return;
  Str255 t;
  GetMenuItemText(m, item, t);
  to_c(t, buf);
}

void sysmenu_gettitle(MenuHandle m, char *buf) {
  if (!buf) return;
  if (!m || !*m) {
    buf[0] = 0;
    return;
  }
  to_c((*m)->menuData, buf);
}

int16_t sysmenu_getid(MenuHandle m) { return m && *m ? (*m)->menuID : 0; }

void sysmenu_insertsubmenu(MenuHandle m) { MacInsertMenu(m, hierMenu); }
void sysmenu_delete(int16_t id) { MacDeleteMenu(id); }

void sysmenu_deletemh(MenuHandle m) {
  if (m && *m) MacDeleteMenu((*m)->menuID);
}

void sysmenu_deleteitem(MenuHandle m, int16_t item) { DeleteMenuItem(m, item); }
void sysmenu_dispose(MenuHandle m) { DisposeMenu(m); }
MenuHandle sysmenu_menufromid(int16_t id) { return GetMenuHandle(id); }

int32_t sysmenu_popup(MenuHandle m, int16_t top, int16_t left, int16_t item) {
  return PopUpMenuSelect(m, top, left, item);
}

// Swaps the values: the former family and size come back through the same pointers, so a second
// call with the same variables restores them.
void sysmenu_setfont(int16_t *family, int16_t *size) {
  if (!family || !size) return;
  const int16_t f = LMGetSysFontFam(), s = LMGetSysFontSize();
  LMSetSysFontFam(*family);
  LMSetSysFontSize(*size);
  *family = f;
  *size = s;
}

void syswindow_show(WindowPtr w) {
  if (!w) return;
  auto &l = listed();
  // A window already listed keeps its place; a new one goes in at index 0.
  if (std::find(l.begin(), l.end(), w) == l.end()) l.insert(l.begin(), w);
  MacShowWindow(w);
}

void syswindow_hide(WindowPtr w) {
  syswindow_delete(w);
  HideWindow(w);
}

void syswindow_delete(WindowPtr w) { std::erase(listed(), w); }

int16_t syswindow_inlist(WindowPtr w) {
  const auto &l = listed();
  return std::find(l.begin(), l.end(), w) != l.end();
}

int16_t syswindow_isvisible(WindowPtr w) { return IsWindowVisible(w); }

void *syswindow_wind(WindowPtr w) {
  // Membership is tested by pointer value first, so the reference constant of an unlisted window
  // is not read.
  return syswindow_inlist(w) ? reinterpret_cast<void *>(GetWRefCon(w)) : nullptr;
}

int16_t syswindow_isfloating(WindowPtr w) {
  void *owner = reinterpret_cast<void *>(GetWRefCon(w));
  return owner && floating_test && floating_test(owner) ? 1 : 0;
}

void syswindow_set_floatingtest(int (*test)(void *owner)) { floating_test = test; }

void syswindow_move(WindowPtr w, int16_t h, int16_t v, int16_t front) { MacMoveWindow(w, h, v, front != 0); }

void syswindow_size(WindowPtr w, int16_t width, int16_t height, int16_t update) {
  SizeWindow(w, width, height, update != 0);
}

void *syswindow_owner(int32_t index) {
  const auto &l = listed();
  if (index < 0 || size_t(index) >= l.size()) return nullptr;
  return reinterpret_cast<void *>(GetWRefCon(l[size_t(index)]));
}

}  // extern "C"

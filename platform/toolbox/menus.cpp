// The Menu Manager: menus and their items, the metacharacters of appended items, the menu bar
// and its drawing, key equivalents, keyboard mnemonics, and modal pull-down and pop-up
// tracking by the mouse or the keyboard.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "toolbox/events.h"
#include "toolbox/fonts.h"
#include "toolbox/memory.h"
#include "toolbox/menus.h"
#include "toolbox/resources.h"
#include "ui_internal.h"

namespace tbx {
namespace {

struct Item {
  std::string text;
  uint8_t icon = 0, cmd = 0, mark = 0, style = 0;
  bool enabled = true;  // the state of items past 31, which have no bit in enableFlags
  int16_t key_at = -1;  // where the text's mnemonic (underlined) character is, or -1
};

using Items = std::vector<Item>;

Items &items(MenuHandle m) { return *static_cast<Items *>((*m)->qdItems); }

bool valid_item(MenuHandle m, int item) { return m && *m && item >= 1 && item <= int(items(m).size()); }

struct Bar {
  std::vector<MenuHandle> menus;  // left to right
  std::vector<MenuHandle> hier;   // submenus and pop-ups
  int16_t hilited = 0;
  std::unordered_map<MenuHandle, int16_t> title_key_at;  // the titles' mnemonics, as key_at
};

Bar &bar() {
  static Bar b;
  return b;
}

// Items 1 to 31 keep their state in the bits of enableFlags (callers read and write those
// bits), the items after them in the items themselves.
constexpr int kFlagItems = 31;

bool item_enabled(MenuHandle m, int item) {
  if (!((*m)->enableFlags & 1)) return false;
  if (item > kFlagItems) return item > int(items(m).size()) || items(m)[size_t(item - 1)].enabled;
  return ((*m)->enableFlags >> item) & 1;
}

void set_enabled(MenuHandle m, int item, bool on) {
  if (item > kFlagItems) {
    items(m)[size_t(item - 1)].enabled = on;
    return;
  }
  if (on)
    (*m)->enableFlags |= int32_t(1u << item);
  else
    (*m)->enableFlags &= int32_t(~(1u << item));
}

// Every item's state in order, and back: inserting or removing an item moves the states of
// those below it across the border between the flag bits and the items.
std::vector<bool> item_states(MenuHandle m) {
  std::vector<bool> on(items(m).size());
  const bool whole = (*m)->enableFlags & 1;
  (*m)->enableFlags |= 1;
  for (size_t i = 0; i < on.size(); ++i) on[i] = item_enabled(m, int(i) + 1);
  if (!whole) (*m)->enableFlags &= ~1;
  return on;
}

void set_item_states(MenuHandle m, const std::vector<bool> &on) {
  for (size_t i = 0; i < on.size() && i < items(m).size(); ++i) set_enabled(m, int(i) + 1, on[i]);
  // Bits past the last item stay set, as a new menu's are.
  for (int item = int(on.size()) + 1; item <= kFlagItems; ++item) set_enabled(m, item, true);
}

// Parses one item's metacharacters.
Item parse_item(const std::string &s, bool *disabled) {
  Item it;
  *disabled = false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '^' && i + 1 < s.size()) {
      it.icon = uint8_t(s[++i]);
    } else if (c == '!' && i + 1 < s.size()) {
      it.mark = uint8_t(s[++i]);
    } else if (c == '<' && i + 1 < s.size()) {
      switch (s[++i]) {
        case 'B': it.style |= bold; break;
        case 'I': it.style |= italic; break;
        case 'U': it.style |= underline; break;
        case 'O': it.style |= outline; break;
        case 'S': it.style |= shadow; break;
        default: break;
      }
    } else if (c == '/' && i + 1 < s.size()) {
      it.cmd = uint8_t(s[++i]);
    } else if (c == '(') {
      *disabled = true;
    } else {
      it.text += c;
    }
  }
  if (it.text == "-") *disabled = true;
  return it;
}

// Inserts the items of data after item `after`, moving the states of those below it.
void insert_items(MenuHandle m, const std::string &data, int after) {
  Items &list = items(m);
  std::vector<bool> on = item_states(m);
  int at = std::clamp(after, 0, int(list.size()));
  size_t start = 0;
  while (start <= data.size()) {
    size_t end = data.find_first_of(";\r", start);
    if (end == std::string::npos) end = data.size();
    const std::string one = data.substr(start, end - start);
    start = end + 1;
    if (one.empty()) continue;
    bool disabled;
    list.insert(list.begin() + at, parse_item(one, &disabled));
    on.insert(on.begin() + at, !disabled);
    ++at;
  }
  set_item_states(m, on);
}

void remove_item(MenuHandle m, int item) {
  std::vector<bool> on = item_states(m);
  items(m).erase(items(m).begin() + (item - 1));
  on.erase(on.begin() + (item - 1));
  set_item_states(m, on);
}

// Layout of the bar: each title's left edge and width.
constexpr int kBarLeft = 10;

void use_menu_font() {
  TextFont(systemFont);
  TextSize(12);
  TextFace(0);
  TextMode(srcOr);
}

int title_width(MenuHandle m) {
  if ((*m)->menuData[0] == 1 && (*m)->menuData[1] == kAppGlyphChar) return 14 + 16;
  return StringWidth((*m)->menuData) + 16;
}

int menu_width(MenuHandle m) {
  int w = 40;
  for (const Item &it : items(m)) w = std::max(w, TextWidth(it.text.data(), 0, int16_t(it.text.size())) + 48);
  return w;
}

// Underlines the character at `at` of a text drawn from (h, base).
void underline_key(const std::string &text, int at, int h, int base) {
  if (at < 0 || at >= int(text.size())) return;
  const int x = h + TextWidth(text.data(), 0, int16_t(at));
  const int w = CharWidth(char(text[size_t(at)]));
  if (w <= 0) return;
  MoveTo(int16_t(x), int16_t(base + 1));
  MacLineTo(int16_t(x + w - 1), int16_t(base + 1));
}

// The place of a character in a text (its first occurrence), or -1.
int16_t key_place(const std::string &text, uint8_t ch) {
  const size_t at = text.find(char(ch));
  return at == std::string::npos || at > 255 ? int16_t(-1) : int16_t(at);
}

bool key_is(const std::string &text, int at, uint8_t ch) {
  return at >= 0 && at < int(text.size()) && std::tolower(uint8_t(text[size_t(at)])) == std::tolower(ch);
}

std::string title_of(MenuHandle m) { return pstr_to((*m)->menuData); }

// The open menu while tracking.
struct Open {
  MenuHandle menu = nullptr;
  Rect rect{};
  int hit = 0;  // the highlighted item
};
Open open_menu, sub_menu;  // a pull-down or pop-up, and a submenu opened from one of its items

void draw_one(const Open &open) {
  if (!open.menu) return;
  MenuHandle m = open.menu;
  use_menu_font();
  PenNormal();
  RGBColor black{0, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF}, gray{0x8000, 0x8000, 0x8000};
  RGBBackColor(&white);
  RGBForeColor(&black);
  const Rect &r = open.rect;
  EraseRect(&r);
  MacFrameRect(&r);
  FontInfo fi;
  GetFontInfo(&fi);
  const Items &list = items(m);
  for (size_t i = 0; i < list.size(); ++i) {
    const Item &it = list[i];
    const int top = r.top + 1 + int(i) * kMenuItemHeight;
    Rect row{int16_t(top), int16_t(r.left + 1), int16_t(top + kMenuItemHeight), int16_t(r.right - 1)};
    const bool enabled = item_enabled(m, int(i) + 1);
    if (it.text == "-") {
      RGBForeColor(&gray);
      MoveTo(row.left, int16_t(top + kMenuItemHeight / 2));
      MacLineTo(int16_t(row.right - 1), int16_t(top + kMenuItemHeight / 2));
      RGBForeColor(&black);
      continue;
    }
    RGBForeColor(enabled ? &black : &gray);
    const int base = top + (kMenuItemHeight + fi.ascent - fi.descent) / 2;
    if (it.mark) {
      MoveTo(int16_t(row.left + 4), int16_t(base));
      DrawChar(it.mark == checkMark ? 'x' : it.mark);
    }
    TextFace(it.style);
    MoveTo(int16_t(row.left + 16), int16_t(base));
    DrawText(it.text.data(), 0, int16_t(it.text.size()));
    underline_key(it.text, it.key_at, row.left + 16, base);
    TextFace(0);
    if (it.cmd && it.cmd != hMenuCmd) {
      MoveTo(int16_t(row.right - 24), int16_t(base));
      DrawChar('^');
      DrawChar(it.cmd);
    }
    RGBForeColor(&black);
    if (int(i) + 1 == open.hit) MacInvertRect(&row);
  }
}

void draw_open(GrafPtr, void *) {
  draw_one(open_menu);
  draw_one(sub_menu);
}

void present() { desktop_present(); }

// The menu bar looks different: only its strip is shown anew.
void bar_changed() { desktop_damage(Rect{0, 0, kMenuBarHeight, int16_t(desktop().width)}); }

// The first title of the bar that `match` (menu, left edge, width) takes; its rectangle in
// *title.
template <class F>
MenuHandle bar_find(F match, Rect *title) {
  GrafPtr saved = current_port();
  // The titles are measured in the port that draws them, made now when nothing drew yet.
  if (!desktop().surface) tb_desktop_composite();
  if (Desktop &d = desktop(); d.surface) MacSetPort(d.surface);
  use_menu_font();
  int x = kBarLeft;
  MenuHandle found = nullptr;
  for (MenuHandle m : bar().menus) {
    int w = title_width(m);
    if (match(m, x, w)) {
      found = m;
      if (title) *title = Rect{0, int16_t(x), kMenuBarHeight, int16_t(x + w)};
      break;
    }
    x += w;
  }
  MacSetPort(saved);
  return found;
}

// Which title of the bar holds global h.
MenuHandle bar_menu_at(int h, Rect *title) {
  return bar_find([h](MenuHandle, int x, int w) { return h >= x && h < x + w; }, title);
}

int item_at(const Open &open, Point p) {
  const Rect &r = open.rect;
  if (!open.menu || !MacPtInRect(p, &r)) return 0;
  int item = (p.v - r.top - 1) / kMenuItemHeight + 1;
  if (item < 1 || item > int(items(open.menu).size()) || !item_enabled(open.menu, item)) return 0;
  return item;
}

void open_at(Open &open, MenuHandle m, int16_t top, int16_t left) {
  GrafPtr saved = current_port();
  if (!desktop().surface) tb_desktop_composite();
  MacSetPort(desktop().surface);
  use_menu_font();
  const int w = menu_width(m), h = int(items(m).size()) * kMenuItemHeight + 2;
  MacSetPort(saved);
  (*m)->menuWidth = int16_t(w);
  (*m)->menuHeight = int16_t(h);
  open.menu = m;
  open.rect = Rect{top, left, int16_t(top + h), int16_t(left + w)};
  open.hit = 0;
}

MenuHandle find_menu(int16_t id);

// The submenu an item opens, or null.
MenuHandle submenu_of(MenuHandle m, int item) {
  if (!valid_item(m, item)) return nullptr;
  const Item &it = items(m)[size_t(item - 1)];
  if (it.cmd != hMenuCmd) return nullptr;
  MenuHandle s = find_menu(int16_t(it.mark));
  return s != m ? s : nullptr;
}

int32_t result_of(MenuHandle m, int item) {
  if (!valid_item(m, item) || !item_enabled(m, item) || items(m)[size_t(item - 1)].text == "-") return 0;
  if (submenu_of(m, item)) return 0;  // the parent of a submenu is not a choice of its own
  return int32_t(uint32_t(uint16_t((*m)->menuID)) << 16 | uint16_t(item));
}

// Tracks a pull-down (pull = true: titles of the bar switch the open menu) or a pop-up.
int32_t track(Point start, bool pull) {
  Point p = start;
  set_overlay(draw_open, nullptr);
  // What a step may change: the bar's titles and the open menus, before and after it.
  auto mark = [&] {
    bar_changed();
    desktop_damage(open_menu.rect);
    desktop_damage(sub_menu.rect);
  };
  auto step = [&](Point q) {
    if (sub_menu.menu && MacPtInRect(q, &sub_menu.rect)) {
      sub_menu.hit = item_at(sub_menu, q);
      return;
    }
    if (pull && q.v >= 0 && q.v < kMenuBarHeight) {
      Rect title;
      MenuHandle m = bar_menu_at(q.h, &title);
      if (m && m != open_menu.menu) {
        open_at(open_menu, m, kMenuBarHeight, title.left);
        sub_menu = Open{};
        bar().hilited = (*m)->menuID;
      }
    }
    open_menu.hit = item_at(open_menu, q);
    // An item with a submenu opens it beside itself; any other item closes it.
    MenuHandle s = submenu_of(open_menu.menu, open_menu.hit);
    if (!s) {
      sub_menu = Open{};
    } else if (s != sub_menu.menu) {
      open_at(sub_menu, s, int16_t(open_menu.rect.top + (open_menu.hit - 1) * kMenuItemHeight),
              int16_t(open_menu.rect.right - 2));
    }
  };
  auto follow = [&](Point q) {
    mark();
    step(q);
    mark();
  };
  follow(p);
  present();
  while (modal_step(&p)) {
    follow(p);
    present();
  }
  follow(p);
  int32_t result = sub_menu.menu && sub_menu.hit ? result_of(sub_menu.menu, sub_menu.hit)
                                                 : result_of(open_menu.menu, open_menu.hit);
  set_overlay(nullptr, nullptr);
  open_menu = sub_menu = Open{};
  if (!result) bar().hilited = 0;
  present();
  return result;
}

// Items the keyboard can reach: enabled, not separators.
bool selectable(MenuHandle m, int item) {
  return valid_item(m, item) && item_enabled(m, item) && items(m)[size_t(item - 1)].text != "-";
}

// The next reachable item from `from` in steps of step (1 down, -1 up), round the menu; 0: none.
int next_selectable(MenuHandle m, int from, int step) {
  const int n = int(items(m).size());
  for (int i = 1; i <= n; ++i) {
    const int k = ((from - 1 + step * i) % n + n) % n + 1;
    if (selectable(m, k)) return k;
  }
  return 0;
}

// The reachable item whose mnemonic is ch (either case), or 0.
int item_with_key(MenuHandle m, uint8_t ch) {
  const Items &list = items(m);
  for (size_t i = 0; i < list.size(); ++i)
    if (key_is(list[i].text, list[i].key_at, ch) && selectable(m, int(i) + 1)) return int(i) + 1;
  return 0;
}

// The bar's menu whose title has the mnemonic ch, with its title's rectangle.
MenuHandle bar_menu_with_key(uint8_t ch, Rect *title) {
  return bar_find(
      [ch](MenuHandle m, int, int) {
        auto k = bar().title_key_at.find(m);
        return ((*m)->enableFlags & 1) && k != bar().title_key_at.end() && key_is(title_of(m), k->second, ch);
      },
      title);
}

// The keyboard's tracking of a pull-down opened by its title's mnemonic: item mnemonics and
// Return choose, the arrows move within the menu and along the bar, another title's mnemonic
// opens that menu, Escape or a press outside the menu closes it.
int32_t track_keys(MenuHandle m, const Rect &at) {
  set_overlay(draw_open, nullptr);
  auto mark = [] {
    bar_changed();
    desktop_damage(open_menu.rect);
  };
  auto open = [&](MenuHandle k, const Rect &title) {
    open_at(open_menu, k, kMenuBarHeight, title.left);
    sub_menu = Open{};
    open_menu.hit = next_selectable(k, 0, 1);
    bar().hilited = (*k)->menuID;
  };
  // The bar's menu beside the open one (step -1 left, 1 right), round the bar.
  auto neighbour = [&](int step) {
    const std::vector<MenuHandle> &list = bar().menus;
    const auto it = std::find(list.begin(), list.end(), open_menu.menu);
    if (it == list.end() || list.empty()) return;
    const int n = int(list.size());
    MenuHandle k = list[size_t(((it - list.begin()) + step + n) % n)];
    Rect title;
    if (bar_find([k](MenuHandle x, int, int) { return x == k; }, &title)) open(k, title);
  };
  mark();
  open(m, at);
  mark();
  present();
  int32_t result = 0;
  for (bool done = false; !done && open_menu.menu;) {
    EventRecord ev;
    if (!WaitNextEvent(mDownMask | keyDownMask | autoKeyMask, &ev, 6, nullptr)) {
      if (!backend().has_input) break;  // no input can ever come
      continue;
    }
    mark();
    if (ev.what == mouseDown) {
      // A press on an item chooses it; one anywhere else closes the menu.
      const int item = item_at(open_menu, ev.where);
      result = result_of(open_menu.menu, item);
      done = result != 0 || !MacPtInRect(ev.where, &open_menu.rect);
    } else {
      const uint8_t c = uint8_t(ev.message & charCodeMask);
      Rect title;
      if (c == 0x1B) {
        done = true;
      } else if (c == '\r' || c == 3) {
        result = result_of(open_menu.menu, open_menu.hit);
        done = true;
      } else if (c == 0x1E || c == 0x1F) {
        open_menu.hit = next_selectable(open_menu.menu, open_menu.hit, c == 0x1E ? -1 : 1);
      } else if (c == 0x1C || c == 0x1D) {
        neighbour(c == 0x1C ? -1 : 1);
      } else if (const int item = item_with_key(open_menu.menu, c)) {
        result = result_of(open_menu.menu, item);
        done = true;
      } else if (MenuHandle k = bar_menu_with_key(c, &title)) {
        open(k, title);
      }
    }
    mark();
    present();
  }
  set_overlay(nullptr, nullptr);
  open_menu = sub_menu = Open{};
  if (!result) bar().hilited = 0;
  bar_changed();
  present();
  return result;
}

MenuHandle find_menu(int16_t id) {
  for (MenuHandle m : bar().menus)
    if ((*m)->menuID == id) return m;
  for (MenuHandle m : bar().hier)
    if ((*m)->menuID == id) return m;
  return nullptr;
}

}  // namespace

void menubar_draw(GrafPtr port) {
  GrafPtr saved = current_port();
  MacSetPort(port);
  use_menu_font();
  PenNormal();
  RGBColor black{0, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF};
  RGBForeColor(&black);
  RGBBackColor(&white);
  Rect r{0, 0, kMenuBarHeight, int16_t(desktop().width)};
  EraseRect(&r);
  MoveTo(0, int16_t(kMenuBarHeight - 1));
  MacLineTo(int16_t(desktop().width - 1), int16_t(kMenuBarHeight - 1));
  FontInfo fi;
  GetFontInfo(&fi);
  int x = kBarLeft;
  for (MenuHandle m : bar().menus) {
    const int w = title_width(m);
    Rect title{0, int16_t(x), int16_t(kMenuBarHeight - 1), int16_t(x + w)};
    const bool enabled = (*m)->enableFlags & 1;
    RGBColor gray{0x8000, 0x8000, 0x8000};
    RGBForeColor(enabled ? &black : &gray);
    if ((*m)->menuData[0] == 1 && (*m)->menuData[1] == kAppGlyphChar) {
      Rect glyph{5, int16_t(x + 8), 15, int16_t(x + 18)};
      PaintOval(&glyph);
    } else {
      const int base = (kMenuBarHeight + fi.ascent - fi.descent) / 2;
      MoveTo(int16_t(x + 8), int16_t(base));
      DrawString((*m)->menuData);
      if (auto k = bar().title_key_at.find(m); k != bar().title_key_at.end())
        underline_key(title_of(m), k->second, x + 8, base);
    }
    RGBForeColor(&black);
    if ((*m)->menuID == bar().hilited) MacInvertRect(&title);
    x += w;
  }
  MacSetPort(saved);
}

void menus_reset() {
  Bar &b = bar();
  b.menus.clear();
  b.hier.clear();
  b.hilited = 0;
  b.title_key_at.clear();
  open_menu = sub_menu = Open{};
}

}  // namespace tbx

using namespace tbx;

extern "C" {

void InitMenus(void) {}

MenuHandle NewMenu(int16_t menuID, ConstStr255Param title) {
  auto m = reinterpret_cast<MenuHandle>(NewHandleClear(sizeof(MenuInfo)));
  if (!m) return nullptr;
  auto *list = new (std::nothrow) Items;
  if (!list) {
    DisposeHandle(reinterpret_cast<Handle>(m));
    return nullptr;
  }
  (*m)->menuID = menuID;
  (*m)->enableFlags = -1;
  if (title) std::memcpy((*m)->menuData, title, size_t(title[0]) + 1);
  (*m)->qdItems = list;
  return m;
}

MenuHandle MacGetMenu(int16_t resourceID) {
  Handle h = GetResource(TB_FOURCC('M', 'E', 'N', 'U'), resourceID);
  if (!h || !*h) return nullptr;
  const auto *p = reinterpret_cast<const uint8_t *>(*h);
  const size_t size = size_t(GetHandleSize(h));
  // id, width, height, definition (4 bytes), enable flags, title, then the items; bounded by
  // the resource's size throughout.
  if (size < 15 || size < 15 + size_t(p[14])) return nullptr;
  const int16_t id = int16_t(p[0] << 8 | p[1]);
  const uint32_t flags = uint32_t(p[10]) << 24 | uint32_t(p[11]) << 16 | uint32_t(p[12]) << 8 | p[13];
  MenuHandle m = NewMenu(id, p + 14);
  if (!m) return nullptr;
  size_t at = 15 + p[14];
  while (at < size && p[at] != 0) {
    const size_t len = p[at];
    if (at + 1 + len + 4 > size) break;
    Item it;
    it.text.assign(reinterpret_cast<const char *>(p + at + 1), len);
    it.icon = p[at + 1 + len];
    it.cmd = p[at + 2 + len];
    it.mark = p[at + 3 + len];
    it.style = p[at + 4 + len];
    if (it.text == "(-") it.text = "-";
    items(m).push_back(it);
    at += 1 + len + 4;
  }
  (*m)->enableFlags = int32_t(flags);
  return m;
}

MenuHandle GetMenu(int16_t resourceID) { return MacGetMenu(resourceID); }

void DisposeMenu(MenuHandle m) {
  if (!m || !*m) return;
  std::erase(bar().menus, m);
  std::erase(bar().hier, m);
  // Patch code that runs while a menu is tracked may dispose of the open menu: the tracking
  // goes on without it.
  if (open_menu.menu == m) open_menu = Open{};
  if (sub_menu.menu == m) sub_menu = Open{};
  bar().title_key_at.erase(m);
  delete static_cast<Items *>((*m)->qdItems);
  DisposeHandle(reinterpret_cast<Handle>(m));
}

void MacAppendMenu(MenuHandle m, ConstStr255Param data) {
  if (!m || !*m || !data) return;
  insert_items(m, pstr_to(data), int(items(m).size()));
}

void AppendMenu(MenuHandle m, ConstStr255Param data) { MacAppendMenu(m, data); }

void InsertMenuItem(MenuHandle m, ConstStr255Param data, int16_t afterItem) {
  if (!m || !*m || !data) return;
  insert_items(m, pstr_to(data), afterItem);
}

void DeleteMenuItem(MenuHandle m, int16_t item) {
  if (valid_item(m, item)) remove_item(m, item);
}

int16_t CountMItems(MenuHandle m) { return m && *m ? int16_t(items(m).size()) : 0; }
int16_t CountMenuItems(MenuHandle m) { return CountMItems(m); }

void SetMenuItemText(MenuHandle m, int16_t item, ConstStr255Param text) {
  if (!valid_item(m, item)) return;
  Item &it = items(m)[size_t(item - 1)];
  it.text = pstr_to(text);
  it.key_at = -1;  // a new text has no mnemonic until it is given one
}

void GetMenuItemText(MenuHandle m, int16_t item, Str255 text) {
  if (!text) return;
  text[0] = 0;
  if (valid_item(m, item)) pstr_from(items(m)[size_t(item - 1)].text, text);
}

void SetMenuTitle(MenuHandle m, ConstStr255Param title) {
  if (m && *m && title) {
    std::memcpy((*m)->menuData, title, size_t(title[0]) + 1);
    bar().title_key_at.erase(m);
  }
  bar_changed();
}

void tb_menu_setmnemonic(MenuHandle m, int16_t item, int16_t ch) {
  if (!m || !*m || ch <= 0 || ch > 255) return;
  if (item == 0) {
    // A title keeps the mnemonic it has.
    const int16_t at = key_place(title_of(m), uint8_t(ch));
    if (at >= 0) bar().title_key_at.emplace(m, at);
    bar_changed();
    return;
  }
  if (!valid_item(m, item)) return;
  Item &it = items(m)[size_t(item - 1)];
  if (it.key_at < 0) it.key_at = key_place(it.text, uint8_t(ch));
}

int16_t tb_menu_mnemonic(MenuHandle m, int16_t item) {
  if (!m || !*m) return 0;
  if (item == 0) {
    auto k = bar().title_key_at.find(m);
    const std::string t = title_of(m);
    return k == bar().title_key_at.end() || k->second >= int(t.size()) ? 0 : int16_t(uint8_t(t[size_t(k->second)]));
  }
  if (!valid_item(m, item)) return 0;
  const Item &it = items(m)[size_t(item - 1)];
  return it.key_at < 0 ? 0 : int16_t(uint8_t(it.text[size_t(it.key_at)]));
}

int32_t tb_menu_mnemonicselect(int16_t ch) {
  if (ch <= 0 || ch > 255) return -1;
  Rect title;
  MenuHandle m = bar_menu_with_key(uint8_t(ch), &title);
  if (!m) return -1;
  open_menu = sub_menu = Open{};
  return track_keys(m, title);
}

void SetItemMark(MenuHandle m, int16_t item, int16_t mark) {
  if (valid_item(m, item)) items(m)[size_t(item - 1)].mark = uint8_t(mark);
}

void GetItemMark(MenuHandle m, int16_t item, int16_t *mark) {
  if (mark) *mark = valid_item(m, item) ? items(m)[size_t(item - 1)].mark : 0;
}

void CheckItem(MenuHandle m, int16_t item, Boolean checked) { SetItemMark(m, item, checked ? checkMark : noMark); }
void CheckMenuItem(MenuHandle m, int16_t item, Boolean checked) { CheckItem(m, item, checked); }

void EnableItem(MenuHandle m, int16_t item) {
  if (m && *m && (item == 0 || valid_item(m, item))) set_enabled(m, item, true);
  if (item == 0) bar_changed();
}

void DisableItem(MenuHandle m, int16_t item) {
  if (m && *m && (item == 0 || valid_item(m, item))) set_enabled(m, item, false);
  if (item == 0) bar_changed();
}

void EnableMenuItem(MenuHandle m, int16_t item) { EnableItem(m, item); }
void DisableMenuItem(MenuHandle m, int16_t item) { DisableItem(m, item); }

Boolean IsMenuItemEnabled(MenuHandle m, int16_t item) {
  if (!m || !*m) return false;
  if (item == 0) return ((*m)->enableFlags & 1) != 0;
  return valid_item(m, item) && item_enabled(m, item);
}

void SetItemCmd(MenuHandle m, int16_t item, int16_t cmd) {
  if (valid_item(m, item)) items(m)[size_t(item - 1)].cmd = uint8_t(cmd);
}

void GetItemCmd(MenuHandle m, int16_t item, int16_t *cmd) {
  if (cmd) *cmd = valid_item(m, item) ? items(m)[size_t(item - 1)].cmd : 0;
}

void SetItemStyle(MenuHandle m, int16_t item, int16_t style) {
  if (valid_item(m, item)) items(m)[size_t(item - 1)].style = uint8_t(style);
}

void GetItemStyle(MenuHandle m, int16_t item, int16_t *style) {
  if (style) *style = valid_item(m, item) ? items(m)[size_t(item - 1)].style : 0;
}

void AppendResMenu(MenuHandle, ResType) {}
void AddResMenu(MenuHandle, ResType) {}
int16_t OpenDeskAcc(ConstStr255Param) { return 0; }
Boolean SystemEdit(int16_t) { return false; }

void MacInsertMenu(MenuHandle m, int16_t beforeID) {
  if (!m || !*m || find_menu((*m)->menuID)) return;
  if (beforeID == hierMenu) {
    bar().hier.push_back(m);
    return;
  }
  auto &list = bar().menus;
  auto at = std::find_if(list.begin(), list.end(), [&](MenuHandle x) { return (*x)->menuID == beforeID; });
  list.insert(beforeID == 0 ? list.end() : at, m);
  bar_changed();
}

void InsertMenu(MenuHandle m, int16_t beforeID) { MacInsertMenu(m, beforeID); }

void MacDeleteMenu(int16_t menuID) {
  MenuHandle m = find_menu(menuID);
  if (!m) return;
  std::erase(bar().menus, m);
  std::erase(bar().hier, m);
  if (bar().hilited == menuID) bar().hilited = 0;
  bar_changed();
}

void DeleteMenu(int16_t menuID) { MacDeleteMenu(menuID); }

void ClearMenuBar(void) {
  bar().menus.clear();
  bar().hier.clear();
  bar().hilited = 0;
  bar_changed();
}

// A menu list: the number of bar menus and of hidden menus, then their handles.
Handle GetMenuBar(void) {
  const Bar &b = bar();
  const size_t n = b.menus.size() + b.hier.size();
  Handle h = NewHandle(Size(2 * sizeof(int32_t) + n * sizeof(MenuHandle)));
  if (!h) return nullptr;
  int32_t counts[2] = {int32_t(b.menus.size()), int32_t(b.hier.size())};
  std::memcpy(*h, counts, sizeof counts);
  char *p = *h + sizeof counts;
  for (MenuHandle m : b.menus) std::memcpy(p, &m, sizeof m), p += sizeof m;
  for (MenuHandle m : b.hier) std::memcpy(p, &m, sizeof m), p += sizeof m;
  return h;
}

void SetMenuBar(Handle list) {
  if (!list || !*list || GetHandleSize(list) < Size(2 * sizeof(int32_t))) return;
  int32_t counts[2];
  std::memcpy(counts, *list, sizeof counts);
  if (counts[0] < 0 || counts[1] < 0 ||
      GetHandleSize(list) != Size(sizeof counts + size_t(counts[0] + counts[1]) * sizeof(MenuHandle)))
    return;
  Bar &b = bar();
  b.menus.clear();
  b.hier.clear();
  const char *p = *list + sizeof counts;
  for (int i = 0; i < counts[0] + counts[1]; ++i, p += sizeof(MenuHandle)) {
    MenuHandle m;
    std::memcpy(&m, p, sizeof m);
    (i < counts[0] ? b.menus : b.hier).push_back(m);
  }
  bar_changed();
}

Handle GetNewMBar(int16_t menuBarID) {
  Handle r = GetResource(TB_FOURCC('M', 'B', 'A', 'R'), menuBarID);
  if (!r || !*r || GetHandleSize(r) < 2) return nullptr;
  const auto *p = reinterpret_cast<const uint8_t *>(*r);
  const int n = p[0] << 8 | p[1];
  if (n < 0 || GetHandleSize(r) < Size(2 + 2 * n)) return nullptr;
  std::vector<MenuHandle> menus;
  for (int i = 0; i < n; ++i)
    if (MenuHandle m = MacGetMenu(int16_t(p[2 + 2 * i] << 8 | p[3 + 2 * i]))) menus.push_back(m);
  Handle h = NewHandle(Size(2 * sizeof(int32_t) + menus.size() * sizeof(MenuHandle)));
  if (!h) return nullptr;
  int32_t counts[2] = {int32_t(menus.size()), 0};
  std::memcpy(*h, counts, sizeof counts);
  if (!menus.empty()) std::memcpy(*h + sizeof counts, menus.data(), menus.size() * sizeof(MenuHandle));
  return h;
}

void DrawMenuBar(void) { bar_changed(); }
void InvalMenuBar(void) { bar_changed(); }

void HiliteMenu(int16_t menuID) {
  bar().hilited = menuID;
  bar_changed();
}

MenuHandle GetMenuHandle(int16_t menuID) { return find_menu(menuID); }
MenuHandle GetMHandle(int16_t menuID) { return find_menu(menuID); }

void FlashMenuBar(int16_t) { bar_changed(); }

int32_t MenuSelect(Point startPt) {
  open_menu = sub_menu = Open{};
  return track(startPt, true);
}

int32_t MenuKey(int16_t ch) {
  const int key = std::toupper(ch & 0xFF);
  auto search = [&](const std::vector<MenuHandle> &list) -> int32_t {
    for (MenuHandle m : list) {
      const Items &its = items(m);
      for (size_t i = 0; i < its.size(); ++i) {
        if (its[i].cmd == 0 || its[i].cmd == hMenuCmd || std::toupper(its[i].cmd) != key) continue;
        if (!item_enabled(m, int(i) + 1)) continue;
        return int32_t(uint32_t(uint16_t((*m)->menuID)) << 16 | uint16_t(i + 1));
      }
    }
    return 0;
  };
  int32_t r = search(bar().menus);
  if (!r) r = search(bar().hier);
  if (r) HiliteMenu(int16_t(r >> 16));
  return r;
}

int32_t PopUpMenuSelect(MenuHandle m, int16_t top, int16_t left, int16_t popUpItem) {
  if (!m || !*m) return 0;
  const int shift = std::max(0, popUpItem - 1) * kMenuItemHeight;
  open_at(open_menu, m, int16_t(top - shift), left);
  return track(mouse_global(), false);
}

}  // extern "C"

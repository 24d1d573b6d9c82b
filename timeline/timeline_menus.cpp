// The timeline window's three pop-up menus: the clock menu (the internal clock or a setclock to
// follow), the track menu (time formats, collapsing and expanding tracks, mute boxes, following
// the time while playing) and the insert-track menu (an action for a new track).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kel/kel_draw.h"
#include "kel/kel_fileformat.h"
#include "kel/kel_filedialog.h"
#include "objects/objects_internal.h"
#include "timeline/timeline_internal.h"
#include "toolbox/menus.h"
#include "toolbox/quickdraw.h"
#include "toolbox/syswindow.h"

namespace {

constexpr int16_t kPopupMenu = 3096, kTrackMenu = 4200, kFormatMenu = 142;
constexpr t_atom_long kMaxClocks = 100;  // 50 name and mode pairs

const Rect kClockButton = {5, 134, 17, 146};

// An item whose text is taken as it is (no menu metacharacters).
void append_item(MenuHandle m, const char *text) {
  MacAppendMenu(m, (ConstStr255Param) "\x01x");
  Str255 p;
  const size_t n = std::min<size_t>(std::strlen(text), 255);
  p[0] = uint8_t(n);
  std::memcpy(p + 1, text, n);
  SetMenuItemText(m, CountMItems(m), p);
}

// The pop-up at a point of the window with the system font 3 size 10 meanwhile; the chosen
// menu and item (0 when nothing was chosen).
int32_t popup(t_timeline *tl, MenuHandle m, Point local, int16_t item) {
  void *saved = wind_setport(tl->tl_wind);
  if (!saved) return 0;
  LocalToGlobal(&local);
  int16_t family = 3, size = 10;
  sysmenu_setfont(&family, &size);
  const int32_t r = sysmenu_popup(m, local.v, local.h, item);
  sysmenu_setfont(&family, &size);
  if (object_isvalid(tl) && timeline_visible(tl)) MacSetPort((GrafPtr)saved);
  return r;
}

void invert_clock(t_timeline *tl, const Rect &r) {
  void *saved = wind_setport(tl->tl_wind);
  if (!saved) return;
  MacInvertRect(&r);
  MacSetPort((GrafPtr)saved);
}

// Inserts a track playing to the action after the current one; its name is the action's.
void insert_track(t_timeline *tl, t_symbol *action) {
  timeline_setmode(tl, TL_MODE_INSERT);
  // The new track becomes the current one, the previous one's editing ended.
  if (t_track *t = timeline_newtrack(tl, gensym("insert"), action, action)) timeline_selecttrack(tl, t);
  timeline_layouttracks(tl);
  timeline_redraw(tl);
  // Its name is ready to be typed over.
  if (tl->tl_current) track_editname(tl->tl_current);
}

// "Other...": an action chosen as a file; a patcher or an external class by its type.
void insert_file(t_timeline *tl) {
  static const t_fourcc types[3] = {FILETYPE_KELB, FILETYPE_TEXT, FILETYPE_EXTERNAL};
  char name[KEL_MAX_FILENAME] = "";
  short path = 0;
  t_fourcc type = 0;
  if (open_dialog(name, &path, &type, types, 3)) return;
  int16_t kind;
  if (type == FILETYPE_KELB || type == FILETYPE_TEXT) kind = TLACTION_PATCHER;
  else if (type == FILETYPE_EXTERNAL || type == TB_FOURCC('?', '?', '?', '?')) kind = TLACTION_EXTERNAL;
  else return;
  action_register(path, gensym(name), kind);
  insert_track(tl, gensym(name));
}

}  // namespace

void timeline_clockmenu(t_timeline *tl) {
  if (!timeline_visible(tl)) return;
  t_atom list[kMaxClocks];
  t_atom_long count = kMaxClocks;
  setclock_listall(list, &count);
  if (count < 2) return;
  Rect r = kClockButton;
  MacInsetRect(&r, -2, -2);
  invert_clock(tl, r);
  MenuHandle m = NewMenu(kPopupMenu, (ConstStr255Param) "\x00");
  append_item(m, "Internal");
  MacAppendMenu(m, (ConstStr255Param) "\x01-");
  int16_t checked = 1;
  for (t_atom_long i = 0; i + 1 < count; i += 2) {
    t_symbol *name = list[i].a_type == A_SYM ? list[i].a_w.w_sym : gensym("");
    append_item(m, name->s_name);
    if (tl->tl_clockname->s_thing && name == tl->tl_clockname) checked = CountMItems(m);
  }
  CheckItem(m, checked, true);
  MacInsertMenu(m, hierMenu);
  const int32_t chosen = popup(tl, m, Point{r.top, int16_t(r.right + 1)}, 1);
  MacDeleteMenu(kPopupMenu);
  DisposeMenu(m);
  if (!object_isvalid(tl)) return;
  invert_clock(tl, r);
  const int16_t item = int16_t(chosen & 0xFFFF);
  if (item == 1) {
    timeline_setclock(tl, gensym(""));
  } else if (item >= 3 && 2 * (item - 3) < count) {
    const t_atom &a = list[2 * (item - 3)];
    if (a.a_type == A_SYM) timeline_setclock(tl, a.a_w.w_sym);
  }
}

void timeline_trackmenu(t_timeline *tl) {
  if (!timeline_visible(tl)) return;
  MenuHandle m = GetMenu(kTrackMenu), formats = GetMenu(kFormatMenu);
  if (!m || !formats) {
    if (m) DisposeMenu(m);
    if (formats) DisposeMenu(formats);
    return;
  }
  // Item 1 opens the time formats beside it.
  SetItemCmd(m, 1, hMenuCmd);
  SetItemMark(m, 1, kFormatMenu);
  MacInsertMenu(m, hierMenu);
  MacInsertMenu(formats, hierMenu);
  int16_t format = 1;
  if (tl->tl_format == 1) format = 2;
  else if (tl->tl_format == 2 && tl->tl_rate == 24) format = 3;
  else if (tl->tl_format == 2 && tl->tl_rate == 25) format = 4;
  else if (tl->tl_format == 2 && tl->tl_rate == 30) format = 5;
  CheckItem(formats, format, true);
  CheckItem(m, 6, tl->tl_showmute != 0);
  CheckItem(m, 7, tl->tl_updatedisplay != 0);
  if (!timeline_selectedcount(tl)) DisableItem(m, 2), DisableItem(m, 4);
  if (!tl->tl_first) DisableItem(m, 3), DisableItem(m, 5);
  const int32_t chosen = popup(tl, m, Point{tl->tl_menubutton.top, tl->tl_menubutton.left}, 1);
  MacDeleteMenu(kFormatMenu);
  MacDeleteMenu(kTrackMenu);
  DisposeMenu(formats);
  DisposeMenu(m);
  if (chosen && object_isvalid(tl)) timeline_trackmenuselect(tl, int16_t(chosen >> 16), int16_t(chosen & 0xFFFF));
}

void timeline_trackmenuselect(t_timeline *tl, int16_t menu, int16_t item) {
  if (menu == kFormatMenu) {
    static const int32_t formats[5][2] = {{0, 1000}, {1, 120}, {2, 24}, {2, 25}, {2, 30}};
    if (item < 1 || item > 5) return;
    tl->tl_format = formats[item - 1][0];
    tl->tl_rate = formats[item - 1][1];
    timeline_setredraw(tl, 0x0A);
    return;
  }
  if (menu != kTrackMenu) return;
  switch (item) {
    case 2: timeline_collapse(tl, false); break;
    case 3: timeline_collapse(tl, true); break;
    case 4: timeline_expand(tl, false); break;
    case 5: timeline_expand(tl, true); break;
    case 6:
      tl->tl_showmute = !tl->tl_showmute;
      for (t_track *t = tl->tl_first; t; t = t->t_next) t->t_redraw = 0xFFFF;
      timeline_setredraw(tl, 0x40);
      break;
    case 7: tl->tl_updatedisplay = !tl->tl_updatedisplay; break;
    default: break;
  }
}

void timeline_insertmenu(t_timeline *tl) {
  if (!timeline_visible(tl)) return;
  action_checkfolder();
  MenuHandle m = NewMenu(kPopupMenu, (ConstStr255Param) "\x00");
  // The registered actions, then the others, then "Other...".
  std::vector<t_tlaction *> items;
  for (int pass = 0; pass < 2; pass++) {
    bool any = false;
    for (t_tlaction *a = action_first(); a; a = a->next) {
      if ((a->registered != 0) != (pass == 0)) continue;
      append_item(m, a->name->s_name);
      items.push_back(a);
      any = true;
    }
    if (pass == 0 || any) {
      MacAppendMenu(m, (ConstStr255Param) "\x01-");
      items.push_back(nullptr);
    }
  }
  append_item(m, "Other...");
  if (tl->tl_current) {
    char text[64];
    std::snprintf(text, sizeof text, "Track Will Be Inserted After Track %ld", long(tl->tl_current->t_index + 1));
    timeline_status(tl, text);
    timeline_redraw(tl);
  }
  MacInsertMenu(m, hierMenu);
  const int32_t chosen = popup(tl, m, Point{tl->tl_insertbutton.top, tl->tl_insertbutton.left}, 1);
  MacDeleteMenu(kPopupMenu);
  DisposeMenu(m);
  if (!chosen || !object_isvalid(tl)) return;
  const size_t item = size_t(chosen & 0xFFFF);
  if (item >= 1 && item <= items.size()) {
    if (t_tlaction *a = items[item - 1]) insert_track(tl, a->name);
  } else if (item == items.size() + 1) {
    timeline_setmode(tl, TL_MODE_INSERT);
    insert_file(tl);
  }
}

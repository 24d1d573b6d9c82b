// The track's pop-up menus: the locate menu left of the event area (one item per event), the
// add-event menu on an empty spot (one item per registration, editors in submenus), the
// template menu on the action icon, and the making of a new event at a point.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kel/kel_filedialog.h"
#include "kel/kel_fileformat.h"
#include "shell/windows/wind_internal.h"
#include "timeline/timeline_internal.h"
#include "toolbox/syswindow.h"

namespace {

// Builds pop-up menus from a track's lists, shows them through track_popupfn and turns the
// returned number back into an event, a registration with its editor, or a template command. The
// high 16 bits of that number are the menu id and the low 16 bits the item, counted from 1; 0
// means no choice. Menus are taken down before the choice is acted on. A chosen registration and
// editor go to track_newevent, which lets the editor make the event, then links it into the track,
// spools it and selects it.
constexpr int16_t kLocateMenu = 244, kAddMenu = 243, kFirstSubmenu = 245, kMaxSubmenus = 8;
constexpr int16_t kTemplateMenu = 4201;

int32_t popup_default(MenuHandle m, int16_t top, int16_t left) { return sysmenu_popup(m, top, left, 1); }

// Adds the window's top-left corner: with a window at top 100, left 50, the point v 20, h 30
// becomes v 120, h 80. Without a window the point comes back unchanged.
Point to_global(t_timeline *tl, Point p) {
  if (!tl->tl_wind) return p;
  const Rect g = wind_globalrect(tl->tl_wind);
  return Point{int16_t(g.top + p.v), int16_t(g.left + p.h)};
}

// The pop-up with the system font at 3, size 10 meanwhile.
int32_t popup(MenuHandle m, Point global) {
  int16_t family = 3, size = 10;
  sysmenu_setfont(&family, &size);
  const int32_t r = track_popupfn(m, global.v, global.h);
  sysmenu_setfont(&family, &size);
  return r;
}

// An item text at most 255 characters long.
void append(MenuHandle m, const std::string &text) { sysmenu_appenditem(m, text.substr(0, 255).c_str()); }

std::string event_item(t_track *t, t_tlevent *e) {
  // timeline_formattime writes at most 32 bytes, terminator included, so this size must not
  // shrink.
  char start[32];
  timeline_formattime(t->t_tl, e->e_start, start);
  if (zgetfn(e, gensym("describe"))) {
    char buf[256] = "";
    object_method(e, gensym("describe"), buf);
    buf[255] = 0;
    return std::string(start) + "   " + buf;
  }
  std::string label = e->e_label ? e->e_label->s_name : "";
  // A long label keeps its first 30 characters plus one closing character, so 31 at most.
  if (label.size() > 30) label = label.substr(0, 30) + char(0xC9);
  return std::string(start) + "   " + label + " (" + (e->e_type ? e->e_type->s_name : "") + ")";
}

int editor_count(t_tlreceiver *r) {
  int n = 0;
  for (t_tleditor *ed = r->type ? r->type->editors : nullptr; ed; ed = ed->next) n++;
  return n;
}

// The registrations in list order, as the menu shows them.
std::vector<t_tlreceiver *> registrations(t_track *t) {
  std::vector<t_tlreceiver *> regs;
  for (t_tlreceiver *r = t->t_regs; r; r = r->next) regs.push_back(r);
  return regs;
}

}  // namespace

int32_t (*track_popupfn)(MenuHandle m, int16_t top, int16_t left) = popup_default;

void track_locatemenu(t_track *t, Point p) {
  // The mode changes before the check for events, so a track with none still ends up in
  // TRACK_EVENTS.
  track_setmode(t, TRACK_EVENTS);
  if (!t->t_first) return;
  MenuHandle m = sysmenu_new(kLocateMenu, "");
  if (!m) return;
  sysmenu_appenditem(m, "(Locate To Event:");
  std::vector<t_tlevent *> events;
  for (t_tlevent *e = t->t_first; e; e = e->e_next) {
    events.push_back(e);
    append(m, event_item(t, e));
  }
  sysmenu_insertsubmenu(m);
  const int32_t r = popup(m, to_global(t->t_tl, p));
  sysmenu_deletemh(m);
  sysmenu_dispose(m);
  const int item = r & 0xFFFF;
  if (!r || item < 1) return;
  // Item 1 is the heading, so events start at item 2: item 2 gives index 0, item 5 gives index 3.
  // An answer of 1 is treated as the first event.
  const size_t k = item <= 1 ? 0 : size_t(item - 2);
  if (k < events.size()) timeline_locate(t->t_tl, events[k]->e_start);
}

void track_addeventmenu(t_track *t, Point p) {
  MenuHandle m = sysmenu_new(kAddMenu, "");
  if (!m) return;
  const std::vector<t_tlreceiver *> regs = registrations(t);
  std::vector<MenuHandle> subs;
  std::vector<t_tlreceiver *> items;  // the registration of each item (the separator is null)
  for (t_tlreceiver *r : regs) {
    if (r->target == gensym("marker") && !items.empty()) {
      sysmenu_appendseparator(m);
      // The separator takes up a menu position, so it needs an entry here too; otherwise every
      // later item number would pick the wrong registration.
      items.push_back(nullptr);
    }
    const int editors = editor_count(r);
    // Once eight submenus exist, a further registration with several editors becomes a plain item,
    // and choosing it takes its first editor.
    if (editors >= 2 && int(subs.size()) < kMaxSubmenus) {
      const int16_t id = int16_t(kFirstSubmenu + subs.size());
      MenuHandle sub = sysmenu_new(id, r->target->s_name);
      for (t_tleditor *ed = r->type->editors; ed; ed = ed->next) append(sub, ed->name->s_name);
      sysmenu_insertsubmenu(sub);
      subs.push_back(sub);
      append(m, r->target->s_name);
      SetItemCmd(m, sysmenu_itemcount(m), hMenuCmd);
      // For a hierarchical item the mark holds the submenu's id, and a mark is one byte. The ids
      // run from 245 to 252, so they fit; a higher first id or more submenus could pass 255.
      SetItemMark(m, sysmenu_itemcount(m), id);
    } else if (editors == 1 && r->key) {
      t_tleditor *ed = r->type->editors;
      append(m, std::string(r->target->s_name) + ":" + ed->name->s_name + ":" + r->key->s_name);
    } else {
      append(m, r->target->s_name);
    }
    items.push_back(r);
  }
  sysmenu_insertsubmenu(m);
  const int32_t choice = items.empty() ? 0 : popup(m, to_global(t->t_tl, p));
  const int16_t menu = int16_t(choice >> 16), item = int16_t(choice & 0xFFFF);
  t_tlreceiver *reg = nullptr;
  t_tleditor *ed = nullptr;
  if (choice && menu == kAddMenu && item >= 1 && size_t(item) <= items.size()) {
    reg = items[size_t(item - 1)];
    // An item of the main menu stands for the registration's first editor. A separator leaves both
    // null, which ends as no choice.
    ed = reg && reg->type ? reg->type->editors : nullptr;
  } else if (choice && menu >= kFirstSubmenu && menu < kFirstSubmenu + int16_t(subs.size())) {
    // The registration whose submenu it is, and its editor by position.
    int k = menu - kFirstSubmenu, seen = 0;
    // Submenus went to the first registrations with two or more editors, in this same order, so
    // counting those again finds the owner. Menu 246 gives k = 1, the second such registration.
    // The test must stay in step with the one that built the submenus.
    for (t_tlreceiver *r : items) {
      if (!r || editor_count(r) < 2) continue;
      if (seen++ == k) {
        reg = r;
        break;
      }
    }
    if (reg) {
      ed = reg->type->editors;
      for (int i = 1; ed && i < item; i++) ed = ed->next;
    }
  }
  for (MenuHandle s : subs) {
    sysmenu_deletemh(s);
    sysmenu_dispose(s);
  }
  sysmenu_deletemh(m);
  sysmenu_dispose(m);
  if (!reg || !ed) {
    track_setmode(t, TRACK_IDLE);
    return;
  }
  track_newevent(t, reg, ed, p);
  if (t->t_tl->tl_wind) wind_select(t->t_tl->tl_wind);
}

void track_templatemenu(t_track *t) {
  t_timeline *tl = t->t_tl;
  MenuHandle m = GetMenu(kTemplateMenu);
  if (!m) return;
  sysmenu_insertsubmenu(m);
  // At the icon box's top-right corner.
  const int32_t r = popup(m, to_global(tl, Point{int16_t(t->t_top + 3), 35}));
  sysmenu_deletemh(m);
  DisposeMenu(m);
  const int item = r & 0xFFFF;
  if (!r) return;
  if (item == 1) {
    char name[KEL_MAX_FILENAME] = "";
    short path = 0;
    t_fourcc type = 0;
    const t_fourcc types[2] = {FILETYPE_TEXT, FILETYPE_KELB};
    if (open_dialog(name, &path, &type, types, 2)) return;
    // The template's track lines go to this track.
    t_object *saved = sym_TR()->s_thing;
    sym_TR()->s_thing = (t_object *)t;
    timeline_readtemplate(tl, gensym(name));
    sym_TR()->s_thing = saved;
  } else if (item == 2 && tl->tl_wind) {
    // The save runs with this track alone marked as selected and the window in track selection
    // mode. The modes are stored in list order and handed back in the same order, so the user's
    // own selection survives.
    std::vector<int16_t> modes;
    for (t_track *u = tl->tl_first; u; u = u->t_next) {
      modes.push_back(u->t_mode);
      u->t_mode = u == t ? TRACK_SELECTED : TRACK_IDLE;
    }
    const int16_t wmode = tl->tl_wmode;
    tl->tl_wmode = TL_MODE_TRACKSEL;
    const char fixed = tl->tl_wind->w_fixedtitle;
    tl->tl_wind->w_fixedtitle = 1;
    wind_saveas(tl->tl_wind);
    tl->tl_wind->w_fixedtitle = fixed;
    tl->tl_wmode = wmode;
    size_t i = 0;
    for (t_track *u = tl->tl_first; u && i < modes.size(); u = u->t_next) u->t_mode = modes[i++];
  }
}

// Returns null when the editor has no click method or makes no event. The registration may be
// null, and the event then has no receiver. The point is in window coordinates.
t_tlevent *track_newevent(t_track *t, t_tlreceiver *reg, t_tleditor *ed, Point p) {
  t_timeline *tl = t->t_tl;
  if (!ed || !ed->click) return nullptr;
  int32_t time = timeline_posToMS(tl, p.h);
  if (time < 0) time = 0;
  // The editor gets the height within the track, not within the window.
  const int16_t top = int16_t(p.v - t->t_top);
  Rect clip;
  void *saved = track_setport(t);
  track_clipBegin(t, &clip);
  // Both symbols point at the timeline while the editor's click runs, and their old bindings
  // return right after it, even when no event was made.
  t_object *savedTL = sym_TL()->s_thing, *savedTP = sym_TP()->s_thing;
  sym_TL()->s_thing = (t_object *)tl;
  sym_TP()->s_thing = (t_object *)tl;
  auto *e = (t_tlevent *)ed->click(reg && reg->type ? reg->type->name : nullptr, reg ? reg->target : nullptr, t,
                                   reg && reg->list ? reg->list->receiver : nullptr, time, top,
                                   reg ? reg->key : nullptr);
  sym_TL()->s_thing = savedTL;
  sym_TP()->s_thing = savedTP;
  newest_object_set((t_object *)tl);
  track_clipEnd(t);
  if (saved) MacSetPort((GrafPtr)saved);
  if (!e) return nullptr;
  // The editor's rectangle is in window coordinates, but the event keeps it relative to its track
  // so that moving the track doesn't disturb it. With the track's top at 60, 75 to 95 becomes 15
  // to 35.
  if (e->e_rect) {
    e->e_rect->top = int16_t(e->e_rect->top - t->t_top);
    e->e_rect->bottom = int16_t(e->e_rect->bottom - t->t_top);
  }
  e->e_receivers = reg ? reg->list : nullptr;
  e->e_receiver = reg && reg->list ? reg->list->receiver : nullptr;
  e->e_editor = ed;
  track_deselectall(t);
  {
    // The cached read position is cleared and the event linked under one lock, so code excluded by
    // it can't see the changed list with the old position.
    OverdriveLock lock;
    t->t_lastread = nullptr;
    track_insertevent(t, e);
  }
  // The eventvis method works in window coordinates, so the rectangle is shifted down for the call
  // and back up afterwards. Both shifts must use the same track top.
  if (zgetfn(e, gensym("eventvis")) && e->e_rect) {
    e->e_rect->top = int16_t(e->e_rect->top + t->t_top);
    e->e_rect->bottom = int16_t(e->e_rect->bottom + t->t_top);
    object_method(e, gensym("eventvis"));
    e->e_rect->top = int16_t(e->e_rect->top - t->t_top);
    e->e_rect->bottom = int16_t(e->e_rect->bottom - t->t_top);
  }
  event_spool(e);
  track_selectevent(t, e);
  track_setmode(t, e->e_takesinput ? TRACK_EDITEVENT : TRACK_EVENTS);
  track_findnext(t);
  // The sum is made in 64 bits so a late, long event can't overflow it. An event at 58000 lasting
  // 4000 on a display of 60000 ends at 62000 and stretches the display to 62100.
  const int64_t end = int64_t(e->e_start) + e->e_duration;
  if (end > tl->tl_displaysize) tl->tl_displaysize = int32_t(end + 100);
  timeline_setdirty(tl);
  return e;
}

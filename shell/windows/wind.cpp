// The window object: the record behind every patcher, editor, table and console window. It
// keeps the window's rectangle, title, file and flags while the window is hidden; while shown it
// owns one window of the Toolbox desktop whose reference constant is the wind.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kel/kel.h"
#include "kel/kel_path.h"
#include "kel/kel_wind.h"
#include "patcher/patcher_internal.h"
#include "shell/docwindow.h"
#include "shell/shell_internal.h"
#include "shell/windows/insp_window.h"
#include "shell/windows/wind_internal.h"
#include "toolbox/files.h"
#include "toolbox/fonts.h"
#include "toolbox/quickdraw.h"
#include "toolbox/resources.h"
#include "toolbox/syswindow.h"

// Keeps a record for each window and builds the desktop window from it on demand. wind_new settles
// place and flags, wind_vis creates or raises the window, and wind_invis takes it away while the
// record stays, so the other calls must work in both states. Window and wind point at each other
// through the reference constant and w_syswind, and the live list tells whether such a pointer
// still holds. wind_close questions the owner, then the user, before the owner's "close" may free
// everything. The counter here is above zero while this code makes, shows or selects an ordinary
// window.
int wind_changeguard = 0;

namespace {

t_class *wind_class = nullptr;
std::vector<t_wind *> live;  // every wind not yet freed, for checking reference constants

// Twelve stagger places for windows made without an origin, with how many windows hold each.
constexpr int kStaggers = 12;
int stagger_use[kStaggers];

// A callback that wind_attached_call runs when its flags share a bit with the flag of the call.
struct Attached {
  int flags;
  void (*fn)(void *data, Point local);
  void *data;
};
using AttachedList = std::vector<Attached>;

}  // namespace

// Gives the stagger place back once: 127 marks a wind without one, so a second call changes
// nothing. The count is tested because wind_reset can clear the counts while winds still hold
// places.
void wind_freeslot(t_wind *w) {
  if (w->w_staggerslot >= 0 && w->w_staggerslot < kStaggers && stagger_use[(int)w->w_staggerslot] > 0)
    stagger_use[(int)w->w_staggerslot]--;
  w->w_staggerslot = 127;
}

namespace {

// The wind leaves the live list last; from then on wind_islive turns down pointers to it that
// others still hold.
void *wind_free(t_wind *w) {
  wind_invis(w);
  std::erase(live, w);
  return nullptr;
}

// The area a window is placed in, relative to its origin: the frame's client area, or the whole
// desktop for floating and top-level windows.
Rect placement_area(t_atom_long flags) {
  Rect r;
  if (flags & (WIND_FLOATING | WIND_TOPLEVEL)) {
    tb_desktop_getrect(&r);
    return r;
  }
  GetRegionBounds(GetGrayRgn(), &r);
  // Moved to start at 0, 0, since these rectangles count from the client origin: an area from 100,
  // 30 to 1100, 730 becomes 1000 wide and 700 high.
  return Rect{0, 0, int16_t(r.bottom - r.top), int16_t(r.right - r.left)};
}

// The title as the window shows it: a patcher's one pair of enclosing brackets removed.
std::string shown_title(const t_wind *w) {
  std::string t = w->w_title;
  // Only the shown text loses its brackets: "[reverb]" appears as "reverb", while w_title keeps
  // them and the save question shows them.
  if (w->w_owner && ispatcher(w->w_owner) && t.size() >= 2 && t.front() == '[' && t.back() == ']')
    t = t.substr(1, t.size() - 2);
  return t;
}

// Titles are at most 79 characters, so they always fit.
void to_pstr(const std::string &s, Str255 out) {
  if (tb_cstr_to_pstr(s.c_str(), out) != noErr) out[0] = 0;
}

// The Toolbox decorations of a window from its kind and flags.
int16_t proc_id(const t_wind *w) {
  if (w->w_kind == WIND_KINDFLOATING) return floatProc;
  if (w->w_kind == 2 || w->w_kind == 3) return w->w_kind;
  if (w->w_notitle) return plainDBox;
  const int16_t kind = w->w_kind == 512 ? 0 : w->w_kind;
  // The variants add up: 4 takes the grow box away and 8 adds the zoom box. Kind 0 with both boxes
  // gives 8, and with a zoom box but no grow box 12.
  return int16_t(kind + (w->w_growbox ? 0 : 4) + (w->w_zoombox ? 8 : 0));
}

bool has_goaway(const t_wind *w) { return w->w_closebox && w->w_kind != 2 && w->w_kind != 3 && !w->w_notitle; }

void show_title(t_wind *w) {
  // A hidden window needs nothing here, as make_window reads the title when it builds the window.
  if (!w->w_vis || !w->w_syswind) return;
  Str255 t;
  to_pstr(w->w_kind == 2 || w->w_kind == 3 ? std::string() : shown_title(w), t);
  SetWTitle((WindowPtr)w->w_syswind, t);
}

// The window-change guard is left alone for floating windows and those that stay behind.
bool guards(const t_wind *w) { return !(w->w_flags & (WIND_FLOATING | WIND_STAYSBEHIND)); }

// The window's content on the desktop, at most the desktop's size: a rectangle kept while the
// window was hidden (from a document or a "size" change) never makes more pixels than can show.
Rect pixel_bounds(const t_wind *w) {
  Rect r = wind_globalrect(w), desk;
  tb_desktop_getrect(&desk);
  // On a desktop 1920 wide, a width of 0 becomes 1 and one of 5000 becomes 1920. The wind's own
  // rectangle is not changed.
  r.right = int16_t(r.left + std::clamp(r.right - r.left, 1, desk.right - desk.left));
  r.bottom = int16_t(r.top + std::clamp(r.bottom - r.top, 1, desk.bottom - desk.top));
  return r;
}

// Creates the window hidden, lets the owner prepare it in "preshowwindow", then shows it. The wind
// goes in as reference constant, which is how wind_fromwindow finds the way back. When creation
// fails the wind stays hidden.
void make_window(t_wind *w, bool behind_front) {
  const Rect bounds = pixel_bounds(w);
  Str255 title;
  to_pstr(w->w_kind == 2 || w->w_kind == 3 ? std::string() : shown_title(w), title);
  // -1 asks for the place in front. With behind_front the new window goes right behind the front
  // document window, if there is one.
  WindowPtr behind = (WindowPtr)-1;
  if (behind_front)
    if (WindowPtr front = FrontNonFloatingWindow()) behind = front;
  // Worked out once, so that each raising of the guard is matched by its lowering even if the
  // owner changes the flags in between.
  const bool guard = guards(w);
  if (guard) wind_changeguard++;
  WindowPtr win = NewCWindow(nullptr, &bounds, title, false, proc_id(w), behind, has_goaway(w), (intptr_t)w);
  if (guard) wind_changeguard--;
  if (!win) {
    error("wind: no room for a window of %d by %d", bounds.right - bounds.left, bounds.bottom - bounds.top);
    return;
  }
  if (w->w_flags & WIND_TOPLEVEL) tb_window_setlayer(win, kWindowLayerTopLevel);
  w->w_syswind = win;
  w->w_vis = 1;
  // A new window comes up zoomed when the active document window is.
  WindowPtr active = docwindow_active();
  const bool zoomed = active && active != win && reinterpret_cast<WindowPeek>(active)->spareFlag &&
                      w->w_kind != WIND_KINDFLOATING && !(w->w_flags & WIND_TOPLEVEL);
  if (method m = wind_ownermethod(w, "preshowwindow")) m(w->w_owner, w);
  if (!wind_islive(w) || w->w_syswind != win) return;  // the owner hid or freed it
  if (guard) wind_changeguard++;
  syswindow_show(win);
  if (guard) wind_changeguard--;
  if (w->w_kind != WIND_KINDFLOATING && !(w->w_flags & WIND_TOPLEVEL)) docwindow_shown(win);
  wind_makescrollbars(w);
  if (zoomed) {
    ZoomWindow(win, inZoomOut, false);
    // Zooming changed the window and not the wind, so the rectangle is read back.
    wind_syncrect(w);
  }
  GrafPtr saved;
  GetPort(&saved);
  // Font and size belong to the current port, so the window's port is made current for them and
  // the former one put back.
  MacSetPort(win);
  TextFont(w->w_font);
  TextSize(w->w_fontsize);
  wind_clipcontent(w);
  MacSetPort(saved);
}

// A window the wind was given joins the window list and shows.
void show_wrapped(t_wind *w) {
  auto *win = (WindowPtr)w->w_syswind;
  if (!win) return;
  syswindow_show(win);
  w->w_vis = 1;
  if (w->w_kind != WIND_KINDFLOATING) docwindow_shown(win);
  GrafPtr saved;
  GetPort(&saved);
  MacSetPort(win);
  TextFont(w->w_font);
  TextSize(w->w_fontsize);
  MacSetPort(saved);
}

// The frame's client origin on the desktop.
Point client_origin() {
  Rect r;
  GetRegionBounds(GetGrayRgn(), &r);
  return Point{r.top, r.left};
}

// The save question of a window, named by its owner's class.
std::string question_text(const t_wind *w) {
  return wind_closequestion(w->w_owner ? object_classname(w->w_owner)->s_name : "window", w->w_title);
}

// Calls the owner's "close" with the lockout flag set; the owner may free the wind.
void owner_close(t_wind *w, method close) {
  // The former value is kept and put back, so a close inside another close does not lift the outer
  // lockout.
  const short lockout = lockout_set(1);
  close(w->w_owner);
  lockout_set(lockout);
}

// The fields the creation flags set.
void apply_flags(t_wind *w, t_atom_long flags, int width) {
  w->w_flags = int32_t(flags | WIND_ALWAYS);
  w->w_scrollstep = 10;
  w->w_growbox = (flags & WIND_GROWBOX) != 0;
  w->w_closebox = (flags & WIND_CLOSEBOX) != 0;
  w->w_hashscroll = (flags & WIND_HSCROLL) != 0;
  w->w_hasvscroll = (flags & WIND_VSCROLL) != 0;
  w->w_fixedtitle = (flags & WIND_FIXEDTITLE) != 0;
  w->w_cornergrow = (flags & WIND_CORNERGROW) != 0;
  w->w_hasdivider = (flags & WIND_DIVIDER) != 0;
  w->w_zoombox = (flags & WIND_ZOOMBOX) != 0;
  w->w_clickselects = (flags & WIND_CLICKSELECTS) != 0;
  w->w_staysbehind = (flags & WIND_STAYSBEHIND) != 0;
  w->w_noclip = (flags & WIND_NOCLIP) != 0;
  // The first match wins. A window with both WIND_NOTITLE and WIND_FLOATING gets kind 2, yet
  // guards and placement_area still treat it as floating, because they read w_flags.
  w->w_kind = (flags & WIND_KIND512) ? 512 : (flags & WIND_NOTITLE) ? 2 : (flags & WIND_FLOATING) ? WIND_KINDFLOATING : 0;
  // Held between 0 and 265: a width of 300 gives 155, 500 gives 355 and so 265, and 100 gives -45
  // and so 0.
  if ((flags & WIND_HSCROLL) && (flags & WIND_DIVIDER)) w->w_divider = int16_t(std::clamp(width - 145, 0, 265));
}

// The window services the patcher layer calls.
const t_windowservice services = {wind_new,       wind_vis,      wind_invis,      wind_settitle, wind_front,
                                   wind_next,      wind_filename, wind_redecorate, wind_setrect,  placement_area,
                                   frame_fullscreen};

}  // namespace

std::string wind_closequestion(const char *kind, const char *title) {
  Str255 p;
  // A missing string leaves p empty, and the built-in wording is used instead.
  GetIndString(p, 4009, 1);
  std::string format = p[0] ? std::string(reinterpret_cast<const char *>(p + 1), p[0])
                            : std::string("Save changes to the %s \xE2\x80\x9C%s\xE2\x80\x9D before closing?");
  const char *fill[2] = {kind, title};
  std::string out;
  int used = 0;
  for (size_t i = 0; i < format.size(); i++) {
    // Filled in by hand and not by printf: other percent signs and a third %s come out as they
    // stand, and inserted text is not scanned again, so a title such as "50%s" stays whole.
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' && used < 2) {
      out += fill[used++];
      i++;
    } else {
      out += format[i];
    }
  }
  return out;
}

void wind_init(void) {
  if (!wind_class) {
    wind_class = class_new("wind", nullptr, (method)wind_free, sizeof(t_wind), nullptr, 0);
    if (wind_class) wind_class->c_noheader = 1;
  }
  patcher_windowservice_install(&services);
  patcher_inspector = [](t_object *x, t_patcher *p, t_box *b) { inspector_open(x, p, b); };
}

void wind_reset(void) {
  std::fill(std::begin(stagger_use), std::end(stagger_use), 0);
  wind_changeguard = 0;
}

// Compares addresses and reads nothing through w, so it may be asked about a wind already freed.
bool wind_islive(const t_wind *w) { return w && std::find(live.begin(), live.end(), w) != live.end(); }

t_wind *wind_fromwindow(WindowPtr win) {
  if (!win) return nullptr;
  // A window that is not a wind's may hold any value here, so it is checked against the live list
  // before use. The second test refuses a wind that no longer has this window.
  auto *w = reinterpret_cast<t_wind *>(GetWRefCon(win));
  return wind_islive(w) && w->w_syswind == win ? w : nullptr;
}

// Floating and top-level winds keep desktop coordinates already, so nothing is added for them.
Point wind_origin(const t_wind *w) {
  if (w->w_flags & (WIND_FLOATING | WIND_TOPLEVEL)) return Point{0, 0};
  return client_origin();
}

Rect wind_globalrect(const t_wind *w) {
  const Point o = wind_origin(w);
  // With the client origin 100 across and 30 down, a wind at left 35, top 85 lands at 135, 115.
  return Rect{int16_t(w->w_top + o.v), int16_t(w->w_left + o.h), int16_t(w->w_bottom + o.v), int16_t(w->w_right + o.h)};
}

// Gives null for no wind, no owner, a dead owner or a missing method, so callers need test nothing
// but the result.
method wind_ownermethod(const t_wind *w, const char *selector) {
  if (!w || !w->w_owner || !object_isvalid(w->w_owner)) return nullptr;
  return zgetfn(w->w_owner, gensym(selector));
}

void wind_select(t_wind *w) {
  if (!w || !w->w_vis || !w->w_syswind) return;
  const bool guard = guards(w);
  if (guard) wind_changeguard++;
  SelectWindow((WindowPtr)w->w_syswind);
  if (guard) wind_changeguard--;
  if (w->w_kind != WIND_KINDFLOATING) docwindow_shown((WindowPtr)w->w_syswind);
}

// The list lasts until wind_invis deletes it, so callbacks must be attached again once the window
// has been hidden. The data pointer stays the caller's to free.
void wind_attach(t_wind *w, int flags, void (*fn)(void *data, Point local), void *data) {
  if (!w || !fn) return;
  if (!w->w_attached) w->w_attached = new AttachedList;
  static_cast<AttachedList *>(w->w_attached)->push_back(Attached{flags, fn, data});
}

void wind_attached_call(t_wind *w, int flag, Point local) {
  if (!w->w_attached) return;
  const AttachedList list = *static_cast<AttachedList *>(w->w_attached);  // a callback may attach more
  for (const Attached &a : list)
    if (a.flags & flag) a.fn(a.data, local);
}

void wind_redecorate(t_wind *w) {
  if (!w) return;
  if (!w->w_vis || !w->w_syswind) return;  // shown with them next time
  WindowPtr win = (WindowPtr)w->w_syswind;
  tb_window_setdecor(win, proc_id(w), has_goaway(w));
  // Floating is tested first, so a floating kind that also has WIND_TOPLEVEL goes to the floating
  // layer.
  tb_window_setlayer(win, w->w_kind == WIND_KINDFLOATING ? kWindowLayerFloating
                          : (w->w_flags & WIND_TOPLEVEL)  ? kWindowLayerTopLevel
                                                          : kWindowLayerDocument);
  // The content keeps its place and pixels on the desktop: the frame grows or shrinks around it.
  show_title(w);
  wind_syncscrollbars(w);
}

// Takes left, top, right, bottom, which is not the order of Rect. Reversed sides are pulled
// together into an empty rectangle. A hidden wind just stores the values for its next showing.
void wind_setrect(t_wind *w, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  if (!w) return;
  w->w_left = left;
  w->w_top = top;
  w->w_right = std::max(left, right);
  w->w_bottom = std::max(top, bottom);
  if (!w->w_vis || !w->w_syswind) return;
  WindowPtr win = (WindowPtr)w->w_syswind;
  const Rect g = pixel_bounds(w);
  ASI_MoveWindow(win, g.left, g.top, false);
  SizeWindow(win, int16_t(g.right - g.left), int16_t(g.bottom - g.top), true);
  GrafPtr saved;
  GetPort(&saved);
  MacSetPort(win);
  // The whole content is erased and marked for drawing, not just the part that sizing uncovered.
  EraseRect(&win->portRect);
  InvalRect(&win->portRect);
  MacSetPort(saved);
  // The window may be smaller than asked for, as pixel_bounds limits it, so the wind takes back
  // the real rectangle.
  wind_syncrect(w);
}

namespace {

// What wind_fullscreen has to give back. rect is in the order of wind_setrect: left, top, right,
// bottom.
struct FullScreen {
  t_wind *w;
  int16_t rect[4];
  int16_t kind;
  char notitle, growbox;
};
// wind_invis drops a wind's entry, and freeing a wind goes through it, so no entry outlives its
// wind.
std::vector<FullScreen> fullscreen;

}  // namespace

void wind_fullscreen(t_wind *w, int on) {
  if (!w) return;
  auto it = std::find_if(fullscreen.begin(), fullscreen.end(), [w](const FullScreen &f) { return f.w == w; });
  if (on) {
    // Saving again would store the full-screen rectangle as the ordinary one and lose the real
    // one.
    if (it != fullscreen.end()) return;
    fullscreen.push_back(FullScreen{w, {w->w_left, w->w_top, w->w_right, w->w_bottom}, w->w_kind, w->w_notitle, w->w_growbox});
    const Rect area = placement_area(w->w_flags);
    // Except for floating windows and kinds 2 and 3, this makes proc_id choose plainDBox, and
    // has_goaway drops the close box.
    w->w_notitle = 1;
    w->w_growbox = 0;
    wind_redecorate(w);
    wind_setrect(w, area.left, area.top, area.right, area.bottom);
    return;
  }
  if (it == fullscreen.end()) return;
  // Copied out first, because the erase below ends the entry the iterator points at.
  const FullScreen f = *it;
  fullscreen.erase(it);
  w->w_kind = f.kind;
  w->w_notitle = f.notitle;
  w->w_growbox = f.growbox;
  wind_redecorate(w);
  wind_setrect(w, f.rect[0], f.rect[1], f.rect[2], f.rect[3]);
}

void wind_bringintoview(t_wind *w) {
  if (!w) return;
  const Rect area = placement_area(w->w_flags);
  auto inside = [&](int h, int v) { return h >= area.left && h <= area.right && v >= area.top && v <= area.bottom; };
  // Both corners must be inside, edges included. In an area of 1000 by 700, a window from 900, 600
  // to 1300, 900 moves to 100, 100 and keeps its size, ending at 500, 400.
  if (inside(w->w_left, w->w_top) && inside(w->w_right, w->w_bottom)) return;
  const int width = w->w_right - w->w_left, height = w->w_bottom - w->w_top;
  const int16_t left = int16_t(area.left + 100), top = int16_t(area.top + 100);
  wind_setrect(w, left, top, int16_t(left + width), int16_t(top + height));
  if (w->w_flags & WIND_TOPLEVEL) wind_select(w);
}

// Hidden winds are not counted even when changed, as wind_front and wind_next pass over them.
int wind_countdirty(void) {
  int n = 0;
  for (t_wind *w = wind_front(); w; w = wind_next(w))
    if (w->w_dirty && !w->w_noask) n++;
  return n;
}

void wind_cleanall(void) {
  for (t_wind *w = wind_front(); w; w = wind_next(w)) w->w_dirty = 0;
}

void wind_closeall(void) {
  // Collected first, because closing takes windows out of the list being walked. The live test
  // covers winds freed along with an earlier one, and a window that refuses to close does not stop
  // the rest.
  std::vector<t_wind *> all;
  for (t_wind *w = wind_front(); w; w = wind_next(w)) all.push_back(w);
  for (t_wind *w : all)
    if (wind_islive(w)) wind_close(w);
}

void wind_invalidateall(void) {
  for (t_wind *w = wind_front(); w; w = wind_next(w)) {
    GrafPtr saved;
    GetPort(&saved);
    MacSetPort((WindowPtr)w->w_syswind);
    EraseRect(&((WindowPtr)w->w_syswind)->portRect);
    InvalRect(&((WindowPtr)w->w_syswind)->portRect);
    MacSetPort(saved);
  }
}

extern "C" {

t_wind *wind_new(void *owner, int16_t left, int16_t top, int16_t right, int16_t bottom, t_atom_long flags) {
  if (!wind_class) return nullptr;
  auto *w = (t_wind *)object_alloc(wind_class);
  if (!w) return nullptr;
  live.push_back(w);
  w->w_owner = owner;
  w->w_staggerslot = 127;
  const Rect area = placement_area(flags);
  const int areaw = area.right - area.left, areah = area.bottom - area.top;
  int l = left, t = top, width = right - left, height = bottom - top;
  if (!left && !top) {
    // Right and bottom are a width and a height: the least used of the twelve places.
    int best = 0;
    // The place with the fewest windows wins, the lowest number on a tie. Place 3 puts the corner
    // at 3 * 10 + 5 = 35 across and 3 * 15 + 40 = 85 down.
    for (int i = 1; i < kStaggers; i++)
      if (stagger_use[i] < stagger_use[best]) best = i;
    stagger_use[best]++;
    w->w_staggerslot = (signed char)best;
    l = best * 10 + 5;
    t = best * 15 + 40;
    width = std::min<int>(right, areaw - 110);
    height = std::min<int>(bottom, areah - 95);
  } else {
    const int title = (flags & WIND_NOTITLE) ? 23 : 38;
    // Leaves at least 50 pixels of the area to the right of the corner and below it.
    l = std::min(l, area.right - 50);
    t = std::min(t, area.bottom - 50);
    // In an area of 1000 by 700 with a title, a width over 1000 becomes 990, and a height over 662
    // becomes 700 - 38 - 10 = 652.
    if (width > areaw) width = areaw - 10;
    if (height > areah - title) height = areah - title - 10;
  }
  // A small area can make the sums above negative.
  width = std::max(width, 0);
  height = std::max(height, 0);
  w->w_left = int16_t(l);
  w->w_top = int16_t(t);
  w->w_right = int16_t(l + width);
  w->w_bottom = int16_t(t + height);
  // Needs the final width for the divider, and must come before wind_vis, which builds the window
  // from these fields.
  apply_flags(w, flags, width);
  w->w_ownswindow = 1;
  w->w_font = int16_t(kel_settings.deffont);
  w->w_fontsize = int16_t(kel_settings.deffontsize);
  std::snprintf(w->w_title, sizeof w->w_title, "Untitled");
  if (flags & WIND_SHOW) wind_vis(w);
  return w;
}

// A shown wind is brought to the front, a wrapped window is shown, and otherwise a new window is
// made.
void wind_vis(t_wind *w) {
  if (!w) return;
  if (w->w_vis && w->w_syswind) {
    wind_select(w);
    return;
  }
  if (!w->w_ownswindow) {
    show_wrapped(w);
    return;
  }
  make_window(w, false);
}

// A wind already shown keeps its place in the order, where wind_vis would raise it.
void wind_backvis(t_wind *w) {
  if (!w || (w->w_vis && w->w_syswind)) return;
  if (!w->w_ownswindow) {
    show_wrapped(w);
    return;
  }
  make_window(w, true);
}

// Hides the window but keeps the record, so wind_vis can show it again. The stagger place,
// attached callbacks and full-screen state are given up even when it was hidden already.
void wind_invis(t_wind *w) {
  if (!w) return;
  wind_freeslot(w);
  delete static_cast<AttachedList *>(w->w_attached);
  w->w_attached = nullptr;
  std::erase_if(fullscreen, [w](const FullScreen &f) { return f.w == w; });
  auto *win = (WindowPtr)w->w_syswind;
  const bool shown = w->w_vis;
  w->w_vis = 0;
  wind_drag_forget(w);
  if (!w->w_ownswindow) {
    // A wrapped window stays its creator's: hidden, and still the wind's.
    if (shown && win && GetWRefCon(win) == (intptr_t)w) {
      docwindow_forget(win);
      syswindow_hide(win);
    }
    return;
  }
  // Cleared before the window is disposed of, so that wind_fromwindow finds no wind for it
  // meanwhile.
  w->w_syswind = nullptr;
  wind_forgetscrollbars(w);
  // The window may be gone already when the desktop was reset under it.
  if (!win || GetWRefCon(win) != (intptr_t)w) return;
  auto *peek = reinterpret_cast<WindowPeek>(win);
  if (peek->spareFlag) {
    // A zoomed window keeps its ordinary place.
    const Point o = wind_origin(w);
    // The user state is in desktop coordinates: with the client origin 100 across, a left of 135
    // is kept as 35.
    const Rect &r = peek->qdUserState;
    w->w_left = int16_t(r.left - o.h);
    w->w_top = int16_t(r.top - o.v);
    w->w_right = int16_t(r.right - o.h);
    w->w_bottom = int16_t(r.bottom - o.v);
  }
  docwindow_forget(win);
  DisposeWindow(win);
}

// Wraps a window made elsewhere. It takes no stagger place, and w_ownswindow at 0 makes wind_invis
// hide the window without disposing of it.
t_wind *wind_newfrom(void *owner, void *window, t_atom_long flags) {
  auto *win = static_cast<WindowPtr>(window);
  if (!wind_class || !win) return nullptr;
  auto *w = (t_wind *)object_alloc(wind_class);
  if (!w) return nullptr;
  live.push_back(w);
  w->w_owner = owner;
  w->w_staggerslot = 127;
  const Rect &p = win->portRect;
  apply_flags(w, flags, p.right - p.left);
  // A visible window's place is its desktop position less the origin. For a hidden one the corner
  // of its port rectangle is used as it is, with no origin taken off.
  Point o = IsWindowVisible(win) ? wind_origin(w) : Point{0, 0};
  Point at = IsWindowVisible(win) ? win->qdGlobal : Point{p.top, p.left};
  w->w_left = int16_t(at.h - o.h);
  w->w_top = int16_t(at.v - o.v);
  w->w_right = int16_t(w->w_left + (p.right - p.left));
  w->w_bottom = int16_t(w->w_top + (p.bottom - p.top));
  w->w_ownswindow = 0;
  w->w_font = int16_t(kel_settings.deffont);
  w->w_fontsize = int16_t(kel_settings.deffontsize);
  std::snprintf(w->w_title, sizeof w->w_title, "Untitled");
  w->w_syswind = win;
  // Replaces the value the creator had there; wind_fromwindow and wind_invis both depend on
  // finding the wind.
  SetWRefCon(win, (intptr_t)w);
  if (flags & WIND_SHOW) wind_vis(w);
  return w;
}

void wind_settitle(t_wind *w, const char *title, int16_t) {
  if (!w || !title) return;
  std::snprintf(w->w_title, sizeof w->w_title, "%s", title);
  // A new title cuts the tie to the file, so the next wind_save goes to Save As. A caller that has
  // a file uses wind_filename, which sets the flag.
  w->w_hasfile = 0;
  show_title(w);
}

void wind_filename(t_wind *w, const char *name, int16_t path, int16_t saveformat) {
  if (!w || !name) return;
  std::snprintf(w->w_title, sizeof w->w_title, "%s", name);
  w->w_path = path;
  w->w_saveformat = saveformat;
  w->w_hasfile = 1;
  if (w->w_kind != 2) show_title(w);
}

void wind_setbin(t_wind *w, int16_t saveformat) {
  if (w) w->w_saveformat = saveformat;
}

void wind_dirty(t_wind *w) {
  if (w) w->w_dirty = 1;
}

void wind_clean(t_wind *w) {
  if (w) w->w_dirty = 0;
}

// Returns -1 when the window is to stay open and 0 otherwise. The owner first brings the changed
// flag up to date, then may answer the question itself; failing that the user is asked, and the
// owner's "close" comes last.
int16_t wind_close(t_wind *w) {
  if (!w) return 0;
  method close = wind_ownermethod(w, "close");
  // An owner without "close" is treated like w_hideonclose: the window is hidden without a
  // question, and its changed flag is kept.
  if (w->w_hideonclose || !close) {
    if (method invis = wind_ownermethod(w, "invis")) invis(w->w_owner);
    // The owner's "invis" may have freed the wind.
    if (wind_islive(w)) wind_invis(w);
    return 0;
  }
  if (method isdirty = wind_ownermethod(w, "isdirty")) isdirty(w->w_owner, &w->w_dirty);
  if (w->w_dirty && !w->w_noask) {
    // Brought to the front, so the user can see which window the question is about.
    wind_vis(w);
    const std::string question = question_text(w);
    int16_t answer = 0;
    if (method okclose = wind_ownermethod(w, "okclose")) okclose(w->w_owner, question.c_str(), &answer);
    switch (answer) {
      case 2:  // the owner discards
        w->w_dirty = 0;
        break;
      case 3:  // the owner closes without asking
        break;
      case 4:
        return -1;
      default: {
        // No one to ask is no answer: the changes are kept.
        const int16_t asked = shell_hooks.advise ? shell_hooks.advise(question.c_str()) : 3;
        if (asked == 1) {
          // A nonzero result means the save was not done, so the window stays open with its
          // changes.
          if (!shell_hooks.save || shell_hooks.save(w)) return -1;
        } else if (asked == 2) {
          w->w_dirty = 0;
        } else {
          // Cancel, and a dismissed question: the window stays open and changed.
          return -1;
        }
      }
    }
  }
  // Asking and saving run the owner's and the shell's code, which may have freed the wind.
  if (!wind_islive(w)) return 0;
  // Looked up again, as the owner may have changed or died during the question.
  if ((close = wind_ownermethod(w, "close"))) owner_close(w, close);
  return 0;
}

void *wind_syswind(t_wind *w) { return w ? w->w_syswind : nullptr; }

intptr_t wind_gethwnd(t_wind *w) { return w && w->w_syswind ? ASI_GethWnd((WindowPtr)w->w_syswind) : 0; }

t_wind *wind_fromhwnd(intptr_t native) { return wind_fromwindow(ASI_GetwPtr(native)); }

// Returns the former port for the caller to put back, or null when the window is not shown and the
// port was left alone.
void *wind_setport(t_wind *w) {
  if (!w || !w->w_vis || !w->w_syswind) return nullptr;
  GrafPtr saved;
  GetPort(&saved);
  MacSetPort((WindowPtr)w->w_syswind);
  return saved;
}

// Sets both directions at once and clamps each: a range of 40 allows 0 to 39, and a range of 0
// gives 0. A new range must therefore be set before its value.
void wind_setsval(t_wind *w, int16_t h, int16_t v) {
  if (!w) return;
  auto fit = [](int16_t value, int16_t range) -> int16_t {
    if (value < 0) return 0;
    if (value >= range) return range > 0 ? int16_t(range - 1) : 0;
    return value;
  };
  w->w_hscroll = fit(h, w->w_hscrollmax);
  w->w_vscroll = fit(v, w->w_vscrollmax);
  wind_updatescrollbars(w);
}

// The values are not clamped again here, so a caller that shrinks a range should follow with
// wind_setsval.
void wind_setsmax(t_wind *w, int16_t h, int16_t v) {
  if (!w) return;
  w->w_hscrollmax = std::max<int16_t>(h, 0);
  w->w_vscrollmax = std::max<int16_t>(v, 0);
  wind_updatescrollbars(w);
}

// The shown windows, front to back, as the desktop orders them.
t_wind *wind_front(void) {
  for (WindowPtr win = GetWindowList(); win; win = GetNextWindow(win))
    if (IsWindowVisible(win))
      if (t_wind *w = wind_fromwindow(win)) return w;
  return nullptr;
}

// Steps on from w's own window and gives null once w has lost it, so a loop that hides windows
// must fetch the next one first.
t_wind *wind_next(t_wind *w) {
  if (!w || !w->w_syswind || !wind_islive(w)) return nullptr;
  for (WindowPtr win = GetNextWindow((WindowPtr)w->w_syswind); win; win = GetNextWindow(win))
    if (IsWindowVisible(win))
      if (t_wind *n = wind_fromwindow(win)) return n;
  return nullptr;
}

}  // extern "C"

// Returns 0 when the document was saved and 1 when it was not.
int wind_save(t_wind *w) {
  if (!w) return 1;
  // Without a file it is Save As, whose dialog shows its own cursor.
  if (!w->w_hasfile || !w->w_path) return wind_saveas(w);
  wind_setcursor(2);  // the watch while the document is written
  path_setdefault(w->w_path, 0);
  const int r = shell_savewindow(w) ? 1 : 0;
  // Put back whether or not the save succeeded.
  wind_setcursor(1);
  return r;
}

int wind_saveas(t_wind *w) { return shell_savewindowas(w) ? 1 : 0; }

void wind_help(t_wind *w) {
  if (!w || !w->w_owner) return;
  if (method m = zgetfn((t_object *)w->w_owner, gensym("help"))) m(w->w_owner);
}

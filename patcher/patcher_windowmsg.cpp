// The patcher's "window" message (box font, title, flags, size, exec, zoom, scroll and the get
// answers), full screen, and the small window messages: raw titles, obscuring, the Edit menu's
// state and the context menu's "Open Original" item.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kel/kel.h"
#include "kel/kel_loader.h"
#include "kernel/atom_internal.h"
#include "kel/kel_qelem.h"
#include "patcher/patcher_internal.h"
#include "toolbox/memory.h"
#include "toolbox/menus.h"
#include "toolbox/scrap.h"
#include "toolbox/windows.h"

namespace {

// Bits of the window's flag word that these messages read and write.
constexpr int32_t kFlagGrow = 0x2, kFlagHScroll = 0x4, kFlagVScroll = 0x8, kFlagClose = 0x10;
constexpr int32_t kFlagKind512 = 0x100, kFlagKind2 = 0x200, kFlagFullScreen = 0x2000, kFlagFloat = 0x4000,
                  kFlagNomad = 0x40000;

// The changes "window" collects until "exec", kept in the patcher's pending-window bytes.
enum : uint16_t {
  kPendTitle = 1, kPendGrow = 2, kPendClose = 4, kPendZoom = 8, kPendFloat = 16, kPendNomad = 32, kPendSize = 64
};
struct PendingWindow {
  uint16_t mask;
  uint8_t title, grow, close, zoom, floating, nomad;
  int16_t rect[4];  // left, top, right, bottom
};
static_assert(sizeof(PendingWindow) <= sizeof(((t_patcher *)nullptr)->p_pendingwindow));

PendingWindow pending_of(const t_patcher *p) {
  PendingWindow pw;
  std::memcpy(&pw, p->p_pendingwindow, sizeof pw);
  return pw;
}
void set_pending(t_patcher *p, const PendingWindow &pw) { std::memcpy(p->p_pendingwindow, &pw, sizeof pw); }

int16_t titled_kind(int32_t flags) {
  if (flags & kFlagKind512) return 512;
  if (flags & kFlagKind2) return WIND_KINDPLAIN;
  if (flags & kFlagFloat) return WIND_KINDFLOATING;
  return WIND_KINDDOCUMENT;
}

void set_bit(int32_t &flags, int32_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }

// The scroll-bar bytes follow the flag word, and a window has scroll bars only with a grow box.
void scrollbars_from_flags(t_wind *w) {
  w->w_hashscroll = w->w_growbox && (w->w_flags & kFlagHScroll) ? 1 : 0;
  w->w_hasvscroll = w->w_growbox && (w->w_flags & kFlagVScroll) ? 1 : 0;
}

void apply_title(t_wind *w, bool title) {
  if (!title) {
    w->w_kind = (w->w_flags & (kFlagFloat | kFlagNomad)) ? 3 : WIND_KINDPLAIN;
    w->w_growbox = 0;
    w->w_notitle = 1;
    w->w_hashscroll = w->w_hasvscroll = 0;
    return;
  }
  w->w_kind = titled_kind(w->w_flags);
  w->w_growbox = (w->w_flags & kFlagGrow) ? 1 : 0;
  w->w_notitle = 0;
  scrollbars_from_flags(w);
}

void set_rect(t_wind *w, const int16_t r[4]) {
  const t_windowservice *s = patcher_windows();
  if (w->w_vis && s && s->setrect) {
    s->setrect(w, r[0], r[1], r[2], r[3]);
    return;
  }
  w->w_left = r[0];
  w->w_top = r[1];
  w->w_right = std::max(r[0], r[2]);
  w->w_bottom = std::max(r[1], r[3]);
}

// Applies the pending changes and forgets them. Titles and flags change on the live window
// (its decorations are made again around the content, so it is never hidden meanwhile).
void window_exec(t_patcher *p) {
  const PendingWindow pw = pending_of(p);
  set_pending(p, PendingWindow{});
  t_wind *w = p->p_wind;
  if (!w) return;
  if (pw.mask & kPendTitle) apply_title(w, pw.title != 0);
  if (pw.mask & kPendClose) {
    w->w_closebox = pw.close;
    set_bit(w->w_flags, kFlagClose, pw.close);
  }
  if (pw.mask & kPendGrow) {
    set_bit(w->w_flags, kFlagGrow, pw.grow);
    w->w_growbox = pw.grow && !w->w_notitle ? 1 : 0;
    scrollbars_from_flags(w);
  }
  if (pw.mask & kPendZoom) w->w_zoombox = pw.zoom;
  if (pw.mask & kPendFloat) {
    set_bit(w->w_flags, kFlagFloat, pw.floating);
    w->w_kind = pw.floating ? WIND_KINDFLOATING : titled_kind(w->w_flags);
  }
  if (pw.mask & kPendNomad) set_bit(w->w_flags, kFlagNomad, pw.nomad);
  const t_windowservice *s = patcher_windows();
  if ((pw.mask & ~kPendSize) && w->w_vis && s && s->redecorate) s->redecorate(w);
  if (pw.mask & kPendSize) set_rect(w, pw.rect);
  if (w->w_vis) patcher_updatescrollbars(p);
}

bool rects_alike(const int16_t a[4], const int16_t b[4]) {
  for (int i = 0; i < 4; i++)
    if (std::abs(a[i] - b[i]) > 10) return false;
  return true;
}

// "zoom": the window fitted to the area it is placed in, or back to its rectangle from before.
// The size becomes pending, so a following "exec" zooms.
void window_zoom(t_patcher *p) {
  t_wind *w = p->p_wind;
  const t_windowservice *s = patcher_windows();
  if (!w || !s || !s->area) return;
  const Rect a = s->area(w->w_flags);
  const int16_t zoomed[4] = {int16_t(a.left + 2), int16_t(a.top + kTitleBarHeight + 2), int16_t(a.right - 2),
                             int16_t(a.bottom - 2)};
  const int16_t now[4] = {w->w_left, w->w_top, w->w_right, w->w_bottom};
  PendingWindow pw = pending_of(p);
  if (!rects_alike(now, zoomed)) {
    std::copy(now, now + 4, w->w_zoomrect);
    std::copy(zoomed, zoomed + 4, pw.rect);
  } else if (w->w_zoomrect[2] > w->w_zoomrect[0] && w->w_zoomrect[3] > w->w_zoomrect[1]) {
    std::copy(w->w_zoomrect, w->w_zoomrect + 4, pw.rect);
  } else {
    return;
  }
  pw.mask |= kPendSize;
  set_pending(p, pw);
}

t_outlet *answer_outlet() { return patcher_answer_outlets[0]; }

void answer(t_symbol *word, long argc, const t_atom *rest) {
  t_outlet *o = answer_outlet();
  if (!o) return;
  std::vector<t_atom> atoms(size_t(argc) + 1);
  atom_setsym(&atoms[0], word);
  for (long i = 0; i < argc; i++) atoms[size_t(i) + 1] = rest[i];
  outlet_anything(o, gensym("window"), short(atoms.size()), atoms.data());
}

void window_getsize(t_patcher *p) {
  const t_wind *w = p->p_wind;
  if (!w) return;
  t_atom a[4];
  atom_setlong(a, w->w_left);
  atom_setlong(a + 1, w->w_top);
  atom_setlong(a + 2, w->w_right);
  atom_setlong(a + 3, w->w_bottom);
  answer(gensym("size"), 4, a);
}

void window_getflags(t_patcher *p) {
  const t_wind *w = p->p_wind;
  if (!w) return;
  t_atom a[4];
  atom_setsym(a, gensym(w->w_flags & kFlagGrow ? "grow" : "nogrow"));
  atom_setsym(a + 1, gensym(w->w_flags & kFlagClose ? "close" : "noclose"));
  atom_setsym(a + 2, gensym(w->w_zoombox ? "zoom" : "nozoom"));
  atom_setsym(a + 3, gensym(w->w_flags & kFlagFloat ? "float" : "nofloat"));
  answer(gensym("flags"), 4, a);
}

void window_gettitle(t_patcher *p) {
  const t_wind *w = p->p_wind;
  if (!w) return;
  answer(gensym(w->w_notitle ? "notitle" : "title"), 0, nullptr);
}

void window_flags(t_patcher *p, long argc, const t_atom *argv) {
  struct Word {
    const char *on, *off;
    uint16_t bit;
    uint8_t PendingWindow::*field;
  };
  static const Word words[] = {{"grow", "nogrow", kPendGrow, &PendingWindow::grow},
                               {"close", "noclose", kPendClose, &PendingWindow::close},
                               {"zoom", "nozoom", kPendZoom, &PendingWindow::zoom},
                               {"float", "nofloat", kPendFloat, &PendingWindow::floating},
                               {"nomad", "nonomad", kPendNomad, &PendingWindow::nomad}};
  PendingWindow pw = pending_of(p);
  for (long i = 0; i < argc; i++) {
    if (argv[i].a_type != A_SYM) continue;
    const char *s = argv[i].a_w.w_sym->s_name;
    for (const Word &k : words) {
      const bool on = !std::strcmp(s, k.on), off = !std::strcmp(s, k.off);
      if (!on && !off) continue;
      pw.mask |= k.bit;
      pw.*k.field = on ? 1 : 0;
    }
  }
  set_pending(p, pw);
}

void window_size(t_patcher *p, long argc, const t_atom *argv) {
  PendingWindow pw = pending_of(p);
  bool numbers = argc == 4;
  for (long i = 0; numbers && i < 4; i++) numbers = argv[i].a_type == A_LONG || argv[i].a_type == A_FLOAT;
  if (!numbers) {
    pw.mask &= uint16_t(~kPendSize);
  } else {
    for (int i = 0; i < 4; i++) {
      const t_atom_long v = atom_getlong(argv + i);
      pw.rect[i] = int16_t(std::clamp<t_atom_long>(v, -32768, 32767));
    }
    pw.mask |= kPendSize;
  }
  set_pending(p, pw);
}

void window_scroll(t_patcher *p, long argc, const t_atom *argv) {
  t_wind *w = p->p_wind;
  if (!w) return;
  const t_atom_long x = argc > 0 ? atom_getlong(argv) : 0, y = argc > 1 ? atom_getlong(argv + 1) : 0;
  wind_setsval(w, int16_t(std::clamp<t_atom_long>(x, -32768, 32767)), int16_t(std::clamp<t_atom_long>(y, -32768, 32767)));
  if (w->w_vis)
    if (method m = zgetfn(p, gensym("scroll"))) m(p);
}

// ---- Full screen ---------------------------------------------------------------------------

// The frame while windows are in full screen: how many normal windows are, and its menu bar
// taken away by the first one.
struct FrameState {
  int count = 0;
  Handle menubar = nullptr;
};
FrameState frame;

// The kind each window in full screen had before.
struct SavedKind {
  t_wind *w;
  int16_t kind;
};
std::vector<SavedKind> saved_kinds;

bool normal_window(const t_wind *w) { return !(w->w_flags & (kFlagFloat | kFlagNomad)); }

// The first normal window in full screen takes the frame's menu bar, border and caption away
// and spreads the frame over the monitor nearest the window's top-left corner; the last one
// to leave gives them back.
void frame_enter(t_wind *w) {
  if (frame.count++) return;
  frame.menubar = GetMenuBar();
  ClearMenuBar();
  DrawMenuBar();
  const t_windowservice *s = patcher_windows();
  if (s && s->framefull) s->framefull(w, 1);
}

void frame_leave() {
  if (frame.count <= 0 || --frame.count) return;
  const t_windowservice *s = patcher_windows();
  if (s && s->framefull) s->framefull(nullptr, 0);
  if (frame.menubar) {
    SetMenuBar(frame.menubar);
    DisposeHandle(frame.menubar);
  }
  frame.menubar = nullptr;
  DrawMenuBar();
}

void fullscreen_on(t_patcher *p) {
  t_wind *w = p->p_wind;
  const t_windowservice *s = patcher_windows();
  if (!w || (w->w_flags & kFlagFullScreen) || !s || !s->area) return;
  if (normal_window(w)) frame_enter(w);
  // The frame's area as full screen left it.
  const Rect a = s->area(w->w_flags);
  saved_kinds.push_back({w, w->w_kind});
  w->w_zoomrect[0] = w->w_left;
  w->w_zoomrect[1] = w->w_top;
  w->w_zoomrect[2] = w->w_right;
  w->w_zoomrect[3] = w->w_bottom;
  PendingWindow pw{};
  pw.mask = kPendTitle | kPendSize;
  pw.title = 0;
  if (normal_window(w)) {
    pw.rect[0] = pw.rect[1] = 0;
    pw.rect[2] = int16_t(a.right - a.left);
    pw.rect[3] = int16_t(a.bottom - a.top);
  } else {
    pw.rect[0] = a.left;
    pw.rect[1] = a.top;
    pw.rect[2] = a.right;
    pw.rect[3] = a.bottom;
  }
  set_pending(p, pw);
  window_exec(p);
  w->w_flags |= kFlagFullScreen;
}

void fullscreen_off(t_patcher *p) {
  t_wind *w = p->p_wind;
  if (!w || !(w->w_flags & kFlagFullScreen)) return;
  if (normal_window(w)) frame_leave();
  w->w_flags &= ~kFlagFullScreen;
  auto it = std::find_if(saved_kinds.begin(), saved_kinds.end(), [w](const SavedKind &k) { return k.w == w; });
  if (it != saved_kinds.end()) {
    w->w_kind = it->kind;
    saved_kinds.erase(it);
  }
  const int16_t *r = w->w_zoomrect;
  if (r[2] <= r[0] || r[3] <= r[1]) return;
  w->w_notitle = (w->w_kind == WIND_KINDPLAIN || w->w_kind == 3) ? 1 : 0;
  w->w_growbox = !w->w_notitle && (w->w_flags & kFlagGrow) ? 1 : 0;
  scrollbars_from_flags(w);
  PendingWindow pw{};
  pw.mask = kPendSize;
  std::copy(r, r + 4, pw.rect);
  set_pending(p, pw);
  const t_windowservice *s = patcher_windows();
  if (w->w_vis && s && s->redecorate) s->redecorate(w);
  window_exec(p);
}

void fullscreen_later(t_patcher *p, t_symbol *, short argc, t_atom *argv) {
  if (!ispatcher(p)) return;
  if (argc > 0 && atom_getlong(argv))
    fullscreen_on(p);
  else
    fullscreen_off(p);
}

void *patcher_fullscreen(t_patcher *p, t_atom_long on) {
  t_atom a;
  atom_setlong(&a, on ? 1 : 0);
  defer_low(p, (method)fullscreen_later, nullptr, 1, &a);
  return nullptr;
}

// ---- The small window messages ------------------------------------------------------------

void *patcher_rawtitle(t_patcher *p, t_symbol *, long argc, t_atom *argv) {
  t_wind *w = p->p_wind;
  if (!w || !w->w_vis || !w->w_syswind) return nullptr;
  char text[256] = "";
  for (long i = 0; i < argc; i++) atom_appendtext(text, sizeof text, argv + i);
  size_t n = std::min<size_t>(std::strlen(text), 255);
  while (n && text[n - 1] == ' ') n--;
  Str255 title;
  title[0] = uint8_t(n);
  std::memcpy(title + 1, text, n);
  SetWTitle((WindowPtr)w->w_syswind, title);
  w->w_fixedtitle = 0;
  return nullptr;
}

void *patcher_setobscured(t_patcher *p, t_atom_long on) {
  p->p_obscured = on ? 1 : 0;
  return nullptr;
}

// The Edit menu's state record, as this patcher fills it: word 0 cut and copy apply, word 1
// paste applies, word 2 the document may be saved, word 3 unlocked with nothing selected (never:
// patchers are locked), word 4 a picture may be pasted, words 5 and 6 the window's font and size.
void *patcher_chkmenu(t_patcher *p, int16_t *state) {
  if (!state) return nullptr;
  t_box *b = patcher_edittarget(p);
  int16_t selection = 0;
  if (b && zgetfn(b, gensym("bcut"))) {
    selection = 1;
    if (method m = zgetfn(b, gensym("bselected"))) selection = m(b) ? 1 : 0;
  }
  int32_t offset = 0;
  const bool text = GetScrap(nullptr, TB_FOURCC('T', 'E', 'X', 'T'), &offset) > 0;
  state[0] = selection;
  state[1] = b && zgetfn(b, gensym("bpaste")) && text ? 1 : 0;
  state[2] = !(p->p_flags & PATCHER_PROTECTED) && !p->p_collective ? 1 : 0;
  state[3] = 0;
  state[4] = b && zgetfn(b, gensym("bpastepic")) ? 1 : 0;
  state[5] = p->p_wind ? p->p_wind->w_font : 0;
  state[6] = p->p_wind ? p->p_wind->w_fontsize : 0;
  return nullptr;
}

std::string title_unbracketed(const t_patcher *p) {
  std::string t = p->p_wind ? p->p_wind->w_title : "";
  if (!t.empty() && t.front() == '[') t.erase(0, 1);
  if (!t.empty() && t.back() == ']') t.pop_back();
  return t;
}

// The context menu of a patcher shown in a box: asked (state 0), it offers "Open Original" for
// the file the patcher was loaded from; chosen, it opens that file in a window of its own.
void *patcher_contextmenu(t_patcher *p, int16_t *state, char *item) {
  if (!state || !p->p_box || !p->p_ownfile) return nullptr;
  const std::string name = title_unbracketed(p);
  if (name.empty()) return nullptr;
  if (*state == 0) {
    if (item) std::snprintf(item, 256, "Open Original '%s'", name.c_str());
    *state = 1;
    return nullptr;
  }
  char file[KEL_MAX_FILENAME];
  std::snprintf(file, sizeof file, "%s", name.c_str());
  // The file in the window's folder, else on the search path.
  short path = p->p_wind ? p->p_wind->w_path : 0;
  t_fourcc type = 0;
  t_fileinfo info;
  if (path_fileinfo(file, path, &info) && locatefile_extended(file, &path, &type, nullptr, 0)) {
    error("%s: can't find file", file);
    return nullptr;
  }
  t_object *made = fileload(file, path);
  if (!made) return nullptr;
  typedmess(made, gensym("front"), 0, nullptr);
  if (ispatcher(made) && !((t_patcher *)made)->p_ownfile) {
    t_patcher *q = (t_patcher *)made;
    GrafPtr saved;
    if (patcher_port(q, &saved)) patcher_update(q, nullptr);
    MacSetPort(saved);
    for (t_box *b = q->p_firstbox; b; b = b->b_next) b->b_flagsa &= (uint16_t)~BOXA_MARKED;
    patcher_calcbounds(q);
  }
  return nullptr;
}

}  // namespace

void *patcher_window(t_patcher *p, t_symbol *, long argc, t_atom *argv) {
  if (argc < 1 || argv[0].a_type != A_SYM) {
    error("patcher: window: bad arguments");
    return nullptr;
  }
  const std::string cmd = argv[0].a_w.w_sym->s_name;
  const bool full = p->p_wind && (p->p_wind->w_flags & kFlagFullScreen);
  if (full && cmd != "gettitle" && cmd != "getsize" && cmd != "getflags" && cmd != "scroll") return nullptr;
  argc--;
  argv++;
  if (cmd == "setfont") {
    if (argc < 1) return nullptr;
    t_symbol *name = argv[0].a_type == A_SYM ? argv[0].a_w.w_sym : nullptr;
    if (argc >= 2 && (argv[1].a_type == A_LONG || argv[1].a_type == A_FLOAT))
      patcher_setboxfont(p, name, atom_getfloat(argv + 1));
    else if (name)
      patcher_setboxfont(p, name, p->p_boxfont ? p->p_boxfont->f_size : 0);
  } else if (cmd == "title" || cmd == "notitle") {
    PendingWindow pw = pending_of(p);
    pw.mask |= kPendTitle;
    pw.title = cmd == "title";
    set_pending(p, pw);
  } else if (cmd == "flags") {
    window_flags(p, argc, argv);
  } else if (cmd == "size") {
    window_size(p, argc, argv);
  } else if (cmd == "exec") {
    window_exec(p);
  } else if (cmd == "zoom") {
    window_zoom(p);
  } else if (cmd == "scroll") {
    window_scroll(p, argc, argv);
  } else if (cmd == "getsize") {
    window_getsize(p);
  } else if (cmd == "getflags") {
    window_getflags(p);
  } else if (cmd == "gettitle") {
    window_gettitle(p);
  }
  return nullptr;
}

void patcher_leavefullscreen(t_patcher *p) {
  if (p) fullscreen_off(p);
}

int patcher_fullscreencount(void) { return frame.count; }

void patcher_windowmsg_add(void) {
  t_class *c = patcher_class();
  if (!c) return;
  class_addmethod(c, (method)patcher_fullscreen, "fullscreen", A_LONG, 0);
  class_addmethod(c, (method)patcher_rawtitle, "rawtitle", A_GIMME, 0);
  class_addmethod(c, (method)patcher_setobscured, "setobscured", A_LONG, 0);
  class_addmethod(c, (method)patcher_chkmenu, "chkmenu", A_CANT, 0);
  class_addmethod(c, (method)patcher_contextmenu, "contextmenu", A_CANT, 0);
  class_addmethod(c, (method)patcher_objectimage, "objectimage", A_GIMME, 0);
}

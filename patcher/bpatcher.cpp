// The embedded-patcher box: shows a whole patcher inside a rectangle of its owner's window. The
// patcher comes from a file loaded with arguments, or from the owner's document right after the
// box line. Its boxes live in the coordinates of the window that shows them, shifted by the
// box's position and its scroll offset, so the owner's window draws and clicks them directly.
#include <cstdio>
#include <cstring>
#include <vector>

#include "kel/kel.h"
#include "kel/kel_fileformat.h"
#include "kel/kel_loader.h"
#include "kel/kel_qelem.h"
#include "kernel/atom_internal.h"
#include "patcher/patcher_internal.h"
#include "toolbox/events.h"

void (*patcher_inspector)(t_object *x, t_patcher *p, t_box *b) = nullptr;

namespace {

constexpr int16_t kCreationFlags = 0x2824;
constexpr int kMostArgs = 10;
constexpr t_atom_long kFramed = 1, kEmbed = 2, kNoScroll = 4, kNotEmbed = 8;
const t_fourcc kDocumentTypes[] = {FILETYPE_KELB, FILETYPE_TEXT};

struct t_bpatcher {
  t_box b_box;          // the box's object field holds the contents (null when none)
  int16_t b_xoff, b_yoff;     // scroll of the contents inside the box
  int16_t b_shift[2];         // how far the contents are moved from their stored places (x, y)
  char b_shown;               // the contents' boxes were sent "vis"
  char b_fromfile;            // the contents were loaded from the file
  char b_embed;               // the contents are stored in the owner's document
  char b_noscroll;
  int16_t b_path;             // folder of the file
  t_symbol *b_file;           // the file's name; null when none
  t_atom b_args[kMostArgs];
  int16_t b_argc;
  t_object *b_previousbp;     // #BP while an embedded description is read
  bool b_bpbound;
  t_qelem *b_reload;          // loading again waits for the main thread's next pass
  char b_offered;             // the context menu offered to open the original file
};

t_messlist *bpatcher_table = nullptr;

t_symbol *sym_bp() {
  static t_symbol *s = gensym("#BP");
  return s;
}

bool is_bpatcher(const void *x) {
  return x && bpatcher_table && object_isvalid((void *)x) && ((t_object *)x)->o_messlist == bpatcher_table + 1;
}

// The contents, when they are still the live patcher this box shows.
t_patcher *contents(t_bpatcher *x) {
  t_object *c = x->b_box.b_obj;
  if (!c) return nullptr;
  if (ispatcher(c) && ((t_patcher *)c)->p_box == &x->b_box) return (t_patcher *)c;
  // Freed or taken elsewhere behind the box's back: the box forgets it.
  x->b_box.b_obj = nullptr;
  x->b_box.b_ob.o_inlet = nullptr;
  x->b_box.b_ob.o_outlet = nullptr;
  return nullptr;
}

Rect rect_of(const t_box *b) { return Rect{b->b_rect.top, b->b_rect.left, b->b_rect.bottom, b->b_rect.right}; }

// The inside of the box: its rectangle, less the frame when it is framed.
Rect inside_of(const t_box *b) {
  Rect r = rect_of(b);
  if (b->b_flagsa & BOXA_FRAMED) MacInsetRect(&r, 1, 1);
  return r;
}

// Moves the contents to where the box's position and offsets put them.
void align(t_bpatcher *x) {
  t_patcher *c = contents(x);
  if (!c) return;
  const int16_t want_x = int16_t(x->b_box.b_rect.left + x->b_xoff), want_y = int16_t(x->b_box.b_rect.top + x->b_yoff);
  const int16_t dx = int16_t(want_x - x->b_shift[0]), dy = int16_t(want_y - x->b_shift[1]);
  if (!dx && !dy) return;
  patcher_offsetall(c, dx, dy);
  x->b_shift[0] = want_x;
  x->b_shift[1] = want_y;
}

// Sends a selector without arguments to every box of the contents that answers it.
void contents_hear(t_patcher *c, t_symbol *s) {
  std::vector<t_box *> boxes;
  for (t_box *b = c->p_firstbox; b; b = b->b_next) boxes.push_back(b);
  for (t_box *b : boxes)
    if (object_isvalid(b) && b->b_patcher == c)
      if (method m = object_livemethod(&b->b_ob, s)) m(b);
}

void show_contents(t_bpatcher *x) {
  x->b_box.b_flagsb |= BOXB_SHOWSPATCHER;
  t_patcher *c = contents(x);
  if (!c || x->b_shown) return;
  x->b_shown = 1;
  align(x);
  contents_hear(c, gensym("vis"));
}

const char *file_name(const t_bpatcher *x) { return x->b_file ? x->b_file->s_name : ""; }

// A file name from a document is a name, never a path.
bool is_plainname(const char *name) {
  return name[0] && !std::strpbrk(name, "/\\:") && !std::strstr(name, "..");
}

// Makes the patcher the contents: it sits in the box, has a file of its own, and is moved to
// the box.
void take(t_bpatcher *x, t_patcher *c) {
  box_setobject(&x->b_box, (t_object *)c);
  patcher_markownfile(c);
  x->b_shift[0] = x->b_shift[1] = 0;
  x->b_shown = 0;
  align(x);
  if (x->b_box.b_patcher && patcher_isshown(x->b_box.b_patcher)) x->b_box.b_flagsb |= BOXB_SHOWSPATCHER;
  box_erase(&x->b_box);
}

// Contents loaded from the file carry its name and folder, so that a save of the file finds
// them by name ("pname") and their own window would open on it.
void name_contents(t_bpatcher *x, t_patcher *c) {
  if (!x->b_file || !c->p_wind) return;
  if (const t_windowservice *w = patcher_windows()) w->filename(c->p_wind, x->b_file->s_name, x->b_path, 0);
}

// Loads the file with the stored arguments; the patcher made, or null.
t_patcher *load_file(t_bpatcher *x, short path) {
  if (!x->b_file || kel_memislow) return nullptr;
  t_object *made = intload(x->b_file->s_name, path, nullptr, x->b_argc, x->b_args, 0);
  return ispatcher(made) && !((t_patcher *)made)->p_box ? (t_patcher *)made : nullptr;
}

// Finds the file by name among the documents; false when it is not there.
bool locate(t_symbol *name, short *path) {
  if (!name || !is_plainname(name->s_name)) return false;
  char found[KEL_MAX_FILENAME];
  std::snprintf(found, sizeof found, "%s", name->s_name);
  t_fourcc type = 0;
  return locatefile_extended(found, path, &type, kDocumentTypes, 2) == 0;
}

// Frees the contents; the box keeps nothing of them.
void drop_contents(t_bpatcher *x) {
  t_patcher *c = contents(x);
  x->b_box.b_obj = nullptr;
  x->b_box.b_ob.o_inlet = nullptr;
  x->b_box.b_ob.o_outlet = nullptr;
  x->b_shown = 0;
  x->b_fromfile = 0;
  if (c) freeobject((t_object *)c);
}

// Loads the contents again from the file, keeping the cords at the box.
void reload_now(t_bpatcher *x) {
  t_patcher *owner = x->b_box.b_patcher;
  if (!x->b_file) return;
  t_object *bound_p = _sym_P->s_thing, *bound_b = _sym_B->s_thing;
  _sym_P->s_thing = (t_object *)owner;
  _sym_B->s_thing = (t_object *)&x->b_box;
  t_cordsnapshot cords;
  if (owner && contents(x)) patcher_savecords(&cords, owner, &x->b_box, 1);
  drop_contents(x);
  if (t_patcher *c = load_file(x, x->b_path)) {
    // The load may have freed the box's owner's boxes, this one among them, by its loadbang.
    take(x, c);
    x->b_fromfile = 1;
    name_contents(x, c);
    if (owner) patcher_restorecords(owner, cords);
  }
  _sym_P->s_thing = bound_p;
  _sym_B->s_thing = bound_b;
  box_layoutinlets(&x->b_box);
  box_erase(&x->b_box);
}

void reload_fn(t_bpatcher *x) { reload_now(x); }

// Loading again always waits: it frees the contents, which may be the ones asking for it.
void reload_later(t_bpatcher *x) {
  if (!x->b_reload) x->b_reload = qelem_new(x, (method)reload_fn);
  if (x->b_reload) qelem_set(x->b_reload);
}

// The document line's atoms: the file name, flags and arguments. Without a file a state answer
// names "none", and a document leaves the name out (its reader takes a long there as the flags).
std::vector<t_atom> line_atoms(t_bpatcher *x, bool state) {
  std::vector<t_atom> line;
  t_atom a;
  const t_box &b = x->b_box;
  auto num = [&](t_atom_long v) { atom_setlong(&a, v), line.push_back(a); };
  num(b.b_rect.left), num(b.b_rect.top);
  num(b.b_rect.right - b.b_rect.left), num(b.b_rect.bottom - b.b_rect.top);
  num(x->b_xoff), num(x->b_yoff);
  // A name whose file was not found is kept, so a document saved meanwhile still names it.
  if (x->b_file || state) atom_setsym(&a, x->b_file ? x->b_file : gensym("none")), line.push_back(a);
  num(((b.b_flagsa & BOXA_FRAMED) ? kFramed : 0) | (x->b_embed ? kEmbed : 0) | (x->b_noscroll ? kNoScroll : 0));
  for (int16_t i = 0; i < x->b_argc; i++)
    if (atom_savingform(&a, x->b_args + i)) line.push_back(a);
  return line;
}

// The box writing its contents to their file: the other boxes showing that file load it again,
// this one keeps what it shows.
t_bpatcher *writer = nullptr;

// ---- Messages -----------------------------------------------------------------------------

void *bpatcher_setport(t_bpatcher *x) {
  GrafPtr previous = nullptr, ignored = nullptr;
  GetPort(&previous);
  t_patcher *owner = x->b_box.b_patcher;
  if (!owner || !patcher_port(owner, &ignored)) {
    if (kel_verbose) post("bpatcher_setport: %s: owner not visible", file_name(x));
    MacSetPort(previous);
    return nullptr;
  }
  align(x);
  if (previous) return previous;
  GrafPtr now = nullptr;
  GetPort(&now);
  return now;
}

// The inside of the box and of every embedded-patcher box around it, within the rectangle; none
// while one of them is hidden in its locked patcher, whose contents then never draw.
void clip_rect(t_box *b, Rect *r) {
  for (int depth = 0; b && is_bpatcher(b) && depth < PATCHER_MOSTNESTED; depth++) {
    const Rect inside = inside_of(b);
    const bool hidden = (b->b_flagsb & BOXB_HIDDENLOCKED) && box_ownerlocked(b);
    if (hidden || !SectRect(r, &inside, r)) *r = Rect{0, 0, 0, 0};
    t_patcher *owner = b->b_patcher;
    b = owner && !(owner->p_wind && owner->p_wind->w_vis) ? owner->p_box : nullptr;
  }
}

// Clips drawing to the inside of the box (and of those around it); the clip before, to put
// back, or null.
RgnHandle clip_to_box(t_bpatcher *x) {
  RgnHandle saved = NewRgn(), inside = NewRgn(), both = NewRgn();
  if (!saved || !inside || !both) {
    if (saved) DisposeRgn(saved);
    if (inside) DisposeRgn(inside);
    if (both) DisposeRgn(both);
    return nullptr;
  }
  GetClip(saved);
  Rect r{-32767, -32767, 32767, 32767};
  clip_rect(&x->b_box, &r);
  RectRgn(inside, &r);
  SectRgn(saved, inside, both);
  SetClip(both);
  DisposeRgn(inside);
  DisposeRgn(both);
  return saved;
}

void unclip(RgnHandle saved) {
  if (!saved) return;
  SetClip(saved);
  DisposeRgn(saved);
}

void *bpatcher_boxclip(t_bpatcher *x) {
  // The caller keeps the clip it had; this narrows the current one.
  RgnHandle saved = clip_to_box(x);
  if (saved) DisposeRgn(saved);
  return nullptr;
}

void *bpatcher_update(t_bpatcher *x) {
  t_box *b = &x->b_box;
  if (box_nodraw(b)) return nullptr;
  RGBColor fore, back;
  GetForeColor(&fore);
  GetBackColor(&back);
  const RGBColor black{0, 0, 0};
  if (b->b_flagsa & BOXA_FRAMED) {
    const Rect r = rect_of(b);
    RGBForeColor(&black);
    FrameRect(&r);
  }
  t_patcher *c = contents(x);
  RgnHandle saved = clip_to_box(x);
  Rect inside = inside_of(b);
  const RGBColor bg = c ? RGBColor{c->p_brgb[0], c->p_brgb[1], c->p_brgb[2]} : RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  RGBBackColor(&bg);
  EraseRect(&inside);
  if (c) {
    show_contents(x);
    align(x);
    RGBForeColor(&black);
    patcher_update(c, &inside);
  }
  unclip(saved);
  RGBForeColor(&fore);
  RGBBackColor(&back);
  box_enddraw(b);
  return nullptr;
}

using ClickFn = void *(*)(void *, Point, t_atom_long, t_atom_long);
using KeyFn = void *(*)(void *, t_atom_long, t_atom_long, t_atom_long);
using IdleFn = void *(*)(void *, Point, t_atom_long, t_atom_long);

void set_offsets(t_bpatcher *x, t_atom_long xoff, t_atom_long yoff) {
  x->b_xoff = (int16_t)xoff;
  x->b_yoff = (int16_t)yoff;
  align(x);
  box_erase(&x->b_box);
}

// The box whose contents a Cmd+Shift drag scrolls, and the pointer's last place; a box freed
// meanwhile ends the drag.
t_bpatcher *scrolling = nullptr;
Point scroll_last;

void scroll_drag(void *object, Point pt, int16_t down) {
  auto *x = (t_bpatcher *)object;
  if (x != scrolling || !is_bpatcher(x)) return;
  const int dx = pt.h - scroll_last.h, dy = pt.v - scroll_last.v;
  scroll_last = pt;
  if (dx || dy) set_offsets(x, x->b_xoff + dx, x->b_yoff + dy);
  if (!down) {
    scrolling = nullptr;
    cursor_setarrow();
  }
}

// A click goes to the box of the contents under it; when that box takes keys, the box becomes
// the owner's hilite target so that keys reach it. Cmd+Shift (and no other modifier) drags the
// contents instead, unless the box does not scroll.
void *click_contents(t_bpatcher *x, Point pt, t_atom_long dbl, t_atom_long modifiers) {
  t_patcher *c = contents(x);
  if (!c) return nullptr;
  align(x);
  constexpr t_atom_long kScrollKeys = cmdKey | shiftKey, kAnyKeys = cmdKey | shiftKey | optionKey | controlKey;
  if (!dbl && (modifiers & kAnyKeys) == kScrollKeys && !x->b_noscroll) {
    scrolling = x;
    scroll_last = pt;
    cursor_set400();
    wind_drag(scroll_drag, x, pt);
    return nullptr;
  }
  method m = zgetfn((t_object *)c, gensym("click"));
  if (!m) return nullptr;
  ((ClickFn)m)(c, pt, dbl, modifiers);
  // The click may have freed the box, or its contents (a deletion waits, a reload waits).
  if (!is_bpatcher(x) || contents(x) != c) return nullptr;
  t_patcher *owner = x->b_box.b_patcher;
  if (!owner) return nullptr;
  if (c->p_hilited) {
    if (owner->p_hilited && owner->p_hilited != &x->b_box) owner->p_hilited->b_flagsb &= (uint16_t)~BOXB_HILITED;
    owner->p_hilited = &x->b_box;
    x->b_box.b_flagsb |= BOXB_HILITED;
  } else if (owner->p_hilited == &x->b_box) {
    owner->p_hilited = nullptr;
    x->b_box.b_flagsb &= (uint16_t)~BOXB_HILITED;
  }
  return nullptr;
}

void *bpatcher_click(t_bpatcher *x, Point pt, t_atom_long modifiers) { return click_contents(x, pt, 0, modifiers); }
void *bpatcher_dblclick(t_bpatcher *x, Point pt, t_atom_long modifiers) { return click_contents(x, pt, 1, modifiers); }

void *bpatcher_key(t_bpatcher *x, t_atom_long character, t_atom_long modifiers, t_atom_long code) {
  t_patcher *c = contents(x);
  return c ? patcher_key(c, character, modifiers, code) : nullptr;
}

void *bpatcher_bidle(t_bpatcher *x, Point pt, t_atom_long modifiers) {
  t_patcher *c = contents(x);
  if (!c) return nullptr;
  align(x);
  if (method m = zgetfn((t_object *)c, gensym("cursor"))) ((IdleFn)m)(c, pt, modifiers, 1);
  if (contents(x) == c)
    if (method m = zgetfn((t_object *)c, gensym("widle"))) m(c);
  return nullptr;
}

// A file dropped on the box goes on to its contents at the same point: they lie in the
// coordinates of the window that shows them.
void *bpatcher_wdrop(t_bpatcher *x, t_atom_long h, t_atom_long v, t_symbol *file, t_atom_long type) {
  t_patcher *c = contents(x);
  if (!c) return nullptr;
  align(x);
  using WdropFn = void *(*)(void *, t_atom_long, t_atom_long, t_symbol *, t_atom_long);
  if (method m = zgetfn((t_object *)c, gensym("wdrop"))) ((WdropFn)m)(c, h, v, file, type);
  return nullptr;
}

void *bpatcher_vis(t_bpatcher *x) {
  t_patcher *top = x->b_box.b_patcher;
  for (int depth = 0; top && top->p_box && depth < PATCHER_MOSTNESTED; depth++) {
    if (top->p_wind && top->p_wind->w_vis) break;
    top = top->p_box->b_patcher;
  }
  show_contents(x);
  if (top && !(top->p_wind && top->p_wind->w_vis) && !top->p_box) patcher_wvis(top);
  box_erase(&x->b_box);
  return nullptr;
}

void *bpatcher_invis(t_bpatcher *x) {
  patcher_mouseleave();
  t_patcher *c = contents(x);
  if (c && x->b_shown) contents_hear(c, gensym("invis"));
  if (is_bpatcher(x)) {
    x->b_box.b_flagsb &= (uint16_t)~BOXB_SHOWSPATCHER;
    x->b_shown = 0;
  }
  return nullptr;
}

void *bpatcher_offset(t_bpatcher *x, t_atom_long xoff, t_atom_long yoff) {
  set_offsets(x, xoff, yoff);
  return nullptr;
}
void *bpatcher_xoffset(t_bpatcher *x, t_atom_long n) {
  set_offsets(x, n, x->b_yoff);
  return nullptr;
}
void *bpatcher_yoffset(t_bpatcher *x, t_atom_long n) {
  set_offsets(x, x->b_xoff, n);
  return nullptr;
}

void *bpatcher_border(t_bpatcher *x, t_atom_long on) {
  const uint16_t was = x->b_box.b_flagsa;
  if (on)
    x->b_box.b_flagsa |= BOXA_FRAMED;
  else
    x->b_box.b_flagsa &= (uint16_t)~BOXA_FRAMED;
  if (was != x->b_box.b_flagsa) box_erase(&x->b_box);
  return nullptr;
}

void *bpatcher_embed(t_bpatcher *x, t_atom_long on) {
  x->b_embed = on ? 1 : 0;
  return nullptr;
}

void *bpatcher_noscroll(t_bpatcher *x, t_atom_long on) {
  x->b_noscroll = on ? 1 : 0;
  return nullptr;
}

void *bpatcher_textport(t_bpatcher *x, void *port) {
  t_patcher *c = contents(x);
  if (!c) return nullptr;
  std::vector<t_box *> boxes;
  for (t_box *b = c->p_firstbox; b; b = b->b_next) boxes.push_back(b);
  for (t_box *b : boxes)
    if (object_isvalid(b) && b->b_patcher == c)
      if (method m = object_livemethod(&b->b_ob, gensym("textport"))) m(b, port);
  return nullptr;
}

void *bpatcher_pname(t_bpatcher *x) { return x->b_file ? x->b_file : gensym("bpatcher"); }

void *bpatcher_subpatcher(t_bpatcher *x, t_atom_long index, void *) { return index == 0 ? contents(x) : nullptr; }

void *bpatcher_realwind(t_bpatcher *x) {
  t_patcher *p = x->b_box.b_patcher;
  for (int depth = 0; p && depth < PATCHER_MOSTNESTED; depth++) {
    if ((p->p_wind && p->p_wind->w_vis) || !p->p_box) return p->p_wind;
    p = p->p_box->b_patcher;
  }
  return nullptr;
}

void *bpatcher_loadbang(t_bpatcher *x) {
  if (t_patcher *c = contents(x)) typedmess((t_object *)c, gensym("loadbang"), 0, nullptr);
  return nullptr;
}

// "#BP pop": the embedded description just read becomes the contents.
void *bpatcher_pop(t_bpatcher *x, t_atom_long) {
  t_object *newest = newest_object_get();
  t_patcher *owner = x->b_box.b_patcher;
  if (ispatcher(newest) && !contents(x)) {
    auto *c = (t_patcher *)newest;
    // Only a patcher begun inside the owner, in no box yet, is taken.
    if (!c->p_box && c != owner && c->p_enclosing == (t_object *)owner) {
      take(x, c);
      if (x->b_file && c->p_wind)
        if (const t_windowservice *w = patcher_windows()) w->filename(c->p_wind, x->b_file->s_name, x->b_path, 0);
    }
  }
  if (x->b_bpbound) {
    if (sym_bp()->s_thing == (t_object *)x) sym_bp()->s_thing = x->b_previousbp;
    x->b_bpbound = false;
  }
  return nullptr;
}

void *bpatcher_psave(t_bpatcher *x, t_binbuf *buf) {
  std::vector<t_atom> line;
  t_atom a;
  atom_setsym(&a, _sym_P), line.push_back(a);
  if (x->b_box.b_flagsb & BOXB_HIDDENLOCKED) atom_setsym(&a, gensym("hidden")), line.push_back(a);
  atom_setsym(&a, gensym("bpatcher")), line.push_back(a);
  for (const t_atom &k : line_atoms(x, false)) line.push_back(k);
  binbuf_insert(buf, nullptr, (short)line.size(), line.data());
  t_patcher *c = contents(x);
  if (!x->b_embed || !c) return nullptr;
  // The contents are written at their stored places.
  const int16_t dx = x->b_shift[0], dy = x->b_shift[1];
  if (kel_verbose) post("%s dx %d dy %d", file_name(x), (int)dx, (int)dy);
  patcher_offsetall(c, int16_t(-dx), int16_t(-dy));
  patcher_save(c, buf);
  patcher_offsetall(c, dx, dy);
  binbuf_vinsert(buf, "ssl", sym_bp(), gensym("pop"), (t_atom_long)0);
  return nullptr;
}

void *bpatcher_pstate(t_bpatcher *x, t_binbuf *buf) {
  std::vector<t_atom> line;
  t_atom a;
  atom_setsym(&a, gensym("bpatcher")), line.push_back(a);
  for (const t_atom &k : line_atoms(x, true)) line.push_back(k);
  binbuf_insert(buf, nullptr, (short)line.size(), line.data());
  return nullptr;
}

// Writes the contents back to their file, at their stored places.
void *bpatcher_pwrite(t_bpatcher *x) {
  t_patcher *c = contents(x);
  if (!c || !x->b_file) return nullptr;
  const int16_t dx = x->b_shift[0], dy = x->b_shift[1];
  patcher_offsetall(c, int16_t(-dx), int16_t(-dy));
  if (kel_verbose) post("pwrite %s %d %d", file_name(x), (int)dx, (int)dy);
  // A successful save tells every box showing the file; their loads wait for the main thread's
  // next pass, so the contents are back in place long before.
  t_bpatcher *outer = writer;
  writer = x;
  patcher_saveto(c, x->b_file->s_name, x->b_path);
  writer = outer;
  if (contents(x) == c) patcher_offsetall(c, dx, dy);
  return nullptr;
}

// Another box saved the file this box shows: it loads it again, later (the save may come from
// inside these contents).
void *bpatcher_pupdate(t_bpatcher *x, t_box *, void *) {
  if (x != writer && x->b_file && !x->b_embed) reload_later(x);
  return nullptr;
}

// The context menu: asked (state 0), a box showing contents loaded from their file offers to
// open that file; chosen, it opens the file in a window of its own and brings it to the front.
void *bpatcher_contextmenu(t_bpatcher *x, int16_t *state, char *item) {
  if (!state) return nullptr;
  if (*state == 0) {
    x->b_offered = 0;
    if (!contents(x) || !x->b_fromfile || !x->b_file) return nullptr;
    if (item) std::snprintf(item, 256, "Open Original '%s'", x->b_file->s_name);
    x->b_offered = 1;
    *state = 1;
    return nullptr;
  }
  if (!x->b_offered || !x->b_file) return nullptr;
  x->b_offered = 0;
  if (t_object *made = fileload(x->b_file->s_name, x->b_path)) typedmess(made, gensym("front"), 0, nullptr);
  return nullptr;
}

// The box's inspector, through the window layer.
void *bpatcher_info(t_bpatcher *x) {
  if (patcher_inspector) patcher_inspector((t_object *)x, x->b_box.b_patcher, &x->b_box);
  return nullptr;
}

// Whether a box of the contents at r shows: its rectangle meets this box's (none while this box
// is hidden in its locked patcher, or its patcher is obscured), partly when it lies not wholly
// inside; the box around this one, when there is one, narrows the answer.
void *bpatcher_boxvis(t_bpatcher *x, const t_boxrect *r, int16_t *visible, int16_t *partly) {
  if (!r || !visible) return nullptr;
  const t_box *b = &x->b_box;
  t_patcher *owner = b->b_patcher;
  const Rect outer = inside_of(b);
  const bool hidden = (b->b_flagsb & BOXB_HIDDENLOCKED) && box_ownerlocked(&x->b_box);
  const bool meets = r->left < outer.right && outer.left < r->right && r->top < outer.bottom && outer.top < r->bottom;
  *visible = meets && !hidden && !(owner && owner->p_obscured) ? 1 : 0;
  const bool inside = r->left >= outer.left && r->right <= outer.right && r->top >= outer.top && r->bottom <= outer.bottom;
  if (partly) *partly = *visible && !inside ? 1 : 0;
  if (!*visible || !owner || (owner->p_wind && owner->p_wind->w_vis)) return nullptr;
  t_box *around = owner->p_box;
  if (!around || !object_isvalid(around)) return nullptr;
  method m = zgetfn((t_object *)around, gensym("boxvis"));
  if (!m) return nullptr;
  int16_t v = 1, part = 0;
  m(around, r, &v, &part);
  if (!v) *visible = 0;
  if (partly && part) *partly = 1;
  if (!*visible && partly) *partly = 0;
  return nullptr;
}

void *bpatcher_eval(t_bpatcher *x) {
  reload_later(x);
  return nullptr;
}

void *bpatcher_replace(t_bpatcher *x, t_symbol *name) {
  short path = x->b_path;
  const short folder = path_getdefault();
  path_setdefault(x->b_path, 0);
  const bool found = locate(name, &path);
  path_setdefault(folder, 0);
  if (!found) {
    error("%s: file not found", name ? name->s_name : "");
    return nullptr;
  }
  x->b_file = name;
  x->b_path = path;
  x->b_argc = 0;
  x->b_embed = 0;
  reload_later(x);
  return nullptr;
}

void *bpatcher_args(t_bpatcher *x, t_symbol *, long argc, t_atom *argv) {
  if (argc > kMostArgs) argc = kMostArgs;
  bool same = argc == x->b_argc;
  for (long i = 0; same && i < argc; i++) {
    const t_atom &a = argv[i], &b = x->b_args[i];
    same = a.a_type == b.a_type && std::memcmp(&a.a_w, &b.a_w, sizeof a.a_w) == 0;
  }
  x->b_argc = (int16_t)argc;
  if (same) return nullptr;
  for (long i = 0; i < argc; i++) x->b_args[i] = argv[i];
  if (contents(x)) reload_later(x);
  return nullptr;
}

// Takes a given patcher as contents.
void *bpatcher_patcher(t_bpatcher *x, t_patcher *p, t_symbol *name) {
  if (!ispatcher(p) || p->p_box || p == x->b_box.b_patcher) return nullptr;
  drop_contents(x);
  take(x, p);
  if (name && name != _sym_nothing) x->b_file = name;
  return nullptr;
}

void *bpatcher_free(t_bpatcher *x) {
  if (x->b_reload) qelem_free(x->b_reload);
  x->b_reload = nullptr;
  if (scrolling == x) {
    scrolling = nullptr;
    wind_drag_stop();
  }
  if (writer == x) writer = nullptr;
  // A description cut short leaves #BP bound: it never reaches a freed box.
  if (x->b_bpbound && sym_bp()->s_thing == (t_object *)x) sym_bp()->s_thing = x->b_previousbp;
  x->b_bpbound = false;
  // The cords go before the contents, whose inlets and outlets they use.
  box_freelines(&x->b_box);
  drop_contents(x);
  box_free(&x->b_box);
  return nullptr;
}

// ---- Making the box -----------------------------------------------------------------------

bool is_number(const t_atom &a) { return a.a_type == A_LONG || a.a_type == A_FLOAT; }

// The default box of the class (patcher_newdefault): 100 by 100 at the point, no offsets, no
// file.
void *bpatcher_menu(t_patcher *p, t_atom_long x, t_atom_long y, t_atom_long) {
  return bpatcher_new(p, x, y, 100, 100, 0, 0, 0, nullptr);
}

// The patcher's "bpatcher" line: left, top, width, height, x offset, y offset, then the file
// name, flags and arguments.
void *patcher_bpatcher(t_patcher *p, t_symbol *, long argc, t_atom *argv) {
  long numbers = 0;
  while (numbers < argc && numbers < 6 && is_number(argv[numbers])) numbers++;
  if (numbers < 6) {
    error("patcher: bpatcher: missing arguments");
    return nullptr;
  }
  auto v = [&](int i) { return atom_getlong(argv + i); };
  return bpatcher_new(p, v(0), v(1), v(2), v(3), v(4), v(5), (short)(argc - 6), argv + 6);
}

void bpatcher_classinit_once() {
  t_creatorentry creator{gensym("bpatcher"), nullptr, {}};
  class_begin(&creator, gensym("bpatcher"), 0, nullptr);
  setup(&bpatcher_table, nullptr, (method)bpatcher_free, (short)sizeof(t_bpatcher), (method)bpatcher_menu, 0);
  addmess((method)bpatcher_setport, "setport", A_CANT, 0);
  addmess((method)bpatcher_psave, "psave", A_CANT, 0);
  addmess((method)bpatcher_pstate, "pstate", A_CANT, 0);
  addmess((method)bpatcher_click, "click", A_CANT, 0);
  addmess((method)bpatcher_dblclick, "dblclick", A_CANT, 0);
  addmess((method)bpatcher_update, "update", A_CANT, 0);
  addmess((method)bpatcher_eval, "eval", A_CANT, 0);
  addmess((method)bpatcher_vis, "vis", A_CANT, 0);
  addmess((method)bpatcher_invis, "invis", A_CANT, 0);
  addmess((method)bpatcher_offset, "offset", A_CANT, 0);
  addmess((method)bpatcher_border, "border", A_LONG, 0);
  addmess((method)bpatcher_border, "boxborder", A_LONG, 0);
  addmess((method)bpatcher_textport, "textport", A_CANT, 0);
  addmess((method)bpatcher_key, "key", A_CANT, 0);
  addmess((method)bpatcher_pname, "pname", A_CANT, 0);
  addmess((method)bpatcher_pop, "pop", A_DEFLONG, 0);
  addmess((method)bpatcher_pwrite, "pwrite", A_CANT, 0);
  addmess((method)bpatcher_subpatcher, "subpatcher", A_CANT, 0);
  addmess((method)bpatcher_bidle, "bidle", A_CANT, 0);
  addmess((method)bpatcher_wdrop, "wdrop", A_CANT, 0);
  addmess((method)bpatcher_boxclip, "boxclip", A_CANT, 0);
  addmess((method)bpatcher_patcher, "patcher", A_CANT, 0);
  addmess((method)bpatcher_realwind, "realwind", A_CANT, 0);
  addmess((method)bpatcher_replace, "replace", A_SYM, 0);
  addmess((method)bpatcher_xoffset, "xoffset", A_LONG, 0);
  addmess((method)bpatcher_yoffset, "yoffset", A_LONG, 0);
  addmess((method)bpatcher_args, "args", A_GIMME, 0);
  addmess((method)bpatcher_embed, "embed", A_LONG, 0);
  addmess((method)bpatcher_noscroll, "noscroll", A_LONG, 0);
  addmess((method)bpatcher_loadbang, "loadbang", 0);
  addmess((method)bpatcher_pupdate, "pupdate", A_CANT, 0);
  addmess((method)bpatcher_contextmenu, "contextmenu", A_CANT, 0);
  addmess((method)bpatcher_info, "info", A_CANT, 0);
  addmess((method)bpatcher_boxvis, "boxvis", A_CANT, 0);
  class_end(&bpatcher_table);
  class_addmethod(patcher_class(), (method)patcher_bpatcher, "bpatcher", A_GIMME, 0);
}

}  // namespace

void bpatcher_classinit(void) {
  if (!bpatcher_table) bpatcher_classinit_once();
}

void bpatcher_cliprect(t_box *b, Rect *r) {
  if (b && r && is_bpatcher(b)) clip_rect(b, r);
}

t_box *bpatcher_new(t_patcher *p, t_atom_long left, t_atom_long top, t_atom_long width, t_atom_long height,
                    t_atom_long xoff, t_atom_long yoff, short argc, t_atom *argv) {
  if (kel_memislow || !p) return nullptr;
  bpatcher_classinit();
  auto *x = (t_bpatcher *)newobject(bpatcher_table);
  if (!x) return nullptr;
  t_box *b = &x->b_box;
  box_new(b, p, kCreationFlags, (int16_t)left, (int16_t)top, (int16_t)(left + width), (int16_t)(top + height));
  x->b_xoff = (int16_t)xoff;
  x->b_yoff = (int16_t)yoff;
  x->b_path = p->p_path;
  b->b_flagsb |= BOXB_EMBEDDED;
  box_layoutinlets(b);
  _sym_B->s_thing = (t_object *)b;
  if (argc < 0 || !argv) argc = 0;
  long first = 0;
  bool load = false;
  if (argc > 0 && argv[0].a_type == A_SYM) {
    t_symbol *name = argv[0].a_w.w_sym;
    first = 1;
    if (argc > 1 && argv[1].a_type == A_LONG) {
      const t_atom_long flags = argv[1].a_w.w_long;
      if (flags & kFramed) b->b_flagsa |= BOXA_FRAMED;
      x->b_embed = (flags & kEmbed) && !(flags & kNotEmbed) ? 1 : 0;
      x->b_noscroll = (flags & kNoScroll) ? 1 : 0;
      first = 2;
    }
    if (name != _sym_nothing) x->b_file = name;
    load = !x->b_embed;
  } else if (argc > 0 && argv[0].a_type == A_LONG) {
    const t_atom_long flags = argv[0].a_w.w_long;
    if (flags & kFramed) b->b_flagsa |= BOXA_FRAMED;
    x->b_embed = (flags & kEmbed) ? 1 : 0;
    x->b_noscroll = (flags & kNoScroll) ? 1 : 0;
    first = 1;
  }
  for (long i = first; i < argc && x->b_argc < kMostArgs; i++) x->b_args[x->b_argc++] = argv[i];
  if (load && x->b_file) {
    short path = 0;
    if (!locate(x->b_file, &path)) {
      error("bpatcher: can't find %s", x->b_file->s_name);
    } else if (t_patcher *c = load_file(x, path)) {
      // The file's loadbang may have freed this box (its owner's boxes).
      if (!is_bpatcher(x)) {
        if (ispatcher(c) && !c->p_box) freeobject((t_object *)c);
        return nullptr;
      }
      x->b_path = path;
      take(x, c);
      x->b_fromfile = 1;
      name_contents(x, c);
    }
    _sym_B->s_thing = (t_object *)b;
  }
  if (x->b_embed) {
    // The "#BP pop" after the embedded description reaches this box.
    x->b_previousbp = sym_bp()->s_thing;
    sym_bp()->s_thing = (t_object *)x;
    x->b_bpbound = true;
  }
  if (patcher_isshown(p)) b->b_flagsb |= BOXB_SHOWSPATCHER;
  return b;
}

extern "C" int16_t isbpatcher(void *x) { return is_bpatcher(x) ? 1 : 0; }

// The patcher's messages of titles, enabling, layers, colours, closing and the editing
// messages a locked patcher ignores, with the exported calls that go with them.
#include <cstring>
#include <string>
#include <vector>

#include "kel/kel.h"
#include "kel/kel_xpcoll.h"
#include "kernel/atom_internal.h"
#include "patcher/patcher_internal.h"

// Binds message names to handlers on the patcher class through patcher_messages_add, and each
// handler then works on the patcher record, its window record or its boxes. Handlers that message
// many boxes first copy the list, then test each entry with object_isvalid just before the call,
// because one receiver may free others. The wclose and dispose handlers only queue their work,
// which checks the patcher again when it runs. Besides the records, the handlers share
// last_activation and these outlets, of which patcher_path reads the first and does nothing while
// it is null.
t_outlet *patcher_answer_outlets[2] = {nullptr, nullptr};

namespace {

constexpr size_t kTitleMax = 199;
// One value serves every patcher, so a repeated state is dropped whichever patcher it is sent to.
// The start value -1 lets a first 0 or 1 through.
int16_t last_activation = -1;

// The title without enclosing brackets, taken off pair by pair.
std::string unbracketed(const char *title) {
  std::string t = title ? title : "";
  while (!t.empty() && t[0] == '[') t = t.size() >= 2 ? t.substr(1, t.size() - 2) : std::string();
  return t;
}

// The object of every box, taken before any of them runs: a message may free boxes.
std::vector<t_object *> box_objects(t_patcher *p) {
  // The pointers may go stale once the first message is sent, so callers test every entry with
  // object_isvalid right before using it. Boxes without an object are left out.
  std::vector<t_object *> out;
  for (t_box *b = p->p_firstbox; b; b = b->b_next)
    if (b->b_obj) out.push_back(b->b_obj);
  return out;
}

void send_enable(t_patcher *p, bool recursive) {
  t_symbol *enable = gensym("enable");
  for (t_object *x : box_objects(p)) {
    if (!object_isvalid(x)) continue;
    // p_enabled is read anew for each object, so a receiver that changes it changes what the later
    // ones are sent.
    if (method m = object_livemethod(x, enable)) ((void *(*)(void *, t_atom_long))m)(x, p->p_enabled);
    if (!recursive) continue;
    t_atom_long i = 0;
    while (void *sub = object_subpatcher(x, &i, nullptr))
      if (ispatcher(sub) && sub != p) {
        ((t_patcher *)sub)->p_enabled = p->p_enabled;
        send_enable((t_patcher *)sub, true);
      }
  }
}

// "p" and "patcher": the atoms' texts make the window title.
void *patcher_title(t_patcher *p, t_symbol *, long argc, t_atom *argv) {
  char title[kTitleMax + 2] = "";
  for (long i = 0; i < argc; i++) atom_appendtext(title, sizeof title, argv + i);
  // The buffer has room for 200 characters and the end mark, but the title is cut to 199; trailing
  // spaces go after the cut, so a space left at the end by it goes too.
  title[kTitleMax] = 0;
  size_t n = std::strlen(title);
  while (n && title[n - 1] == ' ') title[--n] = 0;
  // Without arguments the window is named "sub patch". Arguments whose text is only spaces give an
  // empty title instead, as the choice rests on argc.
  patcher_settitle(p, gensym(argc ? title : "sub patch"));
  return p;
}

void *patcher_pname(t_patcher *p) { return gensym(unbracketed(p->p_wind ? p->p_wind->w_title : "").c_str()); }

// clr, cut, copy and paste go to the box the Edit commands apply to.
void *edit_to_target(t_patcher *p, const char *selector) {
  // With no target, or a target lacking the method, the command does nothing.
  if (t_box *b = patcher_edittarget(p))
    if (method m = zgetfn(b, gensym(selector))) m(b);
  return nullptr;
}
void *patcher_clr(t_patcher *p) { return edit_to_target(p, "bclr"); }
void *patcher_cut(t_patcher *p) { return edit_to_target(p, "bcut"); }
void *patcher_copy(t_patcher *p) { return edit_to_target(p, "bcopy"); }
void *patcher_paste(t_patcher *p) { return edit_to_target(p, "bpaste"); }

void *patcher_font(t_patcher *p, t_atom_long font, t_atom_long size) {
  // Takes p_hilited directly and only in a locked patcher, so a box being edited in an unlocked
  // one never gets bfont from here, unlike the four commands above.
  t_box *b = p->p_hilited;
  if (p->p_locked && b && object_isvalid(b))
    if (method m = zgetfn(b, gensym("bfont"))) ((void *(*)(void *, t_atom_long, t_atom_long))m)(b, font, size);
  return nullptr;
}

// Whether the box stands in this patcher or in one inside it.
bool box_within(t_box *b, t_patcher *p) {
  // Climbs from the box's own patcher through the box that holds each patcher, until a patcher
  // without a box ends the walk. A box in a subpatcher of p is found on the second step: first the
  // subpatcher, then p.
  for (t_patcher *q = b ? b->b_patcher : nullptr; q; q = q->p_box ? q->p_box->b_patcher : nullptr)
    if (q == p) return true;
  return false;
}

void *patcher_activate(t_patcher *p, t_atom_long state) {
  const int16_t s = (int16_t)state;
  if (s == last_activation) return nullptr;
  last_activation = s;
  if (s) {
    // The remembered box may have been freed or taken out of its patcher while the window was
    // inactive, so it is checked before the highlight returns.
    if (p->p_pendinghilite && object_isvalid(p->p_pendinghilite) && p->p_pendinghilite->b_patcher) {
      p->p_hilited = p->p_pendinghilite;
      p->p_hilited->b_flagsb |= BOXB_HILITED;
    }
    // Cleared even when the box was not restored, so a stale pointer is not kept for the next
    // activation.
    p->p_pendinghilite = nullptr;
  } else if (p->p_hilited && box_within(p->p_hilited, p)) {
    // The highlight is parked here on deactivation, and the next activation of this patcher puts
    // it back.
    p->p_pendinghilite = p->p_hilited;
    p->p_hilited->b_flagsb &= (uint16_t)~BOXB_HILITED;
    p->p_hilited = nullptr;
  }
  // Skips one round of telling the "active" objects. The highlight and last_activation are already
  // updated by then, so only the notice is lost.
  if (p->p_flags & PATCHER_SKIPONCE) {
    p->p_flags &= (uint16_t)~PATCHER_SKIPONCE;
    return nullptr;
  }
  t_symbol *active = gensym("active");
  for (t_object *x : box_objects(p))
    if (object_isvalid(x) && object_classname(x) == active)
      if (method m = object_livemethod(x, _sym_int)) ((void *(*)(void *, t_atom_long))m)(x, s ? 1 : 0);
  return nullptr;
}

void *patcher_close(t_patcher *p) {
  // Frees at once, inside the message, so the caller must not touch the patcher afterwards.
  freeobject(p);
  return nullptr;
}

void *patcher_rock(t_patcher *p) {
  p->p_enabled = p->p_enabled ? 0 : 1;
  send_enable(p, false);
  return nullptr;
}

void *patcher_setrock(t_patcher *p, t_atom_long state, t_atom_long recursive) {
  p->p_enabled = (char)state;
  send_enable(p, recursive != 0);
  return nullptr;
}

void *patcher_offsetmsg(t_patcher *p, t_atom_long x, t_atom_long y) {
  t_box *b = p->p_box;
  // Only a patcher shown in a bpatcher box passes this on; one with its own window has no p_box
  // and ignores it.
  if (b && object_classname(b) == gensym("bpatcher"))
    if (method m = zgetfn(b, gensym("offset"))) ((void *(*)(void *, t_atom_long, t_atom_long))m)(b, x, y);
  return nullptr;
}

void *patcher_border(t_patcher *p, t_atom_long on) {
  t_box *b = p->p_box;
  if (b && object_classname(b) == gensym("bpatcher"))
    if (method m = zgetfn(b, gensym("border"))) ((void *(*)(void *, t_atom_long))m)(b, on);
  return nullptr;
}

void *patcher_setwind(t_patcher *p, t_wind *w) {
  t_wind *old = p->p_wind;
  // Neither window is freed; the old one is handed back to the caller, and may be null.
  p->p_wind = w;
  return old;
}

void *patcher_background(t_patcher *p) {
  // Applies to the head of the list, the box drawn first, and not to the whole patcher; an empty
  // patcher ignores it.
  if (p->p_firstbox) p->p_firstbox->b_flagsc |= BOXC_BACKGROUND;
  return nullptr;
}

void *patcher_noclick(t_patcher *p) {
  if (p->p_firstbox) p->p_firstbox->b_flagsc |= BOXC_NOCLICK;
  return nullptr;
}

void *patcher_setbglock(t_patcher *p, t_atom_long on) {
  // Replaces the lowest bit alone and keeps the others. Only the lowest bit of the argument
  // counts, so 3 sets it and 2 clears it.
  p->p_bglock = (uint16_t)((p->p_bglock & ~1u) | (on & 1));
  return nullptr;
}

void *patcher_okclosemsg(t_patcher *p, void *a, void *b) {
  if (p->p_okclose && object_isvalid(p->p_okclose))
    if (method m = zgetfn(p->p_okclose, gensym("okclose"))) ((void *(*)(void *, void *, void *))m)(p->p_okclose, a, b);
  return nullptr;
}

void *patcher_origin(t_patcher *p, t_atom_long x, t_atom_long y) {
  // The record holds the vertical origin first.
  p->p_origin[0] = (int16_t)y;
  p->p_origin[1] = (int16_t)x;
  return nullptr;
}

void *patcher_setorigin(t_patcher *p) {
  p->p_origin[0] = p->p_origin[1] = 0;
  return nullptr;
}

void *patcher_brgb(t_patcher *p, t_atom_long r, t_atom_long g, t_atom_long b) {
  const t_atom_long c[3] = {r, g, b};
  // Keeps the low 8 bits and moves them to the high byte of a 16-bit component: 255 becomes
  // 0xFF00, and 256 wraps to 0.
  for (int i = 0; i < 3; i++) p->p_brgb[i] = (uint16_t)((c[i] & 0xFF) << 8);
  if (p->p_locked)
    for (t_box *k = p->p_firstbox; k; k = k->b_next) box_markredraw(k);
  return nullptr;
}

// "path": the absolute name of the patcher's folder, out of the outlet of the thispatcher
// whose message is running.
void *patcher_path(t_patcher *p) {
  t_outlet *o = patcher_answer_outlets[0];
  if (!o) return nullptr;
  // The previous lockout state is kept and put back after the output, so calls may nest. On
  // failure of path_topathname nothing is sent, but the state is still restored.
  const short lockout = lockout_set(1);
  char name[KEL_MAX_PATH];
  name[0] = 0;
  if (!path_topathname(p->p_path, "", name)) outlet_anything(o, gensym(name), 0, nullptr);
  lockout_set(lockout);
  return nullptr;
}

void *patcher_filename(t_patcher *p, t_symbol *name, t_atom_long path, t_atom_long binary) {
  if (!p->p_wind || !name) return nullptr;
  // Path and format are stored even when w_fixedtitle keeps the title from changing.
  p->p_wind->w_path = (int16_t)path;
  p->p_wind->w_saveformat = (int16_t)binary;
  // A new title is no file name: the file is marked after it.
  if (!p->p_wind->w_fixedtitle) patcher_settitle(p, name);
  p->p_wind->w_hasfile = 1;
  return nullptr;
}

void *patcher_imbedmsg(t_patcher *p, t_box *b) {
  if (p->p_box) {
    error("patcher: already in a box");
    return nullptr;
  }
  if (!b || !object_isvalid(b)) return nullptr;
  p->p_box = b;
  // The box takes over the patcher's inlet and outlet lists, so cords to the box reach the
  // patcher's own inlets and outlets. This must come before the layout, which works on the box.
  b->b_ob.o_inlet = p->p_ob.o_inlet;
  b->b_ob.o_outlet = p->p_ob.o_outlet;
  box_layoutinlets(b);
  // The boxes may have moved since their inlets and outlets were made: one sort of each list
  // puts them in the order of the inlet and outlet boxes now.
  t_inlet *in = nullptr;
  t_outlet *out = nullptr;
  for (t_box *k = p->p_firstbox; k; k = k->b_next) {
    // Only the first inlet box and first outlet box are needed, since one entry is enough to have
    // its whole list sorted.
    if (!in && (k->b_flagsa & BOXA_INLETBOX)) in = (t_inlet *)k->b_classword;
    if (!out && (k->b_flagsa & BOXA_OUTLETBOX)) out = (t_outlet *)k->b_classword;
  }
  if (in) box_resortinlet(b, in);
  if (out) box_resortoutlet(b, out);
  // A patcher without a file of its own takes the file owner of the patcher around it. Its title
  // is then fixed, which makes patcher_patcherfile answer an empty name and patcher_filename leave
  // the title alone.
  if (!p->p_ownfile && b->b_patcher) {
    if (p->p_wind) p->p_wind->w_fixedtitle = 1;
    p->p_ownfile = b->b_patcher->p_ownfile;
  }
  return nullptr;
}

void *patcher_patcherfile(t_patcher *p, char *name, int16_t *path) {
  if (!name) return nullptr;
  // Every early return below leaves an empty name, which tells the caller there is no file name;
  // path is not written in those cases.
  name[0] = 0;
  if (t_box *b = p->p_box) {
    if (!p->p_ownfile) return nullptr;
    if (object_classname(b) == gensym("bpatcher")) return nullptr;
    if (p->p_wind && p->p_wind->w_fixedtitle) return nullptr;
  }
  if (!p->p_wind) return nullptr;
  const std::string title = unbracketed(p->p_wind->w_title);
  // The caller's buffer must hold 256 bytes even for a short name, since strncpy fills the rest of
  // its 255 with zeros.
  std::strncpy(name, title.c_str(), 255);
  name[255] = 0;
  if (path) *path = p->p_wind->w_path;
  return nullptr;
}

// "wdrop": a file dropped at a point goes to the objects of the shown boxes under it; an
// embedded-patcher box passes it on to the patcher it shows.
void *patcher_wdrop(t_patcher *p, t_atom_long x, t_atom_long y, t_symbol *file, t_atom_long type) {
  std::vector<t_object *> under;
  for (t_box *b = p->p_firstbox; b; b = b->b_next) {
    if (b->b_flagsb & BOXB_HIDDENLOCKED) continue;
    const t_boxrect &r = b->b_rect;
    // The right and bottom edges are outside: a box from 10 to 20 takes 10 through 19, so boxes
    // that touch do not both get the file.
    if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) continue;
    under.push_back(isbpatcher(b) ? &b->b_ob : box_object(b));
  }
  using DropFn = void *(*)(void *, t_symbol *, t_atom_long);
  using WdropFn = void *(*)(void *, t_atom_long, t_atom_long, t_symbol *, t_atom_long);
  // Receivers are collected before any runs, as a drop may change the box list.
  for (t_object *o : under) {
    if (!object_isvalid(o)) continue;
    if (isbpatcher(o)) {
      if (method m = zgetfn(o, gensym("wdrop"))) ((WdropFn)m)(o, x, y, file, type);
      continue;
    }
    // A subpatcher shown as a plain box does not get the file; only the bpatcher branch above
    // leads into another patcher.
    if (ispatcher(o)) continue;
    if (method m = zgetfn(o, gensym("drop"))) ((DropFn)m)(o, file, type);
  }
  return nullptr;
}

// "wclose" and "dispose": the work runs later on the main thread, the patcher checked again.
void close_later(t_patcher *p, t_symbol *, short, t_atom *) {
  if (!ispatcher(p)) return;
  // A patcher inside a box is closed by deleting that box from the patcher around it, so no box is
  // left pointing at a freed patcher.
  if (t_box *b = p->p_box) {
    if (b->b_patcher) patcher_deleteobj(b->b_patcher, b);
    return;
  }
  freeobject(p);
}

void hide_later(t_patcher *p, t_symbol *, short, t_atom *) {
  if (!ispatcher(p)) return;
  // Inside a box only the window is hidden and the patcher lives on; a patcher without a box is
  // freed, which makes its wclose final.
  if (p->p_box) {
    if (p->p_wind && patcher_windows()) patcher_windows()->hide(p->p_wind);
    return;
  }
  freeobject(p);
}

void *patcher_wclose(t_patcher *p) {
  // Visibility is tested when the message comes, not when the queued work runs.
  if (!p->p_wind || !p->p_wind->w_vis) return nullptr;
  defer_low(p, (method)hide_later, nullptr, 0, nullptr);
  return nullptr;
}

void *patcher_dispose(t_patcher *p) {
  defer_low(p, (method)close_later, nullptr, 0, nullptr);
  return nullptr;
}

void nothing_later(void *, t_symbol *, short, t_atom *) {}

void *patcher_write(t_patcher *p) {
  defer(p, (method)nothing_later, nullptr, 0, nullptr);
  return nullptr;
}

void *patcher_flush(t_patcher *, t_symbol *, long, t_atom *) { return nullptr; }

void *patcher_invismsg(t_patcher *p) {
  patcher_invis(p);
  return nullptr;
}

// The collective the patcher was opened from stays open while the patcher lives.
void *patcher_frontcoll(t_patcher *p, t_xpcoll *coll, intptr_t) {
  // The reference is taken only when the collective is stored, so repeated calls add one reference
  // in all, and the first collective stays.
  if (coll && !p->p_collective) {
    xpcoll_reference(coll);
    p->p_collective = (t_object *)coll;
  }
  typedmess(p, gensym("front"), 0, nullptr);
  return nullptr;
}

// Sends a selector without arguments to every box that answers it, each box taken before any
// runs.
void boxes_hear(t_patcher *p, t_symbol *s) {
  std::vector<t_box *> boxes;
  for (t_box *b = p->p_firstbox; b; b = b->b_next) boxes.push_back(b);
  for (t_box *b : boxes)
    if (object_isvalid(b) && b->b_patcher == p)
      if (method m = object_livemethod(&b->b_ob, s)) m(b);
}

}  // namespace

t_box *patcher_edittarget(t_patcher *p) {
  if (!p) return nullptr;
  if (p->p_locked) return p->p_hilited && object_isvalid(p->p_hilited) ? p->p_hilited : nullptr;
  // Unlocked: the box whose text is being edited, while it is still one of the patcher's boxes.
  for (t_box *b = p->p_firstbox; b && p->p_editbox; b = b->b_next)
    if (b == p->p_editbox) return b;
  return nullptr;
}

void *patcher_wvis(t_patcher *p) {
  const t_windowservice *windows = patcher_windows();
  if (!p->p_wind || !windows) return p;
  // An already visible window is only shown again; its boxes do not hear "vis" a second time.
  if (p->p_wind->w_vis) {
    windows->show(p->p_wind);
    return p;
  }
  // The box that displays this patcher handles "vis" itself, so no separate window is opened.
  if (t_box *b = p->p_box; b && (b->b_flagsb & BOXB_SHOWSPATCHER)) {
    if (method m = zgetfn(b, gensym("vis"))) m(b);
    return p;
  }
  // Lockout is lifted while the window opens and the boxes hear "vis", then set back to what the
  // caller had.
  const short lockout = lockout_set(0);
  windows->show(p->p_wind);
  boxes_hear(p, gensym("vis"));
  lockout_set(lockout);
  return p;
}

void patcher_invis(t_patcher *p) {
  t_symbol *closebang = gensym("closebang");
  // Runs before the visibility test, so closebang objects bang even when the window was never
  // shown.
  for (t_object *x : box_objects(p))
    if (object_isvalid(x) && object_classname(x) == closebang)
      if (method m = object_livemethod(x, _sym_bang)) m(x);
  if (!p->p_wind || !p->p_wind->w_vis) return;
  patcher_leavefullscreen(p);
  if (t_box *b = p->p_hilited) {
    b->b_flagsb &= (uint16_t)~BOXB_HILITED;
    // Not parked in p_pendinghilite as patcher_activate does, so this highlight does not return
    // with the next activation.
    p->p_hilited = nullptr;
  }
  boxes_hear(p, gensym("invis"));
  p->p_redrawpending = 0;
}

void patcher_messages_add(void) {
  t_class *c = patcher_class();
  if (!c) return;
  // The type list must match the function's parameters: A_GIMME passes a symbol, a count and
  // atoms, while A_CANT entries take raw C arguments and cannot be sent from a patch.
  class_addmethod(c, (method)patcher_title, "p", A_GIMME, 0);
  class_addmethod(c, (method)patcher_title, "patcher", A_GIMME, 0);
  class_addmethod(c, (method)patcher_activate, "activate", A_CANT, 0);
  class_addmethod(c, (method)patcher_close, "close", A_CANT, 0);
  class_addmethod(c, (method)patcher_clr, "clr", A_CANT, 0);
  class_addmethod(c, (method)patcher_cut, "cut", A_CANT, 0);
  class_addmethod(c, (method)patcher_copy, "copy", A_CANT, 0);
  class_addmethod(c, (method)patcher_paste, "paste", A_CANT, 0);
  class_addmethod(c, (method)patcher_font, "font", A_CANT, 0);
  class_addmethod(c, (method)nullfn, "widle", A_CANT, 0);
  class_addmethod(c, (method)patcher_imbedmsg, "imbed", A_CANT, 0);
  class_addmethod(c, (method)patcher_filename, "filename", A_SYM, A_LONG, A_LONG, 0);
  class_addmethod(c, (method)patcher_rock, "rock", A_CANT, 0);
  class_addmethod(c, (method)patcher_setrock, "setrock", A_CANT, 0);
  class_addmethod(c, (method)patcher_dispose, "dispose", 0);
  class_addmethod(c, (method)patcher_pname, "pname", 0);
  class_addmethod(c, (method)patcher_offsetmsg, "offset", A_LONG, A_LONG, 0);
  class_addmethod(c, (method)patcher_border, "border", A_LONG, 0);
  class_addmethod(c, (method)patcher_setwind, "setwind", A_CANT, 0);
  class_addmethod(c, (method)patcher_background, "background", 0);
  class_addmethod(c, (method)patcher_noclick, "noclick", 0);
  class_addmethod(c, (method)patcher_setbglock, "setbglock", A_LONG, 0);
  class_addmethod(c, (method)patcher_okclosemsg, "okclose", A_CANT, 0);
  class_addmethod(c, (method)patcher_wclose, "wclose", 0);
  class_addmethod(c, (method)patcher_patcherfile, "patcherfile", A_CANT, 0);
  class_addmethod(c, (method)patcher_origin, "origin", A_LONG, A_LONG, 0);
  class_addmethod(c, (method)patcher_setorigin, "setorigin", A_CANT, 0);
  class_addmethod(c, (method)patcher_path, "path", 0);
  class_addmethod(c, (method)patcher_brgb, "brgb", A_LONG, A_LONG, A_LONG, 0);
  class_addmethod(c, (method)patcher_wdrop, "wdrop", A_CANT, 0);
  class_addmethod(c, (method)patcher_script, "script", A_GIMME, 0);
  class_addmethod(c, (method)patcher_objectname, "objectname", A_SYM, 0);
  class_addmethod(c, (method)patcher_write, "write", 0);
  class_addmethod(c, (method)patcher_write, "writeas", 0);
  class_addmethod(c, (method)patcher_flush, "flush", A_GIMME, 0);
  class_addmethod(c, (method)patcher_invismsg, "invis", A_CANT, 0);
  class_addmethod(c, (method)patcher_frontcoll, "frontcoll", A_CANT, 0);
  patcher_windowmessages_add();
  patcher_windowmsg_add();
  for (const char *name : {"assist", "dup", "dialog", "lock", "edit", "lineup", "fixwidth", "wcolor", "selectall",
                           "clean", "dirty", "pastereplace", "otclick", "undoitem", "redoitem"})
    class_addmethod(c, (method)nullfn, name, A_CANT, 0);
}

extern "C" {

void patcher_dirty(t_patcher *) {}
void patcher_selectbox(t_patcher *, t_box *) {}
int16_t patcher_deselectbox(t_patcher *, t_box *) { return 0; }

void *patcher_findpresetobject(t_atom_long index, t_symbol **classname, t_patcher *p, t_atom_long top,
                               t_atom_long left) {
  if (index < 0 || !p || !classname || !*classname) return nullptr;
  t_symbol *wanted = *classname;
  // Symbols are compared by address, then by text. A stored "number" also accepts a "flonum" box,
  // but not the other way round.
  auto same = [&](t_object *x) {
    t_symbol *c = object_classname(x);
    return c == wanted || !std::strcmp(c->s_name, wanted->s_name) ||
           (wanted == gensym("number") && c == gensym("flonum"));
  };
  t_box *b = p->p_firstbox;
  // The index is tried first; one past the end leaves b null and falls to the search by position.
  for (t_atom_long i = 0; b && i < index; i++) b = b->b_next;
  if (b && same(box_object(b))) {
    *classname = object_classname(box_object(b));
    // The caller's class name has been updated to the class found, so a "number" matched by a
    // flonum comes back as "flonum".
    return box_object(b);
  }
  // The fallback is stricter: the class symbol must be the same, without the flonum exception, and
  // the top left corner must match exactly. The first such box wins.
  for (b = p->p_firstbox; b; b = b->b_next)
    if (object_classname(box_object(b)) == wanted && b->b_rect.top == top && b->b_rect.left == left)
      return box_object(b);
  post("no %s object for preset", wanted->s_name);
  return nullptr;
}

}  // extern "C"

// Inspectors: each open one is a record linking the inspected object to the patcher document
// that edits it; the inspected-objects list tells each object's "thisobject" when it goes.
#include "shell/windows/insp_window.h"

#include <cstdio>
#include <cstring>

#include <algorithm>

#include "kel/kel_fileformat.h"
#include "kel/kel_qelem.h"
#include "objects/objects_internal.h"
#include "objects/table_internal.h"
#include "shell/monitor.h"
#include "shell/ui/objectref.h"
#include "shell/ui/uibox.h"
#include "shell/windows/wind_internal.h"
#include "toolbox/quickdraw.h"

namespace {

// An open inspector: its patcher (which tells the record "pclose" when it is freed), the
// inspected object, the next record; the newest first.
struct t_inspector {
  t_object i_ob;
  t_patcher *i_patcher;
  t_inspector *i_next;
  t_object *i_object;
};

struct t_thisobject;
void *thisobject_new(t_symbol *, long argc, t_atom *argv);

// An inspected object and the "thisobject" inside its inspector (or null); newest first, an
// object at most once.
struct t_inspected {
  t_object *n_object;
  t_thisobject *n_client;
  t_inspected *n_next;
};

constexpr int kMaxMatch = 16;

struct t_thisobject {
  t_object t_ob;
  t_object *tobject;  // null once the object is freed
  uint64_t tserial;   // tells tobject from a later object at its address
  t_patcher *tpatcher;
  t_box *tbox;
  t_outlet *t_left, *t_middle, *t_right;
  t_symbol *tmatch[kMaxMatch];
  short tmatchcount;
  t_binbuf *tsaved;
  char trestoring;
};

t_messlist *inspector_class = nullptr;
t_messlist *thisobject_class = nullptr;
t_inspector *inspectors = nullptr;
t_inspected *inspected = nullptr;

t_symbol *sym_insp() { return gensym("__#insp__"); }
t_symbol *sym_insp_pat() { return gensym("__#insp_pat__"); }
t_symbol *sym_insp_box() { return gensym("__#insp_box__"); }

t_inspected *inspected_find(t_object *x) {
  for (t_inspected *n = inspected; n; n = n->n_next)
    if (n->n_object == x) return n;
  return nullptr;
}

void inspected_add(t_object *x) {
  if (inspected_find(x)) return;
  auto *n = (t_inspected *)getbytes(sizeof(t_inspected));
  if (!n) return;
  *n = t_inspected{x, nullptr, inspected};
  inspected = n;
}

void inspected_remove(t_object *x) {
  for (t_inspected **at = &inspected; *at; at = &(*at)->n_next)
    if ((*at)->n_object == x) {
      t_inspected *n = *at;
      *at = n->n_next;
      freebytes(n, sizeof(t_inspected));
      return;
    }
}

t_inspector *record_find(t_object *x) {
  for (t_inspector *r = inspectors; r; r = r->i_next)
    if (r->i_object == x) return r;
  return nullptr;
}

// The record's patcher is being freed: the record leaves the list and goes.
void *inspector_pclose(t_inspector *r, t_patcher *) {
  for (t_inspector **at = &inspectors; *at; at = &(*at)->i_next)
    if (*at == r) {
      *at = r->i_next;
      break;
    }
  r->i_patcher = nullptr;
  freeobject(&r->i_ob);
  return nullptr;
}

void *inspector_free(t_inspector *) { return nullptr; }

// The inspector of a freed object closes on the next queue visit, not from inside the free
// routine that told it (that routine may run within one of the inspector's own boxes).
void inspector_closelater(t_inspector *r, t_symbol *, short, t_atom *) {
  t_patcher *p = r->i_patcher;
  if (!p || !ispatcher(p) || (p->p_flags & PATCHER_FREEING)) return;
  if ((p->p_wind && p->p_wind->w_dirty) || p->p_box) return;
  freeobject(&p->p_ob);
}

// ---- thisobject ----------------------------------------------------------------------------

bool thisobject_live(t_thisobject *x) { return x->tobject && objectref_is(x->tobject, x->tserial); }

void thisobject_forward(t_thisobject *x, t_symbol *s, long argc, t_atom *argv) {
  if (x->trestoring || !thisobject_live(x)) return;
  typedmess(x->tobject, s, (short)argc, argv);
}

void *thisobject_bang(t_thisobject *x) {
  thisobject_forward(x, gensym("bang"), 0, nullptr);
  return nullptr;
}
void *thisobject_int(t_thisobject *x, t_atom_long n) {
  t_atom a;
  atom_setlong(&a, n);
  thisobject_forward(x, gensym("int"), 1, &a);
  return nullptr;
}
void *thisobject_float(t_thisobject *x, double f) {
  t_atom a;
  atom_setfloat(&a, f);
  thisobject_forward(x, gensym("float"), 1, &a);
  return nullptr;
}
void *thisobject_list(t_thisobject *x, t_symbol *s, long argc, t_atom *argv) {
  thisobject_forward(x, s, argc, argv);
  return nullptr;
}
void *thisobject_anything(t_thisobject *x, t_symbol *s, long argc, t_atom *argv) {
  thisobject_forward(x, s, argc, argv);
  return nullptr;
}

void thisobject_setmatch_atoms(t_thisobject *x, long argc, const t_atom *argv) {
  x->tmatchcount = 0;
  for (long i = 0; i < argc && i < kMaxMatch; i++)
    if (argv[i].a_type == A_SYM) x->tmatch[x->tmatchcount++] = argv[i].a_w.w_sym;
}

void *thisobject_setmatch(t_thisobject *x, t_symbol *, long argc, t_atom *argv) {
  thisobject_setmatch_atoms(x, argc, argv);
  return nullptr;
}

bool thisobject_matches(t_thisobject *x, t_symbol *s) {
  for (short i = 0; i < x->tmatchcount; i++)
    if (x->tmatch[i] == s) return true;
  return false;
}

// The state parser's message area; a longer message is cut at this many atoms.
constexpr int kStateAtoms = 256;

// Reports the saved state: the atoms after the class name up to the semicolon go left as
// "state", each later message whose first word is matched goes right. While marked, what the
// inspector's own boxes send back is not forwarded to the object.
void thisobject_report(t_thisobject *x, t_binbuf *b, bool mark) {
  t_symbol *cls = thisobject_live(x) ? object_classname(x->tobject) : nullptr;
  if (!cls) return;
  const char before = x->trestoring;
  if (mark) x->trestoring = 1;
  t_atom_long to = 0, vo = 0;
  t_atom a;
  bool found = false, first = true;
  t_atom msg[kStateAtoms];
  int count = 0;
  auto flush = [&]() {
    if (first) {
      outlet_anything(x->t_left, gensym("state"), (short)count, msg);
      first = false;
    } else if (count > 0 && msg[0].a_type == A_SYM && thisobject_matches(x, msg[0].a_w.w_sym)) {
      outlet_anything(x->t_right, msg[0].a_w.w_sym, (short)(count - 1), msg + 1);
    }
    count = 0;
  };
  while (!binbuf_getatom(b, &to, &vo, &a)) {
    if (!found) {
      if (a.a_type == A_SYM && a.a_w.w_sym == cls) found = true;
      continue;
    }
    if (a.a_type == A_SEMI) {
      flush();
      continue;
    }
    if (a.a_type == A_DOLLAR) {
      char name[32];
      std::snprintf(name, sizeof name, "#%ld", (long)a.a_w.w_long);
      atom_setsym(&a, gensym(name));
    }
    if (count < kStateAtoms) msg[count++] = a;
  }
  if (found && count) flush();
  x->trestoring = before;
}

void thisobject_getstate_later(t_thisobject *x, t_symbol *, short, t_atom *) {
  if (!thisobject_live(x)) return;
  t_binbuf *b = binbuf_new();
  if (!b) return;
  bool wrote = false;
  for (const char *name : {"pstate", "psave", "save"})
    if (method m = zgetfn(x->tobject, gensym(name))) {
      m(x->tobject, b);
      wrote = true;
      break;
    }
  if (!wrote) {
    freeobject((t_object *)b);
    return;
  }
  thisobject_report(x, b, true);
  if (!x->tsaved)
    x->tsaved = b;
  else
    freeobject((t_object *)b);
}

void *thisobject_getstate(t_thisobject *x) {
  defer(x, (method)thisobject_getstate_later, nullptr, 0, nullptr);
  return nullptr;
}

void *thisobject_restorestate(t_thisobject *x) {
  if (!x->tsaved) return nullptr;
  // Not marked: what the inspector's boxes send back goes on to the object, restoring it.
  thisobject_report(x, x->tsaved, false);
  return nullptr;
}

void *thisobject_notify(t_thisobject *x, t_object *gone) {
  if (!gone) {
    outlet_bang(x->t_middle);
    return nullptr;
  }
  if (gone != x->tobject) return nullptr;
  inspector_floatforget(gone);
  x->tobject = nullptr;
  x->tbox = nullptr;
  if (t_inspector *r = record_find(gone)) {
    r->i_object = nullptr;
    defer_low(r, (method)inspector_closelater, nullptr, 0, nullptr);
  }
  return nullptr;
}

void *thisobject_classname(t_thisobject *x) {
  if (!thisobject_live(x)) return nullptr;
  t_atom a;
  atom_setsym(&a, object_classname(x->tobject));
  outlet_anything(x->t_left, gensym("classname"), 1, &a);
  return nullptr;
}

void *thisobject_objectname(t_thisobject *x, t_symbol *s, long argc, t_atom *argv) {
  (void)s;
  if (!thisobject_live(x) || !x->tbox || !x->tpatcher) return nullptr;
  t_symbol *none = gensym("<none>");
  if (argc > 0 && argv[0].a_type == A_SYM) {
    t_symbol *name = argv[0].a_w.w_sym;
    patcher_setboxname_nodirty(x->tpatcher, x->tbox, name == none ? nullptr : name);
    return nullptr;
  }
  t_symbol *name = nullptr;
  patcher_boxname(x->tpatcher, x->tbox, &name);
  t_atom a;
  atom_setsym(&a, name && name->s_name[0] ? name : none);
  outlet_anything(x->t_left, gensym("objectname"), 1, &a);
  return nullptr;
}

// The inspected object's box while it still holds the object; null for an object without one.
t_box *thisobject_box(t_thisobject *x) {
  if (!thisobject_live(x) || !x->tbox || !object_isvalid(x->tbox)) return nullptr;
  return box_object(x->tbox) == x->tobject ? x->tbox : nullptr;
}

// The image record the box answers to "getimage", or null.
t_boximage *thisobject_image(t_box *b) {
  method m = b ? zgetfn(b, gensym("getimage")) : nullptr;
  return m ? (t_boximage *)m(b) : nullptr;
}

void *thisobject_imagefilename(t_thisobject *x, t_symbol *, long argc, t_atom *argv) {
  t_box *b = thisobject_box(x);
  t_symbol *none = gensym("<none>");
  if (argc > 0 && argv[0].a_type == A_SYM) {
    if (!b) return nullptr;
    t_symbol *file = argv[0].a_w.w_sym;
    box_setimage(b, file == none ? gensym("") : file);
    if (!object_isvalid(b)) return nullptr;
    box_erase(b);
    box_markredraw(b);
    return nullptr;
  }
  if (!thisobject_live(x)) return nullptr;
  t_symbol *file = boximage_file(thisobject_image(b));
  t_atom a;
  atom_setsym(&a, file && file->s_name[0] ? file : none);
  outlet_anything(x->t_left, gensym("imagefilename"), 1, &a);
  return nullptr;
}

void *thisobject_imagesettings(t_thisobject *x) {
  thisobject_image(thisobject_box(x));
  return nullptr;
}

void *thisobject_rebind(t_thisobject *x, t_object *o, t_patcher *p, t_box *b) {
  x->tobject = o;
  x->tserial = objectref_watch(o);
  x->tpatcher = p;
  x->tbox = b;
  return nullptr;
}

void *thisobject_free(t_thisobject *x) {
  for (t_inspected *n = inspected; n; n = n->n_next)
    if (n->n_client == x) n->n_client = nullptr;
  if (x->tsaved) freeobject((t_object *)x->tsaved);
  x->tsaved = nullptr;
  return nullptr;
}

void thisobject_classinit() {
  if (thisobject_class) return;
  objclass_begin("thisobject");
  setup(&thisobject_class, (method)thisobject_new, (method)thisobject_free, (short)sizeof(t_thisobject), nullptr,
        A_GIMME, 0);
  addbang((method)thisobject_bang);
  addint((method)thisobject_int);
  addfloat((method)thisobject_float);
  addmess((method)thisobject_list, "list", A_GIMME, 0);
  addmess((method)thisobject_anything, "anything", A_GIMME, 0);
  addmess((method)thisobject_getstate, "getstate", 0);
  addmess((method)thisobject_getstate, "loadbang", 0);
  addmess((method)thisobject_restorestate, "restorestate", 0);
  addmess((method)thisobject_notify, "notify", A_CANT, 0);
  addmess((method)thisobject_objectname, "objectname", A_GIMME, 0);
  addmess((method)thisobject_classname, "classname", 0);
  addmess((method)thisobject_imagefilename, "imagefilename", A_GIMME, 0);
  addmess((method)thisobject_imagesettings, "imagesettings", 0);
  addmess((method)thisobject_setmatch, "setmatch", A_GIMME, 0);
  addmess((method)thisobject_rebind, "rebind", A_CANT, 0);
  addmess((method)nullfn, "assist", A_CANT, 0);
  class_end(&thisobject_class);
}

void *thisobject_new(t_symbol *, long argc, t_atom *argv) {
  thisobject_classinit();
  if (!thisobject_class) return nullptr;
  auto *x = (t_thisobject *)newobject(thisobject_class);
  if (!x) return nullptr;
  x->t_right = (t_outlet *)outlet_new(x, nullptr);
  x->t_middle = (t_outlet *)bangout(x);
  x->t_left = (t_outlet *)outlet_new(x, nullptr);
  t_object *o = sym_insp()->s_thing;
  x->tobject = o;
  x->tserial = objectref_watch(o);
  x->tpatcher = (t_patcher *)sym_insp_pat()->s_thing;
  x->tbox = (t_box *)sym_insp_box()->s_thing;
  x->tsaved = nullptr;
  x->trestoring = 0;
  thisobject_setmatch_atoms(x, argc < kMaxMatch ? argc : kMaxMatch, argv);
  if (o)
    if (t_inspected *n = inspected_find(o)) n->n_client = x;
  return x;
}

void freehook(t_box *b) { notify_free(box_object(b)); }

constexpr int kBesideGap = 8;     // between the box and the inspector window
constexpr int kBesideDrop = 16;   // the inspector sits this much lower than centred
constexpr int kScreenMargin = 4;  // kept free at the monitor's edges

// The box's rectangle on the screen, left, top, right, bottom; false when its window has none.
bool box_onscreen(t_patcher *p, t_box *b, int r[4]) {
  t_wind *w = p ? p->p_wind : nullptr;
  if (!w || !w->w_vis || !w->w_syswind) return false;
  const Rect &port = ((WindowPtr)w->w_syswind)->portRect;
  r[0] = w->w_left + b->b_rect.left - port.left;
  r[1] = w->w_top + b->b_rect.top - port.top;
  r[2] = w->w_left + b->b_rect.right - port.left;
  r[3] = w->w_top + b->b_rect.bottom - port.top;
  return true;
}

// Moves the inspector's window beside its box: right of it when the box's monitor has room
// there, else left of it; vertically centred on it and then a little lower; kept on that
// monitor with its title bar showing.
void place_beside(t_patcher *p, t_box *b, t_patcher *ip) {
  int box[4];
  t_wind *iw = ip->p_wind;
  if (!iw || !b || !box_onscreen(p, b, box)) return;
  Rect screen{int16_t(box[1]), int16_t(box[0]), int16_t(box[3]), int16_t(box[2])};
  monitor_rectforrect(&screen);
  const int width = iw->w_right - iw->w_left, height = iw->w_bottom - iw->w_top;
  int left = box[2] + kBesideGap;
  if (left + width > screen.right - kScreenMargin) left = box[0] - kBesideGap - width;
  int top = (box[1] + box[3]) / 2 - height / 2 + kBesideDrop;
  const int lowest_left = screen.left + kScreenMargin, highest_left = screen.right - kScreenMargin - width;
  left = std::max(lowest_left, std::min(left, highest_left));
  const int lowest_top = screen.top + kTitleBarHeight + kScreenMargin;
  const int highest_top = screen.bottom - kScreenMargin - height;
  top = std::max(lowest_top, std::min(top, highest_top));
  wind_setrect(iw, int16_t(left), int16_t(top), int16_t(left + width), int16_t(top + height));
}

}  // namespace

void inspector_init(void) {
  uibox_freehook = freehook;
  // A table's "info" opens its store's inspector, which has no patcher and no box.
  tabwind_inspector = [](t_object *store) { inspector_load(store, nullptr, nullptr, 1); };
  tabwind_freed = notify_free;
  if (!inspector_class) {
    t_creatorentry creator{gensym("inspector"), nullptr, {}};
    class_begin(&creator, gensym("inspector"), 0, nullptr);
    setup(&inspector_class, nullptr, (method)inspector_free, (short)sizeof(t_inspector), nullptr, 0);
    addmess((method)inspector_pclose, "pclose", A_CANT, 0);
    class_end(&inspector_class);
  }
  static bool registered = false;
  if (!registered) {
    registered = true;
    object_maker_addcreator(gensym("thisobject"), (method)thisobject_new, A_GIMME, 0);
  }
}

t_patcher *inspector_find(t_object *x) {
  t_inspector *r = x ? record_find(x) : nullptr;
  return r ? r->i_patcher : nullptr;
}

t_patcher *inspector_load(t_object *x, t_patcher *p, t_box *b, short show) {
  if (!x || !object_isvalid(x)) return nullptr;
  inspector_init();
  if (t_inspector *r = record_find(x)) {
    if (!show) return nullptr;
    t_patcher *ip = r->i_patcher;
    typedmess(&ip->p_ob, gensym("front"), 0, nullptr);
    if (ispatcher(ip) && !inspector_floatingshows(x)) place_beside(p, b, ip);
    return ip;
  }
  t_symbol *cls = object_classname(x);
  char name[KEL_MAX_FILENAME];
  const int n = std::snprintf(name, sizeof name, "%s-insp.pat", cls ? cls->s_name : "");
  static const t_fourcc types[] = {FILETYPE_KELB, FILETYPE_TEXT};
  short path = 0;
  t_fourcc type = 0;
  if (!cls || n < 0 || n >= (int)sizeof name || locatefile_extended(name, &path, &type, types, 2)) {
    if (show) error("no inspector for %s", cls ? cls->s_name : "?");
    return nullptr;
  }
  inspected_add(x);
  sym_insp()->s_thing = x;
  sym_insp_pat()->s_thing = (t_object *)p;
  sym_insp_box()->s_thing = (t_object *)b;
  // Loading runs boxes that may touch the inspected patcher; its unsaved mark stays as it was.
  const char dirty = p && p->p_wind ? p->p_wind->w_dirty : 0;
  auto *ip = (t_patcher *)fileload_type(name, path, type);
  if (p && p->p_wind && ispatcher(p)) p->p_wind->w_dirty = dirty;
  sym_insp()->s_thing = nullptr;
  if (!ip || !ispatcher(ip) || !object_isvalid(x)) {
    if (object_isvalid(x) && !record_find(x)) {
      t_inspected *node = inspected_find(x);
      if (node && !node->n_client) inspected_remove(x);
    }
    return nullptr;
  }
  auto *r = (t_inspector *)newobject(inspector_class);
  if (!r) return ip;
  r->i_patcher = ip;
  r->i_object = x;
  r->i_next = inspectors;
  inspectors = r;
  if (!ip->p_owner2)
    ip->p_owner2 = &r->i_ob;
  else if (!ip->p_owner)
    ip->p_owner = &r->i_ob;
  if (show) {
    typedmess(&ip->p_ob, gensym("front"), 0, nullptr);
    if (!ispatcher(ip)) return nullptr;
    place_beside(p, b, ip);
    t_symbol *boxname = nullptr;
    if (b && p) patcher_boxname(p, b, &boxname);
    char title[256];
    if (boxname && boxname->s_name[0])
      std::snprintf(title, sizeof title, "%s (%s) Inspector", cls->s_name, boxname->s_name);
    else
      std::snprintf(title, sizeof title, "%s Inspector", cls->s_name);
    t_atom a;
    atom_setsym(&a, gensym(title));
    typedmess(&ip->p_ob, gensym("rawtitle"), 1, &a);
  }
  return ip;
}

t_patcher *inspector_open(t_object *x, t_patcher *p, t_box *b) { return inspector_load(x, p, b, 1); }

void notify_free(t_object *x) {
  if (!x) return;
  inspector_floatforget(x);
  t_inspected *n = inspected_find(x);
  t_thisobject *client = n ? n->n_client : nullptr;
  if (n) inspected_remove(x);
  if (client && object_isvalid(client)) {
    thisobject_notify(client, x);
  } else if (t_inspector *r = record_find(x)) {
    // An inspector without a "thisobject" closes as well: its record must not keep the object.
    r->i_object = nullptr;
    defer_low(r, (method)inspector_closelater, nullptr, 0, nullptr);
  }
}

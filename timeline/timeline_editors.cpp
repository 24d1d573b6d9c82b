// The runtime's own event editors, their data and saved forms: inumber and fnumber (an int or
// float value kept in a number box, played as the target with the number) and messenger (a message, list or marker
// event holding an atom list). How they are shown in a track is drawn on top of these records.
#include <cstring>
#include <string>
#include <vector>

#include "shell/shell_internal.h"
#include "shell/ui/number.h"
#include "timeline/timeline_internal.h"

namespace {

// The value lives in a number box made in the timeline's patcher part: the box is the event's
// box part (its rectangle is the event's), and it draws, takes clicks and keys as number boxes do.
struct NumberEvent {
  t_tlevent head;
  t_number *box;
};

struct Messenger {
  t_tlevent head;
  int16_t inset, fontsize, fontnum;
  char autoheight, showtarget, modified;
  t_symbol *kind;  // "messenger" or "marker", as the editor-name field
  short argc;
  t_atom *argv;
};

t_class *inumber_class = nullptr, *fnumber_class = nullptr, *messenger_class = nullptr;

t_symbol *sym_marker() { return gensym("marker"); }

// Whether the receiver takes the selector, so nothing goes to one that would only complain.
bool answers(t_object *r, t_symbol *s) {
  return r && object_isvalid(r) && (zgetfn(r, s) || zgetfn(r, gensym("anything")));
}

t_track *track_of(const t_atom *a) {
  return a->a_type == A_OBJ ? (t_track *)a->a_w.w_obj : nullptr;
}

int32_t long_of(const t_atom *a) { return (int32_t)atom_getlong(const_cast<t_atom *>(a)); }

// ---- numbers ----

t_atom number_bound(const t_numberbound &b) {
  t_atom a;
  if (b.kind == A_FLOAT) atom_setfloat(&a, b.f);
  else if (b.kind == A_LONG) atom_setlong(&a, b.l);
  else atom_setlong(&a, 0);
  return a;
}

// Calls a number box operation in the timeline window's port; nothing while the window is
// hidden. The track calls these methods with the rectangle in window coordinates.
template <typename F>
void number_inwindow(NumberEvent *x, F f) {
  t_track *t = x->head.e_track;
  if (!t || !x->box) return;
  void *saved = track_setport(t);
  if (!saved) return;
  f();
  MacSetPort((GrafPtr)saved);
}

// The baseline from the box's font, its rectangle kept as the event has it.
void number_measurekept(t_number *b) {
  if (b->n_measured != -1) return;
  const t_boxrect kept = b->n_box.b_rect;
  number_measure(b);
  b->n_box.b_rect = kept;
}

void *number_free(NumberEvent *x) {
  if (t_number *b = x->box) {
    x->box = nullptr;
    b->n_box.b_flagsa &= (uint16_t)~(0x0800 | 0x0020);
    b->n_box.b_patcher = nullptr;  // not in the patcher's list: nothing to unlink
    freeobject((t_object *)b);
  }
  x->head.e_box = nullptr;
  x->head.e_rect = nullptr;
  event_release(&x->head);
  return nullptr;
}

void *number_eventstart(NumberEvent *x, t_object *r) {
  if (!x->box) return nullptr;
  t_atom v = number_value(x->box);
  if (answers(r, x->head.e_target)) typedmess(r, x->head.e_target, 1, &v);
  return nullptr;
}

void *number_psave(NumberEvent *x, t_binbuf *b) {
  if (!x->box) return nullptr;
  t_atom a[13];
  event_save(&x->head, a);
  a[9] = number_value(x->box);
  a[10] = number_bound(x->box->n_min);
  a[11] = number_bound(x->box->n_max);
  atom_setlong(a + 12, x->box->n_flags);
  binbuf_insert(b, nullptr, 13, a);
  return nullptr;
}

void *number_activate(NumberEvent *x, t_atom_long on) {
  number_inwindow(x, [&] {
    if (!on) number_enter(x->box);
    if (number_isfloat(x->box)) {
      if (on) x->box->n_box.b_flagsb |= 0x10;
      else x->box->n_box.b_flagsb &= (uint16_t)~0x10;
    }
    number_measurekept(x->box);
    number_update(x->box);
  });
  return nullptr;
}

void *number_chkmenu(NumberEvent *, int16_t *) { return nullptr; }

void *number_eclick(NumberEvent *x, Point p, t_atom_long, t_atom_long mods) {
  // The track has moved the rectangle to window coordinates and set the port.
  if (x->box) {
    number_measurekept(x->box);
    number_click(x->box, p, mods);
  }
  return nullptr;
}

void *number_ekey(NumberEvent *x, t_atom_long key, t_atom_long a, t_atom_long b) {
  if (x->box) number_key(x->box, key, a, b);
  return nullptr;
}

void *number_selected(NumberEvent *x, t_atom_long *result) {
  if (result && x->box) *result = (x->box->n_box.b_flagsb & 0x30) == 0x30 ? 0 : 1;
  return nullptr;
}

void *number_eupdate(NumberEvent *x) {
  number_inwindow(x, [&] {
    number_measurekept(x->box);
    number_update(x->box);
  });
  return nullptr;
}

t_class *number_class(bool isint) {
  t_class *&c = isint ? inumber_class : fnumber_class;
  if (c) return c;
  c = class_new(isint ? "inumber" : "fnumber", nullptr, (method)number_free, sizeof(NumberEvent), nullptr, 0);
  class_addmethod(c, (method)number_eventstart, "eventStart", A_CANT, 0);
  class_addmethod(c, (method)number_psave, "psave", A_CANT, 0);
  class_addmethod(c, (method)number_psave, "save", A_CANT, 0);
  class_addmethod(c, (method)number_activate, "activate", A_CANT, 0);
  class_addmethod(c, (method)number_chkmenu, "chkmenu", A_CANT, 0);
  class_addmethod(c, (method)number_eclick, "click", A_CANT, 0);
  class_addmethod(c, (method)number_ekey, "key", A_CANT, 0);
  class_addmethod(c, (method)number_selected, "selected", A_CANT, 0);
  class_addmethod(c, (method)number_eupdate, "update", A_CANT, 0);
  return c;
}

// The number box of an event: 35 by 15 at the patcher part's origin, font 3 at size 9, the
// saved flags and bounds.
t_number *number_makebox(t_timeline *tl, bool isint, int32_t flags, const t_atom *min, const t_atom *max) {
  // A class without the method answers the do-nothing method.
  method make = class_method(patcher_class(), gensym(isint ? "number" : "flonum"));
  if (!make || make == (method)nullfn) {
    // A runtime started without the interface objects (a test, a fuzz run) makes them now.
    number_classinit();
    make = class_method(patcher_class(), gensym(isint ? "number" : "flonum"));
  }
  if (!make || make == (method)nullfn) return nullptr;
  t_atom line[8];
  atom_setlong(line + 0, 0);
  atom_setlong(line + 1, 0);
  atom_setlong(line + 2, 35);
  atom_setlong(line + 3, 9);
  line[4] = *min;
  line[5] = *max;
  atom_setlong(line + 6, (uint16_t)flags);
  atom_setlong(line + 7, 3);
  t_object *newest = newest_object_get();
  t_object *bound = gensym("#B")->s_thing;
  auto *b = (t_number *)((void *(*)(t_patcher *, t_symbol *, long, t_atom *))make)(&tl->tl_patcher, gensym("number"), 8,
                                                                                  line);
  gensym("#B")->s_thing = bound;
  newest_object_set(newest);
  if (!b) return nullptr;
  b->n_brgb = RGBColor{57000, 57000, 57000};
  // The box keeps the patcher part for its font and port but leaves its box list (it is the
  // newest, at the list's head): a timeline of thousands of number events would otherwise
  // free each box with a walk of that list.
  patcher_unlinkbox(&tl->tl_patcher, &b->n_box);
  return b;
}

void *number_make(t_symbol *type, short argc, t_atom *argv) {
  if (argc < 10 || !track_of(argv) || argv[1].a_type != A_SYM) return nullptr;
  if (kel_memislow) return nullptr;
  const bool isint = type == gensym("int");
  t_track *t = track_of(argv);
  // Bounds of a float box are floats, of an int box longs, whatever was saved.
  t_atom min, max;
  if (isint) {
    atom_setlong(&min, atom_getlong(argv + 7));
    atom_setlong(&max, atom_getlong(argv + 8));
  } else {
    atom_setfloat(&min, atom_getfloat(argv + 7));
    atom_setfloat(&max, atom_getfloat(argv + 8));
  }
  t_number *box = number_makebox(t->t_tl, isint, long_of(argv + 9), &min, &max);
  if (!box) return nullptr;
  auto *x = (NumberEvent *)object_alloc(number_class(isint));
  if (!x) {
    freeobject((t_object *)box);
    return nullptr;
  }
  x->box = box;
  event_new(&x->head, t, type, argv[1].a_w.w_sym, type, argv[1].a_w.w_sym, long_of(argv + 2), long_of(argv + 3), 0x10,
            &box->n_box);
  event_box(&x->head, (int16_t)long_of(argv + 4), (int16_t)long_of(argv + 5));
  t_atom v;
  if (isint) atom_setlong(&v, atom_getlong(argv + 6));
  else atom_setfloat(&v, atom_getfloat(argv + 6));
  number_storevalue(box, &v);
  return x;
}

// Frames the event and draws its number box.
void number_draw(t_tlevent *e, void *, short) {
  auto *x = (NumberEvent *)e;
  if (!x->box) return;
  number_measurekept(x->box);
  number_update(x->box);
}

void *number_clickmake(t_symbol *type, t_symbol *target, t_track *track, t_object *, int32_t start, int16_t top,
                       t_symbol *) {
  t_timeline *tl = track->t_tl;
  t_atom a[10];
  atom_setobj(a, track);
  atom_setsym(a + 1, target);
  atom_setlong(a + 2, start);
  atom_setlong(a + 3, (int32_t)(tl->tl_zoomms * 35.0 / tl->tl_zoompix));
  atom_setlong(a + 4, top);
  atom_setlong(a + 5, top + 15);
  if (type == gensym("int")) atom_setlong(a + 6, 0);
  else atom_setfloat(a + 6, 0);
  atom_setlong(a + 7, 0);
  atom_setlong(a + 8, 0);
  atom_setlong(a + 9, 0);
  return number_make(type, 10, a);
}

// ---- messenger ----

void messenger_setatoms(Messenger *x, short argc, const t_atom *argv) {
  if (x->argv) sysmem_freeptr(x->argv);
  x->argv = nullptr;
  x->argc = 0;
  if (argc < 0) argc = 0;
  // Separators would end the saved line early: the list keeps plain atoms only.
  std::vector<t_atom> kept;
  for (short i = 0; i < argc; i++)
    if (argv[i].a_type == A_LONG || argv[i].a_type == A_FLOAT || argv[i].a_type == A_SYM) kept.push_back(argv[i]);
  if (!kept.empty()) {
    x->argv = (t_atom *)sysmem_newptrclear((t_atom_long)(kept.size() * sizeof(t_atom)));
    if (!x->argv) return;
    std::memcpy(x->argv, kept.data(), kept.size() * sizeof(t_atom));
    x->argc = (short)kept.size();
  }
  std::string text;
  text.resize((size_t)x->argc * 64 + 256);
  atoms_totext_n(text.data(), text.size(), x->argc, x->argv);
  text.resize(std::strlen(text.c_str()));
  if (text.size() > 254) text.resize(254);
  x->head.e_label = gensym(text.c_str());
}

void *messenger_free(Messenger *x) {
  if (x->argv) sysmem_freeptr(x->argv);
  event_release(&x->head);
  return nullptr;
}

void *messenger_eventstart(Messenger *x, t_object *r) {
  if (x->kind == sym_marker()) return nullptr;
  if (answers(r, x->head.e_target)) typedmess(r, x->head.e_target, x->argc, x->argv);
  return nullptr;
}

void *messenger_eventend(Messenger *x, t_object *r) {
  if (x->kind == sym_marker()) return nullptr;
  if (r && object_isvalid(r) && zgetfn(r, gensym("eventEnd"))) {
    t_atom a;
    atom_setsym(&a, x->head.e_target);
    typedmess(r, gensym("eventEnd"), 1, &a);
  }
  return nullptr;
}

void *messenger_psave(Messenger *x, t_binbuf *b) {
  std::vector<t_atom> a(13 + (size_t)x->argc);
  event_save(&x->head, a.data());
  atom_setlong(&a[9], x->inset);
  atom_setlong(&a[10], x->fontsize);
  atom_setlong(&a[11], x->fontnum);
  atom_setlong(&a[12], x->autoheight);
  for (short i = 0; i < x->argc; i++) a[13 + (size_t)i] = x->argv[i];
  binbuf_insert(b, nullptr, (short)a.size(), a.data());
  return nullptr;
}

void *messenger_describe(Messenger *x, char *buf) {
  std::string text;
  text.resize((size_t)x->argc * 64 + 256);
  atoms_totext_n(text.data(), text.size(), x->argc, x->argv);
  text.resize(std::strlen(text.c_str()));
  if (text.size() > 40) {
    text.resize(40);
    text.push_back((char)0xC9);
  }
  if (x->kind == sym_marker()) std::snprintf(buf, 256, "%s (marker)", text.c_str());
  else std::snprintf(buf, 256, "%s %s", x->head.e_target->s_name, text.c_str());
  return nullptr;
}

void *messenger_set(Messenger *x, t_symbol *, long argc, t_atom *argv) {
  messenger_setatoms(x, (short)argc, argv);
  return nullptr;
}

t_class *messenger_getclass() {
  if (messenger_class) return messenger_class;
  t_class *c = class_new("messenger", nullptr, (method)messenger_free, sizeof(Messenger), nullptr, 0);
  class_addmethod(c, (method)messenger_eventstart, "eventStart", A_CANT, 0);
  class_addmethod(c, (method)messenger_eventend, "eventEnd", A_CANT, 0);
  class_addmethod(c, (method)messenger_psave, "psave", A_CANT, 0);
  // A template of one event is the event's own line: a line of any other receiver would be
  // refused when the template is read.
  class_addmethod(c, (method)messenger_psave, "save", A_CANT, 0);
  class_addmethod(c, (method)messenger_describe, "describe", A_CANT, 0);
  class_addmethod(c, (method)messenger_set, "set", A_GIMME, 0);
  return messenger_class = c;
}

void *messenger_makeas(t_symbol *type, short argc, t_atom *argv, bool marker) {
  if (argc < 10 || !track_of(argv) || argv[1].a_type != A_SYM) return nullptr;
  auto *x = (Messenger *)object_alloc(messenger_getclass());
  if (!x) return nullptr;
  t_track *t = track_of(argv);
  x->kind = marker ? sym_marker() : gensym("messenger");
  event_new(&x->head, t, type, argv[1].a_w.w_sym, x->kind, gensym(""), long_of(argv + 2), long_of(argv + 3),
            marker ? 0x10 : 0, nullptr);
  event_box(&x->head, (int16_t)long_of(argv + 4), (int16_t)long_of(argv + 5));
  x->inset = (int16_t)long_of(argv + 6);
  x->fontsize = (int16_t)long_of(argv + 7);
  x->fontnum = (int16_t)long_of(argv + 8);
  x->autoheight = long_of(argv + 9) ? 1 : 0;
  x->showtarget = marker || type != gensym("list");
  messenger_setatoms(x, (short)(argc - 10), argv + 10);
  return x;
}

void *messenger_make(t_symbol *type, short argc, t_atom *argv) { return messenger_makeas(type, argc, argv, false); }
void *marker_make(t_symbol *type, short argc, t_atom *argv) { return messenger_makeas(type, argc, argv, true); }

void *messenger_clickas(t_symbol *type, t_symbol *target, t_track *track, int32_t start, int16_t top, bool marker) {
  t_timeline *tl = track->t_tl;
  int32_t right = tl->tl_wind ? timeline_posToMS(tl, (int16_t)(tl->tl_wind->w_right - tl->tl_wind->w_left - 30))
                              : start;
  if (right < 0) right = 0;
  t_atom a[11];
  atom_setobj(a, track);
  atom_setsym(a + 1, target);
  atom_setlong(a + 2, start);
  atom_setlong(a + 3, right - start);
  atom_setlong(a + 4, top);
  atom_setlong(a + 5, top + 20);
  atom_setlong(a + 6, 2);
  atom_setlong(a + 7, 9);
  atom_setlong(a + 8, 3);
  atom_setlong(a + 9, 1);
  atom_setsym(a + 10, gensym(""));
  return messenger_makeas(type, 11, a, marker);
}
void *messenger_click(t_symbol *type, t_symbol *target, t_track *track, t_object *, int32_t start, int16_t top, t_symbol *) {
  return messenger_clickas(type, target, track, start, top, false);
}
void *marker_click(t_symbol *type, t_symbol *target, t_track *track, t_object *, int32_t start, int16_t top, t_symbol *) {
  return messenger_clickas(type, target, track, start, top, true);
}

void draw_nothing(t_tlevent *, void *, short) {}

}  // namespace

void timeline_registereditors(void) {
  static bool done = false;
  if (done) return;
  done = true;
  t_symbol *message = gensym("message");
  editor_register(sym_marker(), message, (tl_makefn)marker_make, (tl_clickfn)marker_click, draw_nothing);
  editor_register(message, message, (tl_makefn)messenger_make, (tl_clickfn)messenger_click, draw_nothing);
  editor_register(gensym("list"), message, (tl_makefn)messenger_make, (tl_clickfn)messenger_click, draw_nothing);
  editor_register(gensym("int"), gensym("int"), (tl_makefn)number_make, (tl_clickfn)number_clickmake, number_draw);
  editor_register(gensym("float"), gensym("float"), (tl_makefn)number_make, (tl_clickfn)number_clickmake,
                  number_draw);
}

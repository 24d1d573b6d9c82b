// The runtime's own event editors, their data and saved forms: inumber and fnumber (an int or
// float value played as the target with the number) and messenger (a message, list or marker
// event holding an atom list). How they are shown in a track is drawn on top of these records.
#include <cstring>
#include <string>
#include <vector>

#include "timeline/timeline_internal.h"

namespace {

struct NumberEvent {
  t_tlevent head;
  t_atom value;
  t_atom min, max;
  int32_t flags;  // the number box's flags: 0x1 a minimum, 0x2 a maximum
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

void *number_free(NumberEvent *x) {
  event_release(&x->head);
  return nullptr;
}

void *number_eventstart(NumberEvent *x, t_object *r) {
  if (answers(r, x->head.e_target)) typedmess(r, x->head.e_target, 1, &x->value);
  return nullptr;
}

void *number_psave(NumberEvent *x, t_binbuf *b) {
  t_atom a[13];
  event_save(&x->head, a);
  a[9] = x->value;
  if (x->flags & 1) a[10] = x->min;
  else atom_setlong(a + 10, 0);
  if (x->flags & 2) a[11] = x->max;
  else atom_setlong(a + 11, 0);
  atom_setlong(a + 12, x->flags);
  binbuf_insert(b, nullptr, 13, a);
  return nullptr;
}

t_class *number_class(bool isint) {
  t_class *&c = isint ? inumber_class : fnumber_class;
  if (c) return c;
  c = class_new(isint ? "inumber" : "fnumber", nullptr, (method)number_free, sizeof(NumberEvent), nullptr, 0);
  class_addmethod(c, (method)number_eventstart, "eventStart", A_CANT, 0);
  class_addmethod(c, (method)number_psave, "psave", A_CANT, 0);
  class_addmethod(c, (method)number_psave, "save", A_CANT, 0);
  return c;
}

void *number_make(t_symbol *type, short argc, t_atom *argv) {
  if (argc < 10 || !track_of(argv) || argv[1].a_type != A_SYM) return nullptr;
  if (kel_memislow) return nullptr;
  const bool isint = type == gensym("int");
  auto *x = (NumberEvent *)object_alloc(number_class(isint));
  if (!x) return nullptr;
  t_track *t = track_of(argv);
  event_new(&x->head, t, type, argv[1].a_w.w_sym, type, argv[1].a_w.w_sym, long_of(argv + 2), long_of(argv + 3), 0x10,
            nullptr);
  event_box(&x->head, (int16_t)long_of(argv + 4), (int16_t)long_of(argv + 5));
  x->flags = long_of(argv + 9);
  const bool isfloat = argv[6].a_type == A_FLOAT;
  auto bound = [&](const t_atom *a, t_atom *out) {
    if (isfloat) atom_setfloat(out, atom_getfloat(const_cast<t_atom *>(a)));
    else atom_setlong(out, atom_getlong(const_cast<t_atom *>(a)));
  };
  atom_setlong(&x->min, 0);
  atom_setlong(&x->max, 0);
  if (x->flags & 1) bound(argv + 7, &x->min);
  if (x->flags & 2) bound(argv + 8, &x->max);
  if (isfloat) atom_setfloat(&x->value, argv[6].a_w.w_float);
  else if (isint) atom_setlong(&x->value, atom_getlong(argv + 6));
  else atom_setfloat(&x->value, atom_getfloat(argv + 6));
  return x;
}

void *number_click(t_symbol *type, t_symbol *target, t_track *track, t_object *, int32_t start, int16_t top, t_symbol *) {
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
  editor_register(gensym("int"), gensym("int"), (tl_makefn)number_make, (tl_clickfn)number_click, draw_nothing);
  editor_register(gensym("float"), gensym("float"), (tl_makefn)number_make, (tl_clickfn)number_click, draw_nothing);
}

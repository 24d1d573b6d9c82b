// The makenote object: a note-on now and its note-off after the duration.
#include "objects/objects_internal.h"

namespace {

struct Makenote;
struct Note {
  int32_t pitch;
  t_clock *clock;
  Makenote *owner;
  Note *next, *prev;
};

struct Makenote {
  t_object ob;
  t_outlet *pitchout;
  t_outlet *velout;
  int32_t velocity;
  int32_t duration;
  Note head;  // circular list, oldest after the head
  t_symbol *source;
};
t_messlist *makenote_class = nullptr;

void note_unlink(Note *n) {
  n->prev->next = n->next;
  n->next->prev = n->prev;
  n->next = n->prev = n;
}
void note_free(Note *n) {
  freeobject(n->clock);  // unsets it wherever it is pending
  delete n;
}
void note_off(Note *n) {
  Makenote *x = n->owner;
  outlet_int(x->velout, 0);
  outlet_int(x->pitchout, n->pitch);
}
void *note_fire(Note *n) {
  note_unlink(n);
  note_off(n);
  note_free(n);
  return nullptr;
}

void *makenote_int(Makenote *x, t_atom_long p) {
  outlet_int(x->velout, x->velocity);
  outlet_int(x->pitchout, (int32_t)p);
  auto *n = new Note{(int32_t)p, nullptr, x, &x->head, x->head.prev};
  n->clock = clock_new(n, (method)note_fire);
  if (!n->clock) {
    delete n;
    return nullptr;
  }
  x->head.prev->next = n;
  x->head.prev = n;
  if (void *s = clocksource_find(x->source)) setclock_fdelay(s, n->clock, x->duration);
  else clock_delay(n->clock, x->duration < 0 ? 0 : x->duration);
  return nullptr;
}
void *makenote_float(Makenote *x, double f) { return makenote_int(x, f2i(f)); }
void *makenote_in1(Makenote *x, t_atom_long v) { return x->velocity = (int32_t)v, nullptr; }
void *makenote_in2(Makenote *x, t_atom_long d) { return x->duration = (int32_t)d, nullptr; }

// Takes every pending note off, oldest first; with send, their note-offs go out. Notes made by
// that output join the object's list afresh and stay pending.
void makenote_drain(Makenote *x, bool send) {
  if (x->head.next == &x->head) return;
  const short saved = lockout_set(1);
  Note *first = x->head.next;
  x->head.prev->next = nullptr;
  x->head.next = x->head.prev = &x->head;
  // Every clock is stopped before any output: a note-off may advance the setclock they wait
  // on, which would fire a note already taken off the list.
  for (Note *n = first; n; n = n->next) clock_unset(n->clock);
  for (Note *n = first, *next; n; n = next) {
    next = n->next;
    if (send) note_off(n);
    note_free(n);
  }
  lockout_set(saved);
}
void *makenote_stop(Makenote *x) { return makenote_drain(x, true), nullptr; }
void *makenote_clear(Makenote *x) { return makenote_drain(x, false), nullptr; }
void *makenote_clock(Makenote *x, t_symbol *s) {
  clocksource_choose(&x->source, s);
  return nullptr;
}
void *makenote_free(Makenote *x) { return makenote_stop(x); }

void *makenote_new(t_atom_long velocity, t_atom_long duration) {
  if (!makenote_class) {
    objclass_begin("makenote");
    setup(&makenote_class, (method)makenote_new, (method)makenote_free, sizeof(Makenote), nullptr, A_DEFLONG,
          A_DEFLONG, 0);
    addint((method)makenote_int);
    addfloat((method)makenote_float);
    addinx((method)makenote_in1, 1);
    addinx((method)makenote_in2, 2);
    addmess((method)makenote_stop, "stop", 0);
    addmess((method)makenote_clear, "clear", 0);
    addmess((method)makenote_clock, "clock", A_DEFSYM, 0);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_end(&makenote_class);
    if (!makenote_class) return nullptr;
  }
  auto *x = (Makenote *)newobject(makenote_class);
  if (!x) return nullptr;
  x->velocity = (int32_t)velocity;
  x->duration = (int32_t)duration;
  x->head.next = x->head.prev = &x->head;
  x->source = gensym("");
  intin(x, 2);
  intin(x, 1);
  x->velout = (t_outlet *)outlet_new(x, "int");
  x->pitchout = (t_outlet *)outlet_new(x, "int");
  return x;
}

}  // namespace

void objects_makenote_init(void) {
  object_maker_addcreator(gensym("makenote"), (method)makenote_new, A_DEFLONG, A_DEFLONG, 0);
}

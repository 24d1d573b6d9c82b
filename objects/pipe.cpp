// The pipe object: numbers sent out again after a delay, each trigger with a clock of its own.
#include <vector>

#include "objects/objects_internal.h"

namespace {

constexpr int kMaxAtoms = 10;

struct Pipe;
struct Pending {
  t_clock *clock;
  Pipe *owner;
  Pending *next, *prev;
  t_atom values[kMaxAtoms - 1];
};

struct Pipe {
  t_object ob;
  int16_t count;  // values including the delay, 2 to 10
  t_atom atoms[kMaxAtoms];
  t_outlet *outs[kMaxAtoms - 1];
  Pending *head;  // newest first
  t_symbol *source;
};
t_messlist *pipe_class = nullptr;

void pending_unlink(Pending *p) {
  Pipe *x = p->owner;
  if (p->prev) p->prev->next = p->next;
  else if (x->head == p) x->head = p->next;
  if (p->next) p->next->prev = p->prev;
  p->next = p->prev = nullptr;
}
void pending_send(Pending *p, int values) {
  for (int i = values - 1; i >= 0; i--) {
    const t_atom &a = p->values[i];
    if (a.a_type == A_FLOAT) outlet_float(p->owner->outs[i], a.a_w.w_float);
    else outlet_int(p->owner->outs[i], a.a_w.w_long);
  }
}
void pending_free(Pending *p) {
  freeobject(p->clock);
  delete p;
}
void *pending_fire(Pending *p) {
  pending_unlink(p);
  pending_send(p, p->owner->count - 1);
  pending_free(p);
  return nullptr;
}

void pipe_store(Pipe *x, int i, const t_atom *a) {
  if (i < 0 || i >= x->count - 1) return;
  if (x->atoms[i].a_type == A_FLOAT) atom_setfloat(x->atoms + i, atom_todouble(a));
  else atom_setlong(x->atoms + i, atom_tolong(a));
}

void *pipe_bang(Pipe *x) {
  t_atom &delay = x->atoms[x->count - 1];
  if (delay.a_w.w_float < 0) delay.a_w.w_float = 0;
  auto *p = new Pending{};
  p->owner = x;
  p->clock = clock_new(p, (method)pending_fire);
  if (!p->clock) {
    delete p;
    return nullptr;
  }
  for (int i = 0; i < x->count - 1; i++) p->values[i] = x->atoms[i];
  p->next = x->head;
  if (x->head) x->head->prev = p;
  x->head = p;
  setclock_fdelay(clocksource_find(x->source), p->clock, delay.a_w.w_float);
  return nullptr;
}
void *pipe_int(Pipe *x, t_atom_long n) {
  t_atom a;
  atom_setlong(&a, n);
  pipe_store(x, 0, &a);
  return pipe_bang(x);
}
void *pipe_float(Pipe *x, double f) {
  t_atom a;
  atom_setfloat(&a, f);
  pipe_store(x, 0, &a);
  return pipe_bang(x);
}
// The inlet of position i stores atom i; the rightmost is the delay.
void pipe_inlet(Pipe *x, int i, const t_atom *a) {
  if (i == x->count - 1) atom_setfloat(x->atoms + i, atom_todouble(a));
  else pipe_store(x, i, a);
}
template <int I>
void *pipe_in(Pipe *x, t_atom_long n) {
  t_atom a;
  atom_setlong(&a, n);
  return pipe_inlet(x, I, &a), nullptr;
}
template <int I>
void *pipe_ft(Pipe *x, double f) {
  t_atom a;
  atom_setfloat(&a, f);
  return pipe_inlet(x, I, &a), nullptr;
}

// Takes every pending record off at once, then fires them newest first (with send) or drops
// them. A flush or clear sent by that output sees only records made after it began.
void pipe_drain(Pipe *x, bool send) {
  Pending *p = x->head;
  x->head = nullptr;
  // Every clock is stopped before any output: an output may advance the setclock they wait
  // on, which would fire a record already taken off the list.
  for (Pending *q = p; q; q = q->next) clock_unset(q->clock);
  while (p) {
    Pending *next = p->next;
    if (send) pending_send(p, x->count - 1);
    pending_free(p);
    p = next;
  }
}
void *pipe_flush(Pipe *x) { return pipe_drain(x, true), nullptr; }
void *pipe_clear(Pipe *x) { return pipe_drain(x, false), nullptr; }
void *pipe_clock(Pipe *x, t_symbol *s) {
  clocksource_choose(&x->source, s);
  return nullptr;
}
void *pipe_free(Pipe *x) { return pipe_clear(x); }

template <int... I>
void pipe_addinlets(std::integer_sequence<int, I...>) {
  (addinx((method)pipe_in<I + 1>, I + 1), ...);
  (addftx((method)pipe_ft<I + 1>, I + 1), ...);
}

void *pipe_new(t_symbol *, long argc, t_atom *argv) {
  if (!pipe_class) {
    objclass_begin("pipe");
    setup(&pipe_class, (method)pipe_new, (method)pipe_free, sizeof(Pipe), nullptr, A_GIMME, 0);
    addbang((method)pipe_bang);
    addint((method)pipe_int);
    addfloat((method)pipe_float);
    pipe_addinlets(std::make_integer_sequence<int, kMaxAtoms - 1>{});
    addmess((method)pipe_flush, "flush", 0);
    addmess((method)pipe_clear, "clear", 0);
    addmess((method)pipe_clock, "clock", A_DEFSYM, 0);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_end(&pipe_class);
    if (!pipe_class) return nullptr;
  }
  auto *x = (Pipe *)newobject(pipe_class);
  if (!x) return nullptr;
  if (argc > kMaxAtoms) argc = kMaxAtoms;
  double delay = 0;
  if (argc <= 1) {
    x->count = 2;
    atom_setlong(x->atoms, 0);
    if (argc == 1) delay = atom_todouble(argv);
  } else {
    x->count = (int16_t)argc;
    for (int i = 0; i < argc - 1; i++) {
      if (argv[i].a_type == A_FLOAT) atom_setfloat(x->atoms + i, argv[i].a_w.w_float);
      else atom_setlong(x->atoms + i, argv[i].a_type == A_LONG ? argv[i].a_w.w_long : 0);
    }
    delay = atom_todouble(argv + argc - 1);
  }
  atom_setfloat(x->atoms + x->count - 1, delay);
  x->source = gensym("");
  for (int i = x->count - 1; i >= 1; i--) {
    if (i < x->count - 1 && x->atoms[i].a_type == A_LONG) intin(x, (short)i);
    else floatin(x, (short)i);
  }
  for (int i = x->count - 2; i >= 0; i--) {
    x->outs[i] = (t_outlet *)outlet_new(x, x->atoms[i].a_type == A_FLOAT ? "float" : "int");
  }
  return x;
}

}  // namespace

void objects_pipe_init(void) { object_maker_addcreator(gensym("pipe"), (method)pipe_new, A_GIMME, 0); }

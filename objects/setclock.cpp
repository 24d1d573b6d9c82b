// The setclock object, a named clock with a time base of its own, and the setclock calls by
// which other objects schedule their clocks on it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "kernel/kernel_internal.h"
#include "objects/objects_internal.h"

namespace {

enum Mode { kNone = 0, kPass = 1, kAdd = 2, kExt = 4, kInterp = 5, kMul = 6, kSmpte = 7 };

// The clocks one tick fires: those due when the tick began, taken off the pending list, so a
// clock its function sets again (at any delay) waits for the next tick. Ticks nest when a
// clock's function feeds the setclock, each with its own batch; freeing the setclock marks
// them all gone.
struct Batch {
  t_clock *head;
  Batch *outer;
  bool gone;
};

struct Setclock {
  t_object ob;
  t_outlet *out;
  t_clock *tick;
  t_clock *pending;  // sorted by setclock time, equal times in arrival order
  t_symbol *name;
  int32_t mode;
  double time;
  double last;
  double multiplier;
  double interval;
  double quotient;
  double remainder;
  double accumulator;
  double beat;
  double base;
  Setclock *parent;
  Setclock *next;
  Setclock *master;
  t_symbol *modename;
  Batch *firing;  // the innermost tick's batch, while a tick fires its clocks
  bool listed;  // on the global list (an inert object never is)
};
t_messlist *setclock_class = nullptr;
constexpr intptr_t kIdle = -1;

bool is_setclock(void *x) {
  return x && object_isvalid(x) && setclock_class && ((t_object *)x)->o_messlist == setclock_class + 1;
}
t_symbol *clox() { return gensym("_clox"); }
Setclock *list_head() { return (Setclock *)clox()->s_thing; }
Setclock *target(Setclock *x) { return x->master ? x->master : x; }

bool chain_unlink(t_clock **head, t_clock *c) {
  for (t_clock **p = head; *p; p = &(*p)->c_next) {
    if (*p == c) {
      *p = c->c_next;
      c->c_next = nullptr;
      c->c_state = kIdle;
      return true;
    }
  }
  return false;
}

// Takes the clock off this setclock's pending list or a tick's batch; false when it is in
// neither.
bool pending_unlink(Setclock *x, t_clock *c) {
  if (chain_unlink(&x->pending, c)) return true;
  for (Batch *b = x->firing; b; b = b->outer)
    if (chain_unlink(&b->head, c)) return true;
  return false;
}

double time_of(Setclock *x) {
  double now;
  clock_getftime(&now);
  if (!x || x->mode == kNone || x->master || x->mode == kInterp) return now;
  if (x->mode == kExt || x->mode == kSmpte) return (double)getexttime();
  return x->time;
}

// Fires the pending clocks whose whole part is due by the time; each sees its own time.
// False when a clock's function freed the setclock: the caller must not touch it then.
bool fire_due(Setclock *x) {
  const double saved = x->time;
  t_clock **end = &x->pending;
  while (*end && std::trunc((*end)->c_logical) <= saved) end = &(*end)->c_next;
  if (end == &x->pending) return true;
  Batch b{x->pending, x->firing, false};
  x->pending = *end;
  *end = nullptr;
  x->firing = &b;
  while (t_clock *c = b.head) {
    b.head = c->c_next;
    c->c_next = nullptr;
    c->c_state = kIdle;
    x->time = c->c_logical;
    if (c->c_fn) ((void *(*)(void *))c->c_fn)(c->c_owner);
    if (b.gone) return false;
  }
  x->firing = b.outer;
  x->time = saved;
  return true;
}

// Mul mode advances trunc(interval x 1000) / trunc(multiplier x 1000) units a tick: the
// quotient every tick, and one more whenever the accumulated remainders make a whole divisor.
void mul_divide(Setclock *x) {
  const double num = std::trunc(x->interval * 1000), den = std::trunc(x->multiplier * 1000);
  if (den == 0) {
    x->quotient = num, x->remainder = 0;  // a multiplier below 0.001 counts as 0.001
  } else {
    x->quotient = std::trunc(num / den);
    x->remainder = std::fmod(num, den);
  }
  x->accumulator = 0;
}

void restart(Setclock *x, double delay) { setclock_fdelay(x->parent, x->tick, delay); }
bool ticking(int mode) { return mode == kExt || mode == kInterp || mode == kMul || mode == kSmpte; }

void *setclock_tickfn(Setclock *x) {
  const double t = time_of(x);
  switch (x->mode) {
    case kMul: {
      const double den = std::trunc(x->multiplier * 1000);
      x->accumulator += x->remainder;
      if (den != 0 && x->accumulator >= std::fabs(den)) {
        x->accumulator -= std::fabs(den);
        x->time += den > 0 ? 1 : -1;
      }
      x->time += x->quotient;
      break;
    }
    case kInterp:
      x->accumulator += x->quotient;
      x->time = std::min(x->accumulator / 1024, x->base + x->beat - 1);
      break;
    case kExt:
    case kSmpte: x->time = t; break;
    default: break;
  }
  if (!fire_due(x)) return nullptr;
  if (ticking(x->mode)) restart(x, x->interval < 1 ? 0 : std::trunc(x->interval));
  return nullptr;
}

int decode_mode(t_symbol *s) {
  const char *n = s ? s->s_name : "";
  if (!*n || !strcmp(n, "pass")) return kPass;
  if (!strcmp(n, "add")) return kAdd;
  if (!strcmp(n, "ext")) return kExt;
  if (!strcmp(n, "interp")) return kInterp;
  if (!strcmp(n, "mul")) return kMul;
  if (!strcmp(n, "smpte")) return kSmpte;
  error("setclock: no mode %s", n);
  return kNone;
}

void activate(Setclock *x) {
  const short saved = lockout_set(1);
  if (!x->tick) x->tick = clock_new(x, (method)setclock_tickfn);
  x->name->s_thing = &x->ob;
  x->mode = decode_mode(x->modename);
  double now;
  clock_getftime(&now);
  if (x->mode == kExt || x->mode == kSmpte) {
    x->time = x->last = 0;
    restart(x, 0);
  } else if (x->mode == kMul) {
    x->time = x->last = now;
    mul_divide(x);
    restart(x, 0);
  }
  lockout_set(saved);
}

void *setclock_float(Setclock *x, double f) {
  x = target(x);
  switch (x->mode) {
    case kMul:
      if (f != 0) {
        x->multiplier = f;
        mul_divide(x);
      }
      restart(x, 0);
      break;
    case kPass: x->time = f, setclock_tickfn(x); break;
    case kAdd: x->time += f, setclock_tickfn(x); break;
    case kInterp: {
      x->time = x->base + x->beat - 1;
      if (!fire_due(x)) break;
      x->time += 1;
      x->beat = f;
      double now;
      clock_getftime(&now);
      const double dt = now - x->last;
      x->quotient = x->beat * x->interval * 1024 / (dt > 0 ? dt : 1);
      x->accumulator = x->time * 1024;
      x->last = now;
      x->base = x->time;
      restart(x, 0);
      break;
    }
    default: break;
  }
  return nullptr;
}
void *setclock_int(Setclock *x, t_atom_long n) { return setclock_float(x, (double)(int32_t)n); }
void *setclock_ft1(Setclock *x, double f) {
  x = target(x);
  x->interval = std::clamp(f, 0.001, 50000.0);
  if (x->mode == kMul) mul_divide(x);
  return nullptr;
}
void *setclock_set(Setclock *x, double f) {
  x = target(x);
  if (x->mode == kPass || x->mode == kAdd) x->time = f;
  else x->time += f;
  return setclock_tickfn(x);
}
void *setclock_bang(Setclock *x) {
  Setclock *t = target(x);
  if (t->mode == kNone) return nullptr;
  return outlet_float(x->out, t->time);
}
void *setclock_parent(Setclock *x, t_symbol *s) {
  if (x->mode == kNone) return nullptr;
  Setclock *p = nullptr;
  if (s && *s->s_name) {
    if (!is_setclock(s->s_thing)) {
      error("setclock: %s not a setclock", s->s_name);
      return nullptr;
    }
    p = (Setclock *)s->s_thing;
  }
  if (p == x) return nullptr;  // a setclock never ticks on itself
  if (ticking(x->mode)) setclock_unset(x->parent, x->tick);
  x->parent = p;
  if (ticking(x->mode)) restart(x, 0);
  return nullptr;
}
void *setclock_reset(Setclock *x, double f) {
  x = target(x);
  if (x->mode != kInterp) return nullptr;
  x->time = x->base = x->last = f;
  x->accumulator = f * 1024;  // the accumulator counts 1/1024 units
  return nullptr;
}
void *setclock_dblclick(Setclock *x) {
  post("setclock %s at %.4f:", x->name->s_name, x->time);
  long i = 0;
  for (t_clock *c = x->pending; c; c = c->c_next, i++) {
    t_object *owner = (t_object *)c->c_owner;
    const char *cname = owner && object_isvalid(owner) ? object_classname(owner)->s_name : "";
    post(" %ld time %.4f fun %lx owner %s", i, c->c_logical, (unsigned long)(uintptr_t)c->c_fn, cname);
  }
  return nullptr;
}
void *setclock_mdelay(Setclock *x, t_clock *c, t_atom_long d) { return setclock_delay(x, c, d), nullptr; }
void *setclock_mfdelay(Setclock *x, t_clock *c, double d) { return setclock_fdelay(x, c, d), nullptr; }
void *setclock_munset(Setclock *x, t_clock *c) { return setclock_unset(x, c), nullptr; }

void *setclock_free(Setclock *x) {
  while (x->pending) pending_unlink(x, x->pending);
  for (Batch *b = x->firing; b; b = b->outer) {
    while (b->head) chain_unlink(&b->head, b->head);
    b->gone = true;
  }
  x->firing = nullptr;
  if (x->tick) {
    setclock_unset(x->parent, x->tick);
    freeobject(x->tick);
    x->tick = nullptr;
  }
  if (!x->listed) return nullptr;
  // Setclocks that ran on this one fall back to the scheduler.
  for (Setclock *s = list_head(); s; s = s->next) {
    if (s->parent == x) setclock_parent(s, gensym(""));
  }
  Setclock *heir = nullptr;
  for (Setclock *s = list_head(); s; s = s->next) {
    if (s->master != x) continue;
    if (!heir) {
      heir = s;
      s->master = nullptr;
    } else {
      s->master = heir;
    }
  }
  if (heir) activate(heir);
  else if (!x->master && x->name->s_thing == &x->ob) x->name->s_thing = nullptr;
  for (Setclock **p = (Setclock **)&clox()->s_thing; *p; p = &(*p)->next) {
    if (*p == x) {
      *p = x->next;
      break;
    }
  }
  return nullptr;
}

void *setclock_new(t_symbol *, long argc, t_atom *argv) {
  if (!setclock_class) {
    objclass_begin("setclock");
    setup(&setclock_class, (method)setclock_new, (method)setclock_free, sizeof(Setclock), nullptr, A_GIMME, 0);
    addint((method)setclock_int);
    addfloat((method)setclock_float);
    addftx((method)setclock_ft1, 1);
    addbang((method)setclock_bang);
    addmess((method)setclock_set, "set", A_FLOAT, 0);
    addmess((method)setclock_parent, "clock", A_DEFSYM, 0);
    addmess((method)setclock_reset, "reset", A_DEFFLOAT, 0);
    addmess((method)setclock_dblclick, "dblclick", A_CANT, 0);
    addmess((method)setclock_mdelay, "delay", A_CANT, 0);
    addmess((method)setclock_mfdelay, "fdelay", A_CANT, 0);
    addmess((method)setclock_munset, "unset", A_CANT, 0);
    addmess((method)nullfn, "go", A_LONG, 0);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_end(&setclock_class);
    if (!setclock_class) return nullptr;
  }
  if (argc < 1 || argv[0].a_type != A_SYM) {
    error("setclock: bad arguments");
    return nullptr;
  }
  auto *x = (Setclock *)newobject(setclock_class);
  if (!x) return nullptr;
  x->name = argv[0].a_w.w_sym;
  x->modename = argc > 1 && argv[1].a_type == A_SYM ? argv[1].a_w.w_sym : gensym("");
  x->multiplier = argc > 2 && argv[2].a_type == A_FLOAT && argv[2].a_w.w_float != 0 ? argv[2].a_w.w_float : 1;
  x->interval = 5;
  floatin(x, 1);
  x->out = (t_outlet *)outlet_new(x, nullptr);
  t_object *bound = x->name->s_thing;
  if (is_setclock(bound)) {
    x->master = (Setclock *)bound;
    x->mode = kNone;  // an alias has no mode of its own until it inherits the name
  } else if (bound) {
    error("setclock: %s in use", x->name->s_name);
    x->mode = kNone;
    return x;
  } else {
    activate(x);
  }
  x->next = list_head();
  clox()->s_thing = &x->ob;
  x->listed = true;
  return x;
}

// The kernel's clock_unset hands a clock held by a setclock here.
void unset_hook(void *s, t_clock *c) {
  if (is_setclock(s)) pending_unlink((Setclock *)s, c);
}

}  // namespace

extern "C" {

void setclock_fdelay(void *s, t_clock *c, double delay) {
  if (!c) return;
  if (!is_setclock(s)) {
    clock_fdelay(c, delay);
    return;
  }
  auto *x = (Setclock *)s;
  clock_unset(c);
  const double due = x->time + delay;
  t_clock **p = &x->pending;
  while (*p && (*p)->c_logical <= due) p = &(*p)->c_next;
  c->c_next = *p;
  *p = c;
  c->c_logical = due;
  c->c_state = (intptr_t)x;
}

void setclock_delay(void *s, t_clock *c, t_atom_long delay) { setclock_fdelay(s, c, (double)delay); }

void setclock_unset(void *s, t_clock *c) {
  if (!c) return;
  if (is_setclock(s) && pending_unlink((Setclock *)s, c)) return;
  if (c->c_state == 0) clock_unset(c);
}

void setclock_getftime(void *s, double *time) {
  if (time) *time = time_of(is_setclock(s) ? (Setclock *)s : nullptr);
}

t_atom_long setclock_gettime(void *s) {
  double t;
  setclock_getftime(s, &t);
  return f2i(t);
}

}  // extern "C"

double setclock_time(void *s) { return time_of(is_setclock(s) ? (Setclock *)s : nullptr); }

void setclock_listall(t_atom *argv, t_atom_long *count) {
  if (!count) return;
  t_atom_long written = 0;
  if (argv)
    for (Setclock *x = list_head(); x && written < *count - 2; x = x->next) {
      atom_setsym(argv + written++, x->name);
      atom_setlong(argv + written++, x->mode);
    }
  *count = written;
}

void objects_setclock_init(void) {
  object_maker_addcreator(gensym("setclock"), (method)setclock_new, A_GIMME, 0);
  sched_setsetclockunset(unset_hook);
}

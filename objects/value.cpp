// Value objects: int stores an int, abs sends absolute values, accum accumulates, change
// passes only changes and reports zero crossings, random draws shuffled pseudo-random ints.
#include <cmath>

#include "kel/kel_systime.h"
#include "kel/kel_utils.h"
#include "objects/objects_internal.h"

namespace {

// ---- int -----------------------------------------------------------------------------------

struct Int {
  t_object ob;
  int32_t value;
};
t_messlist *int_class = nullptr;

void *int_bang(Int *x) { return outlet_int(x->ob.o_outlet, x->value); }
void *int_int(Int *x, t_atom_long n) { return x->value = (int32_t)n, int_bang(x); }
void *int_float(Int *x, double f) { return x->value = f2i(f), int_bang(x); }
void *int_set(Int *x, t_atom_long n) { return x->value = (int32_t)n, nullptr; }
void *int_send(Int *x, t_symbol *, long argc, t_atom *argv) {
  if (argc < 1 || argv[0].a_type != A_SYM) {
    error("short: missing or incorrect arguments to send");
    return nullptr;
  }
  if (argc > 1 && argv[1].a_type == A_LONG) x->value = (int32_t)argv[1].a_w.w_long;
  if (t_object *to = argv[0].a_w.w_sym->s_thing) {
    if (method m = zgetfn(to, _sym_int)) m(to, (intptr_t)x->value);
  }
  return nullptr;
}

void *int_new(t_atom_long n) {
  if (!int_class) {
    objclass_begin("int");
    setup(&int_class, (method)int_new, nullptr, sizeof(Int), nullptr, A_DEFLONG, 0);
    addbang((method)int_bang);
    addint((method)int_int);
    addfloat((method)int_float);
    addinx((method)int_set, 1);
    addmess((method)int_set, "set", A_LONG, 0);
    addmess((method)int_send, "send", A_GIMME, 0);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_end(&int_class);
    if (!int_class) return nullptr;
  }
  auto *x = (Int *)newobject(int_class);
  if (!x) return nullptr;
  x->value = (int32_t)n;
  intin(x, 1);
  outlet_new(x, "int");
  return x;
}

// ---- abs -----------------------------------------------------------------------------------

struct Abs {
  t_object ob;
  char mode;  // 1 int, 2 float
  t_outlet *out;
};
t_messlist *abs_class = nullptr;

void *abs_int(Abs *x, t_atom_long n) {
  if (x->mode == 2) return outlet_float(x->out, std::fabs((double)(int32_t)n));
  return outlet_int(x->out, i32_abs((int32_t)n));
}
void *abs_float(Abs *x, double f) {
  if (x->mode == 2) return outlet_float(x->out, std::fabs(f));
  return outlet_int(x->out, i32_abs(f2i(f)));
}

void *abs_new(t_symbol *, long argc, t_atom *argv) {
  if (!abs_class) {
    objclass_begin("abs");
    setup(&abs_class, (method)abs_new, nullptr, sizeof(Abs), nullptr, A_GIMME, 0);
    addint((method)abs_int);
    addfloat((method)abs_float);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_end(&abs_class);
    if (!abs_class) return nullptr;
  }
  auto *x = (Abs *)newobject(abs_class);
  if (!x) return nullptr;
  x->mode = argc > 0 && argv[0].a_type == A_FLOAT ? 2 : 1;
  x->out = (t_outlet *)outlet_new(x, x->mode == 2 ? "float" : "int");
  return x;
}

// ---- accum ---------------------------------------------------------------------------------

struct Accum {
  t_object ob;
  t_outlet *out;
  void *in1, *in2;
  float value;  // a 32-bit float in both classes
};
t_messlist *accum_int_class = nullptr;
t_messlist *accum_float_class = nullptr;

bool accum_isfloat(Accum *x) { return x->ob.o_messlist == accum_float_class + 1; }
void *accum_bang(Accum *x) {
  if (accum_isfloat(x)) return outlet_float(x->out, x->value);
  return outlet_int(x->out, f2i(std::round((double)x->value)));  // half away from zero
}
void *accum_int(Accum *x, t_atom_long n) { return x->value = (float)(int32_t)n, accum_bang(x); }
void *accum_float(Accum *x, double f) { return x->value = (float)f, accum_bang(x); }
void *accum_setlong(Accum *x, t_atom_long n) { return x->value = (float)(int32_t)n, nullptr; }
void *accum_setfloat(Accum *x, double f) { return x->value = (float)f, nullptr; }
void *accum_addlong(Accum *x, t_atom_long n) { return x->value = x->value + (float)(int32_t)n, nullptr; }
void *accum_addfloat(Accum *x, double f) { return x->value = (float)((double)x->value + f), nullptr; }
void *accum_mul(Accum *x, double f) { return x->value = (float)((double)x->value * f), nullptr; }

void *accum_new(t_symbol *, long argc, t_atom *argv);

t_messlist *accum_build(t_messlist **cell, bool is_float) {
  objclass_begin("accum");
  setup(cell, (method)accum_new, nullptr, sizeof(Accum), nullptr, A_GIMME, 0);
  addbang((method)accum_bang);
  addint((method)accum_int);
  addfloat((method)accum_float);
  if (is_float) {
    addmess((method)accum_setfloat, "set", A_FLOAT, 0);
    addftx((method)accum_addfloat, 1);
  } else {
    addmess((method)accum_setlong, "set", A_LONG, 0);
    addinx((method)accum_addlong, 1);
  }
  addftx((method)accum_mul, 2);
  addmess((method)nullfn, "assist", A_CANT, 0);
  class_end(cell);
  return *cell;
}

void *accum_new(t_symbol *, long argc, t_atom *argv) {
  const bool is_float = argc > 0 && argv[0].a_type == A_FLOAT;
  if (argc > 0 && argv[0].a_type != A_LONG && !is_float) {
    error("accum: bad input arg");
    return nullptr;
  }
  // The float class is the second one of the name; only the first is registered by name.
  t_messlist **cell = is_float ? &accum_float_class : &accum_int_class;
  if (!*cell && !accum_build(cell, is_float)) return nullptr;
  auto *x = (Accum *)newobject(*cell);
  if (!x) return nullptr;
  x->value = argc > 0 ? (float)atom_todouble(argv) : 0.0f;
  x->in2 = floatin(x, 2);
  x->in1 = is_float ? floatin(x, 1) : intin(x, 1);
  x->out = (t_outlet *)outlet_new(x, is_float ? "float" : "int");
  return x;
}

// ---- change --------------------------------------------------------------------------------

struct Change {
  t_object ob;
  char mode;  // 0 plain, 1 falling, 2 rising
  char nonzero;
  char floatinput;
  t_atom stored;
  t_outlet *right, *middle, *left;
};
t_messlist *change_class = nullptr;

char change_modeof(t_symbol *s) {
  if (s && s->s_name[0] == '+' && !s->s_name[1]) return 2;
  if (s && s->s_name[0] == '-' && !s->s_name[1]) return 1;
  return 0;
}

void *change_compare(Change *x, const t_atom &v) {
  const double nv = atom_todouble(&v), sv = atom_todouble(&x->stored);
  if (!(nv != sv) || std::isnan(nv) || std::isnan(sv)) return nullptr;
  const int direction = nv > sv ? 1 : -1;
  const bool was = x->nonzero;
  x->stored = v;
  x->nonzero = nv != 0;
  if (nv == 0 && was) outlet_int(x->right, 1);
  if (nv != 0 && !was) outlet_int(x->middle, 1);
  switch (x->mode) {
    case 0: return v.a_type == A_FLOAT ? outlet_float(x->left, v.a_w.w_float) : outlet_int(x->left, v.a_w.w_long);
    case 2: return direction == 1 ? outlet_int(x->left, 1) : nullptr;
    default: return direction == -1 ? outlet_int(x->left, -1) : nullptr;
  }
}
void *change_int(Change *x, t_atom_long n) {
  t_atom a;
  atom_setlong(&a, n);
  return change_compare(x, a);
}
void *change_float(Change *x, double f) {
  t_atom a;
  if (x->floatinput)
    atom_setfloat(&a, f);
  else
    atom_setlong(&a, f2i(f));
  return change_compare(x, a);
}
void *change_set(Change *x, t_symbol *, long argc, t_atom *argv) {
  if (argc > 0 && (argv[0].a_type == A_LONG || argv[0].a_type == A_FLOAT)) x->stored = argv[0];
  return nullptr;
}
void *change_mode(Change *x, t_symbol *s) { return x->mode = change_modeof(s), nullptr; }

void *change_new(t_symbol *, long argc, t_atom *argv) {
  if (!change_class) {
    objclass_begin("change");
    setup(&change_class, (method)change_new, nullptr, sizeof(Change), nullptr, A_GIMME, 0);
    addint((method)change_int);
    addfloat((method)change_float);
    addmess((method)change_set, "set", A_GIMME, 0);
    addmess((method)change_mode, "mode", A_DEFSYM, 0);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_end(&change_class);
    if (!change_class) return nullptr;
  }
  auto *x = (Change *)newobject(change_class);
  if (!x) return nullptr;
  atom_setlong(&x->stored, 0);
  if (argc > 0 && (argv[0].a_type == A_LONG || argv[0].a_type == A_FLOAT)) {
    x->stored = argv[0];
    x->floatinput = argv[0].a_type == A_FLOAT;
    argc--, argv++;
  }
  if (argc > 0 && argv[0].a_type == A_SYM) x->mode = change_modeof(argv[0].a_w.w_sym);
  x->nonzero = atom_todouble(&x->stored) != 0;
  x->right = (t_outlet *)outlet_new(x, "int");
  x->middle = (t_outlet *)outlet_new(x, "int");
  x->left = (t_outlet *)outlet_new(x, nullptr);
  return x;
}

// ---- random --------------------------------------------------------------------------------

struct RandState {
  int32_t seed;
  int32_t table[RERAND_TABLESIZE];
  int32_t last;
};

// The next value of the object's own generator (the kernel's, with this object's state).
int32_t rand_next(RandState *r) { return rerand_nextstate(&r->seed, r->table, &r->last); }

struct Random {
  t_object ob;
  int32_t range;
  RandState state;
};
t_messlist *random_class = nullptr;
uint32_t random_clockseed = 0;  // the last clock seed handed out, shared by every random

void *random_seed(Random *x, t_atom_long n) {
  if (n != 0) {
    x->state.seed = i32_neg((int32_t)n);
  } else {
    const uint32_t t = systime_ticks();
    if (t > random_clockseed)
      random_clockseed = t;
    else
      random_clockseed++;
    x->state.seed = i32_neg((int32_t)random_clockseed);
  }
  x->state.last = 0;
  return nullptr;
}
void *random_in1(Random *x, t_atom_long n) { return x->range = n > 1 ? (int32_t)n : 1, nullptr; }
void *random_bang(Random *x) {
  const int32_t r = rand_next(&x->state);
  if (x->range > 32766) return outlet_int(x->ob.o_outlet, r % x->range);
  return outlet_int(x->ob.o_outlet, (int32_t)(((int64_t)x->range * (r % 32767)) >> 15));
}

void *random_new(t_atom_long range, t_atom_long seed) {
  if (!random_class) {
    objclass_begin("random");
    setup(&random_class, (method)random_new, nullptr, sizeof(Random), nullptr, A_DEFLONG, A_DEFLONG, 0);
    addbang((method)random_bang);
    addinx((method)random_in1, 1);
    addmess((method)random_seed, "seed", A_DEFLONG, 0);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_end(&random_class);
    if (!random_class) return nullptr;
  }
  auto *x = (Random *)newobject(random_class);
  if (!x) return nullptr;
  x->range = range > 0 ? (int32_t)range : 1;
  random_seed(x, seed);
  intin(x, 1);
  outlet_new(x, "int");
  return x;
}

}  // namespace

void objects_value_init(void) {
  object_maker_addcreator(gensym("int"), (method)int_new, A_DEFLONG, 0);
  object_maker_addcreator(gensym("i"), (method)int_new, A_DEFLONG, 0);
  object_maker_addcreator(gensym("abs"), (method)abs_new, A_GIMME, 0);
  object_maker_addcreator(gensym("accum"), (method)accum_new, A_GIMME, 0);
  object_maker_addcreator(gensym("change"), (method)change_new, A_GIMME, 0);
  object_maker_addcreator(gensym("random"), (method)random_new, A_DEFLONG, A_DEFLONG, 0);
}

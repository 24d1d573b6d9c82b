// The random object: shuffled pseudo-random ints below a range, from a seed of its own.
#include "kel/kel_systime.h"
#include "kel/kel_utils.h"
#include "objects/objects_internal.h"

namespace {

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

void objects_random_init(void) {
  object_maker_addcreator(gensym("random"), (method)random_new, A_DEFLONG, A_DEFLONG, 0);
}

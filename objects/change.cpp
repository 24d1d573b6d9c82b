// The change object: passes a number only when it differs from the last, and reports zero
// crossings.
#include <cmath>

#include "objects/objects_internal.h"

namespace {

// Compares each incoming number with the stored one and stays silent when they are equal. A
// differing number is stored first, then crossings to or from zero are reported on the right and
// middle outlets, and last the left outlet sends the number itself or, in the two direction modes,
// 1 or -1. Int and float input both end in change_compare.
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
  // The sign must be the whole symbol: + gives 2, but +5 gives 0.
  if (s && s->s_name[0] == '+' && !s->s_name[1]) return 2;
  if (s && s->s_name[0] == '-' && !s->s_name[1]) return 1;
  return 0;
}

void *change_compare(Change *x, const t_atom &v) {
  const double nv = atom_todouble(&v), sv = atom_todouble(&x->stored);
  // Both sides are compared as doubles, so int 3 equals float 3.0. NaN on either side also ends
  // here, leaving the state untouched.
  if (!(nv != sv) || std::isnan(nv) || std::isnan(sv)) return nullptr;
  const int direction = nv > sv ? 1 : -1;
  const bool was = x->nonzero;
  // State is updated before sending, so a number fed back from an outlet is compared with the new
  // one.
  x->stored = v;
  x->nonzero = nv != 0;
  // Right reports arriving at zero, middle leaving it: going 5, 0, 7 sends 1 from the right, then
  // 1 from the middle.
  if (nv == 0 && was) outlet_int(x->right, 1);
  if (nv != 0 && !was) outlet_int(x->middle, 1);
  switch (x->mode) {
    case 0: return v.a_type == A_FLOAT ? outlet_float(x->left, v.a_w.w_float) : outlet_int(x->left, v.a_w.w_long);
    // A step the wrong way sends nothing but was still stored: in rising mode from 5, 3 is silent
    // and a following 4 sends 1.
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
  // Unless created with a float, the object converts before comparing, so floats that convert to
  // the same int count as no change.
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
    // Skips the number so that the mode sign is found whether it comes first or second.
    argc--, argv++;
  }
  if (argc > 0 && argv[0].a_type == A_SYM) x->mode = change_modeof(argv[0].a_w.w_sym);
  // The starting value takes part in crossings: created with 5, a first 0 sends 1 from the right
  // outlet.
  x->nonzero = atom_todouble(&x->stored) != 0;
  x->right = (t_outlet *)outlet_new(x, "int");
  x->middle = (t_outlet *)outlet_new(x, "int");
  // Untyped, as it can send ints or floats.
  x->left = (t_outlet *)outlet_new(x, nullptr);
  return x;
}

}  // namespace

void objects_change_init(void) {
  object_maker_addcreator(gensym("change"), (method)change_new, A_GIMME, 0);
}

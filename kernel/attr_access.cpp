// Getting and setting attributes of any object by name, and the creation arguments
// '@name value ...' that set them.
#include <algorithm>
#include <cstdio>

#include "kernel_internal.h"
#include "kel/kel_atom.h"
#include "kel/kel_attr.h"
#include "kel/kel_class.h"
#include "kel/kel_console.h"
#include "kel/kel_obex.h"
#include "kel/kel_pool.h"
#include "kel/kel_symbol.h"

namespace {

constexpr t_atom_long kMaxSend = 256;

// The atoms of "get<name>": a new array and its count; false when the object gave none.
struct Got {
  // Zero and null ask the getter for a new array, the convention atomarray_copyatoms also follows.
  t_atom_long ac = 0;
  t_atom *av = nullptr;
  ~Got() {
    // Frees by the count received, so ac must not be altered while av is held. This also covers a
    // getter that returned an error after allocating.
    if (av) kel_freebytes(av, (size_t)ac * sizeof(t_atom));
  }
};

bool request(void *x, t_symbol *s, Got &got) {
  if (!x || !s) return false;
  char selector[256];
  // A name too long for the selector is not cut into the name of another attribute.
  int n = std::snprintf(selector, sizeof selector, "get%s", s->s_name);
  // snprintf returns the length the whole text needs, so n shows the cut. With "get" in front,
  // names of up to 252 characters fit.
  if (n < 0 || n >= (int)sizeof selector) return false;
  auto err = (t_max_err)(intptr_t)object_method(x, gensym(selector), &got.ac, &got.av);
  if (err != KEL_ERR_NONE || !got.av) {
    if (!got.av) got.ac = 0;
    return false;
  }
  // An empty array counts as no value, so the single-value readers below may use the first atom
  // without checking.
  return got.ac > 0;
}

// Writes at most max values but returns the attribute's full count: with 4 values and max 2, two
// are written and 4 is returned, so a caller must not read that many from vals. A null vals only
// asks for the count.
template <class T, class F> t_atom_long get_array(void *x, t_symbol *s, t_atom_long max, T *vals, F convert) {
  Got got;
  if (!request(x, s, got)) return 0;
  for (t_atom_long i = 0; vals && i < std::min(max, got.ac); i++) vals[i] = convert(&got.av[i]);
  return got.ac;
}

t_max_err send(void *x, t_symbol *s, t_atom_long ac, t_atom *av) {
  if (!x || !s) return KEL_ERR_GENERIC;
  // An attribute is set by a message with its plain name, without a prefix. The count is widened
  // to pointer size, as object_method's other arguments are.
  return (t_max_err)(intptr_t)object_method(x, s, (void *)(intptr_t)ac, av);
}

template <class T, class F> t_max_err set_array(void *x, t_symbol *s, t_atom_long count, const T *vals, F make) {
  if (!x || !s || !vals) return KEL_ERR_GENERIC;
  t_atom atoms[kMaxSend];
  // Limits the list to the array on the stack: of 300 values the first 256 are sent, and a
  // negative count sends an empty list.
  t_atom_long n = std::clamp(count, (t_atom_long)0, kMaxSend);
  for (t_atom_long i = 0; i < n; i++) make(&atoms[i], vals[i]);
  return send(x, s, n, atoms);
}

// The symbol pointer of an A_SYM atom must not be null here, since its name is read at once.
bool is_attrname(const t_atom *a) { return a->a_type == A_SYM && a->a_w.w_sym->s_name[0] == '@'; }

}  // namespace

extern "C" {

t_atom_long object_attr_getlong(void *x, t_symbol *s) {
  Got got;
  return request(x, s, got) ? atom_getlong(got.av) : 0;
}

t_atom_float object_attr_getfloat(void *x, t_symbol *s) {
  Got got;
  return request(x, s, got) ? atom_getfloat(got.av) : 0;
}

// Null means that the attribute gave nothing; a first atom that is no symbol gives _sym_nothing,
// so callers can tell the two apart.
t_symbol *object_attr_getsym(void *x, t_symbol *s) {
  Got got;
  return request(x, s, got) ? atom_getsym(got.av) : nullptr;
}

t_atom_long object_attr_getlong_array(void *x, t_symbol *s, t_atom_long max, t_atom_long *vals) {
  return get_array(x, s, max, vals, atom_getlong);
}

t_atom_long object_attr_getchar_array(void *x, t_symbol *s, t_atom_long max, unsigned char *vals) {
  // Keeps the low 8 bits and does not clamp: 300 is stored as 44.
  return get_array(x, s, max, vals, [](const t_atom *a) { return (unsigned char)atom_getlong(a); });
}

t_atom_long object_attr_getfloat_array(void *x, t_symbol *s, t_atom_long max, float *vals) {
  return get_array(x, s, max, vals, atom_getfloat);
}

t_atom_long object_attr_getdouble_array(void *x, t_symbol *s, t_atom_long max, double *vals) {
  return get_array(x, s, max, vals, [](const t_atom *a) { return (double)atom_getfloat(a); });
}

t_atom_long object_attr_getsym_array(void *x, t_symbol *s, t_atom_long max, t_symbol **vals) {
  return get_array(x, s, max, vals, atom_getsym);
}

t_max_err object_attr_setlong(void *x, t_symbol *s, t_atom_long c) {
  t_atom a;
  atom_setlong(&a, c);
  return send(x, s, 1, &a);
}

t_max_err object_attr_setfloat(void *x, t_symbol *s, double c) {
  t_atom a;
  atom_setfloat(&a, c);
  return send(x, s, 1, &a);
}

t_max_err object_attr_setsym(void *x, t_symbol *s, t_symbol *c) {
  t_atom a;
  atom_setsym(&a, c);
  return send(x, s, 1, &a);
}

t_max_err object_attr_setlong_array(void *x, t_symbol *s, t_atom_long count, const t_atom_long *vals) {
  return set_array(x, s, count, vals, [](t_atom *a, t_atom_long v) { atom_setlong(a, v); });
}

t_max_err object_attr_setchar_array(void *x, t_symbol *s, t_atom_long count, const unsigned char *vals) {
  return set_array(x, s, count, vals, [](t_atom *a, unsigned char v) { atom_setlong(a, v); });
}

t_max_err object_attr_setfloat_array(void *x, t_symbol *s, t_atom_long count, const float *vals) {
  return set_array(x, s, count, vals, [](t_atom *a, float v) { atom_setfloat(a, v); });
}

t_max_err object_attr_setdouble_array(void *x, t_symbol *s, t_atom_long count, const double *vals) {
  // Atoms hold floats, so each double is narrowed to single precision on the way.
  return set_array(x, s, count, vals, [](t_atom *a, double v) { atom_setfloat(a, v); });
}

t_max_err object_attr_setsym_array(void *x, t_symbol *s, t_atom_long count, t_symbol *const *vals) {
  return set_array(x, s, count, vals, [](t_atom *a, t_symbol *v) { atom_setsym(a, v); });
}

// Splits creation arguments: the result is both the index of the first '@name' and the number of
// plain arguments before it. For "440 0.5 @gain 2" it is 2; without any '@name' it is ac.
t_atom_long attr_args_offset(t_atom_long ac, const t_atom *av) {
  if (!av || ac <= 0) return ac;
  for (t_atom_long i = 0; i < ac; i++)
    if (is_attrname(&av[i])) return i;
  return ac;
}

void attr_args_process(void *x, t_atom_long ac, const t_atom *av) {
  if (!x || !av) return;
  // Whenever the loop body starts, i stands on an '@name'. For "440 @gain 2 @mode a b" it starts
  // at 1, sends gain the one atom at 2, stops at 3, sends mode the two atoms at 4 and 5, and ends
  // at 6. The inner loop does the advancing, so the for has no step.
  for (t_atom_long i = attr_args_offset(ac, av); i < ac;) {
    t_symbol *name = gensym(av[i].a_w.w_sym->s_name + 1);
    // The values start after the name. Another '@name' or the end directly behind it leaves none,
    // and the attribute gets a count of 0.
    t_atom_long first = ++i;
    while (i < ac && !is_attrname(&av[i])) i++;
    t_object *attr = object_attr_get(x, name);
    // The attribute must exist and allow setting by the user. If not, an error is posted, its
    // values are skipped and the remaining attributes are still handled.
    if (attr && object_method(attr, _sym_usercanset))
      object_method(x, name, (void *)(intptr_t)(i - first), (void *)(av + first));
    else
      error("%s: \"%s\" is not a valid attribute argument", object_classname(x)->s_name, name->s_name);
  }
}

}  // extern "C"

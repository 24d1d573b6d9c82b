// Atoms, attributes and memory of the matrix library: thin ways onto the kernel's, with sizes
// in size_t for the large blocks (textures, matrices) that the kernel's pool does not take.
#include <cstdlib>

#include "zeklib_internal.h"

extern "C" {

t_atom_long zek_atom_getlong(const t_atom *a) { return a ? atom_getlong(a) : 0; }
t_atom_float zek_atom_getfloat(const t_atom *a) { return a ? atom_getfloat(a) : 0; }
t_symbol *zek_atom_getsym(const t_atom *a) { return a ? atom_getsym(a) : _sym_nothing; }
t_max_err zek_atom_setlong(t_atom *a, t_atom_long v) { return a ? atom_setlong(a, v) : ZEK_ERR_GENERIC; }
t_max_err zek_atom_setfloat(t_atom *a, double v) { return a ? atom_setfloat(a, v) : ZEK_ERR_GENERIC; }

t_max_err zek_atom_arg_getsym(t_symbol **s, long idx, long ac, const t_atom *av) {
  if (!s || !av || idx < 0 || idx >= ac) return ZEK_ERR_GENERIC;
  // Anything but a symbol keeps the default.
  if (av[idx].a_type == A_SYM) *s = av[idx].a_w.w_sym;
  return KEL_ERR_NONE;
}

void *zek_getbytes(size_t size) { return size ? std::calloc(1, size) : nullptr; }

void zek_freebytes(void *p, size_t) { std::free(p); }

void *zek_attr_offset_new(const char *name, t_symbol *type, long flags, method mget, method mset, long offset) {
  return attr_offset_new(name, type, (t_atom_long)flags, mget, mset, (t_atom_long)offset);
}

t_max_err zek_attr_addfilterset_clip(void *attr, double min, double max, long usemin, long usemax) {
  return attr_addfilterset_clip(attr, min, max, (t_atom_long)usemin, (t_atom_long)usemax);
}

t_atom_long zek_attr_getlong(void *x, t_symbol *s) { return object_attr_getlong(x, s); }
t_symbol *zek_attr_getsym(void *x, t_symbol *s) { return object_attr_getsym(x, s); }
long zek_attr_getfloat_array(void *x, t_symbol *s, long max, float *vals) {
  return object_attr_getfloat_array(x, s, (t_atom_long)max, vals);
}

}  // extern "C"

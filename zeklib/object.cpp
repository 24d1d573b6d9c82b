// Classes and objects of the matrix library: kernel classes in the library's own name space.
#include <cstdarg>
#include <cstring>

#include "zeklib_internal.h"

// Wraps the kernel's class and object calls so that classes are registered, found and instantiated
// in the "zek" name space. A class is made, given its methods and attributes, then registered;
// only after that can creation by name find it. Most wrappers check for null or an invalid object
// before they reach the kernel.
t_symbol *zek_namespace(void) {
  static t_symbol *s = gensym("zek");
  return s;
}

// Reads the kind from the first four bytes of m_type in the entry just before the object's method
// table; 0 means no kind could be read.
uint32_t zek_object_kind(void *x) {
  if (!x || !object_isvalid(x)) return 0;
  const t_messlist *entry = ((t_object *)x)->o_messlist;
  if (!entry) return 0;
  uint32_t kind;
  std::memcpy(&kind, entry[-1].m_type, sizeof kind);
  return kind;
}

extern "C" {

void *zek_class_new(const char *name, method mnew, method mfree, size_t size, int type, ...) {
  // The kernel keeps sizes in 32 bits; a record that large is no object.
  if (!name || size > 0x7fffffff) return nullptr;
  return class_new(name, mnew, mfree, (t_atom_long)size, nullptr, type, 0);
}

t_max_err zek_class_addmethod(void *c, method m, const char *name, int type, ...) {
  if (!c || !name) return ZEK_ERR_GENERIC;
  // A nonzero answer means the method has been taken care of there, so the direct add is skipped.
  if (zek_deferred_addmethod((t_class *)c, m, name, type)) return KEL_ERR_NONE;
  return class_addmethod((t_class *)c, m, name, type, 0);
}

t_max_err zek_class_addattr(void *c, void *attr) {
  if (!c || !attr) return ZEK_ERR_GENERIC;
  return class_addattr((t_class *)c, (t_object *)attr);
}

t_max_err zek_class_register(void *c) {
  if (!c) return ZEK_ERR_GENERIC;
  return class_register(zek_namespace(), (t_class *)c);
}

void *zek_class_findbyname(t_symbol *name) { return name ? class_findbyname(zek_namespace(), name) : nullptr; }

void *zek_object_alloc(void *c) { return c ? object_alloc((t_class *)c) : nullptr; }

// The parentheses keep a function-like macro of the same name from expanding here.
void *(zek_object_new)(t_symbol *classname, ...) {
  void *w[16];
  va_list ap;
  va_start(ap, classname);
  for (void *&word : w) word = va_arg(ap, void *);
  va_end(ap);
  // Looked up first, so an unknown class name gives null without object_new being called.
  t_class *c = class_findbyname(zek_namespace(), classname);
  if (!c) return nullptr;
  return (object_new)(zek_namespace(), classname, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9],
                      w[10], w[11], w[12], w[13], w[14], w[15]);
}

t_max_err zek_object_free(void *x) {
  // Validity is tested before freeobject, so a null or invalid pointer returns an error instead.
  if (!x || !object_isvalid(x)) return ZEK_ERR_GENERIC;
  freeobject(x);
  return KEL_ERR_NONE;
}

void *(zek_object_method)(void *x, t_symbol *s, ...) {
  void *w[16];
  va_list ap;
  va_start(ap, s);
  for (void *&word : w) word = va_arg(ap, void *);
  va_end(ap);
  return (object_method)(x, s, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11], w[12],
                         w[13], w[14], w[15]);
}

t_symbol *zek_object_classname(void *x) { return x && object_isvalid(x) ? object_classname(x) : nullptr; }

void *zek_method_true(void) { return (void *)1; }

t_symbol *zek_symbol_unique(void) {
  // Unique among the library's registered names, not only among the kernel's.
  for (;;) {
    t_symbol *s = symbol_unique();
    // A symbol already registered in "zek" is dropped and another drawn.
    if (!object_findregistered(zek_namespace(), s)) return s;
  }
}

}  // extern "C"

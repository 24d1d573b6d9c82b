// The library object bound to "zekra": the kernel and the image classes ask it by name for
// the library's functions to find registered objects and to call methods.
#include "zeklib_internal.h"

namespace {

t_class *ra_class;
t_object *ra_object;

// The functions are handed out as they are and called without the library object: these
// take the callers' arguments from the first.
void *ra_findregistered(t_symbol *name) { return zek_object_findregistered(name); }

// Called by the kernel for objects of the library's own class kind with the selector and the
// caller's words; any other object is sent the message through the kernel.
void *ra_method(void *x, t_symbol *s, void *w0, void *w1, void *w2, void *w3, void *w4, void *w5, void *w6,
                void *w7, void *w8, void *w9, void *w10, void *w11, void *w12, void *w13, void *w14) {
  if (!x || !s || !object_isvalid(x)) return nullptr;
  if (zek_object_kind(x) != KEL_CLASSKIND_ZEK)
    return (object_method)(x, s, w0, w1, w2, w3, w4, w5, w6, w7, w8, w9, w10, w11, w12, w13, w14, nullptr);
  // Asking the kernel again would come back here: the table is read directly.
  method m = zgetfn(x, s);
  if (!m) return nullptr;
  return m(x, w0, w1, w2, w3, w4, w5, w6, w7, w8, w9, w10, w11, w12, w13, w14);
}

void *ra_getmethod(void *x, t_symbol *s) {
  if (!x || !s || !object_isvalid(x)) return nullptr;
  if (zek_object_kind(x) != KEL_CLASSKIND_ZEK) return (void *)object_getmethod(x, s);
  return (void *)zgetfn(x, s);
}

}  // namespace

void zek_ra_init(void) {
  if (ra_object) return;
  ra_class = class_new("zek_ra", nullptr, nullptr, sizeof(t_object), nullptr, 0, 0);
  if (!ra_class) return;
  class_addmethod(ra_class, (method)ra_findregistered, "exp_zek_object_findregistered", A_CANT, 0);
  class_addmethod(ra_class, (method)ra_method, "exp_zek_object_method", A_CANT, 0);
  class_addmethod(ra_class, (method)ra_getmethod, "exp_zek_object_getmethod", A_CANT, 0);
  class_register(zek_namespace(), ra_class);
  ra_object = object_alloc(ra_class);
  if (ra_object) _sym_zekra->s_thing = ra_object;
}

/* Attributes: named, typed values of objects, read and written by message, with filters,
   the helpers that get and set them on any object, and creation arguments '@name value ...'. */
#ifndef KEL_ATTR_H
#define KEL_ATTR_H
#include "kel_types.h"
KEL_BEGIN_C

/* Flags of an attribute. */
enum {
  ATTR_GET_OPAQUE = 0x1,          /* cannot be read */
  ATTR_SET_OPAQUE = 0x2,          /* cannot be written */
  ATTR_GET_OPAQUE_USER = 0x100,   /* users cannot read it */
  ATTR_SET_OPAQUE_USER = 0x200,   /* users cannot write it; creation arguments refuse it */
  ATTR_GET_DEFER = 0x10000,       /* call modes of the getter: 65 */
  ATTR_GET_USURP = 0x20000,       /* 66 */
  ATTR_GET_DEFER_LOW = 0x40000,   /* 67 */
  ATTR_GET_USURP_LOW = 0x80000,   /* 68 */
  ATTR_SET_DEFER = 0x1000000,     /* call modes of the setter: 65 */
  ATTR_SET_USURP = 0x2000000,     /* 66 */
  ATTR_SET_DEFER_LOW = 0x4000000, /* 67 */
  ATTR_SET_USURP_LOW = 0x8000000  /* 68 */
};

/* A getter fills the caller's array when *ac and *av are both non-zero (at most *ac atoms,
   the number written stored in *ac); otherwise it stores a new array that the caller frees
   with freebytes(*av, sizeof(t_atom) * *ac). Results: 0, -2 (no attribute), -4 (no memory). */
typedef t_max_err (*attr_getter)(void *x, void *attr, t_atom_long *ac, t_atom **av);
typedef t_max_err (*attr_setter)(void *x, void *attr, t_atom_long ac, t_atom *av);
/* A filter function of attr_filter_proc. */
typedef t_atom_long (*attr_filterproc)(void *x, void *attr, t_atom_long ac, t_atom *av);

/* Creators; a null getter or setter stands for the default one. */
t_object *attribute_new(const char *name, t_symbol *type, t_atom_long flags, method mget, method mset);
t_object *attr_offset_new(const char *name, t_symbol *type, t_atom_long flags, method mget, method mset,
                          t_atom_long offset);
t_object *attr_offset_array_new(const char *name, t_symbol *type, t_atom_long size, t_atom_long flags,
                                method mget, method mset, t_atom_long offsetcount, t_atom_long offset);
t_object *attr_filter_clip_new(void);
t_object *attr_filter_proc_new(method proc);

/* Getting and setting an attribute of any object by name. */
t_atom_long object_attr_getlong(void *x, t_symbol *s);
t_atom_float object_attr_getfloat(void *x, t_symbol *s);
t_symbol *object_attr_getsym(void *x, t_symbol *s);
t_atom_long object_attr_getlong_array(void *x, t_symbol *s, t_atom_long max, t_atom_long *vals);
t_atom_long object_attr_getchar_array(void *x, t_symbol *s, t_atom_long max, unsigned char *vals);
t_atom_long object_attr_getfloat_array(void *x, t_symbol *s, t_atom_long max, float *vals);
t_atom_long object_attr_getdouble_array(void *x, t_symbol *s, t_atom_long max, double *vals);
t_atom_long object_attr_getsym_array(void *x, t_symbol *s, t_atom_long max, t_symbol **vals);
t_max_err object_attr_setlong(void *x, t_symbol *s, t_atom_long c);
t_max_err object_attr_setfloat(void *x, t_symbol *s, double c);
t_max_err object_attr_setsym(void *x, t_symbol *s, t_symbol *c);
/* At most 256 values are sent. */
t_max_err object_attr_setlong_array(void *x, t_symbol *s, t_atom_long count, const t_atom_long *vals);
t_max_err object_attr_setchar_array(void *x, t_symbol *s, t_atom_long count, const unsigned char *vals);
t_max_err object_attr_setfloat_array(void *x, t_symbol *s, t_atom_long count, const float *vals);
t_max_err object_attr_setdouble_array(void *x, t_symbol *s, t_atom_long count, const double *vals);
t_max_err object_attr_setsym_array(void *x, t_symbol *s, t_atom_long count, t_symbol *const *vals);

/* Filter installers: 0, or -1 for a null attribute or a filter that cannot be made. */
t_max_err attr_addfilterset_clip(void *attr, double min, double max, t_atom_long usemin, t_atom_long usemax);
t_max_err attr_addfilterget_clip(void *attr, double min, double max, t_atom_long usemin, t_atom_long usemax);
t_max_err attr_addfilterset_clip_scale(void *attr, double scale, double min, double max, t_atom_long usemin,
                                       t_atom_long usemax);
t_max_err attr_addfilterget_clip_scale(void *attr, double scale, double min, double max, t_atom_long usemin,
                                       t_atom_long usemax);
t_max_err attr_addfilter_clip(void *attr, double min, double max, t_atom_long usemin, t_atom_long usemax);
t_max_err attr_addfilter_clip_scale(void *attr, double scale, double min, double max, t_atom_long usemin,
                                    t_atom_long usemax);
t_max_err attr_addfilterset_proc(void *attr, method proc);
t_max_err attr_addfilterget_proc(void *attr, method proc);

/* Creation arguments: the index of the first '@' symbol (ac when none), and applying the
   groups '@name value ...' from left to right. */
t_atom_long attr_args_offset(t_atom_long ac, const t_atom *av);
void attr_args_process(void *x, t_atom_long ac, const t_atom *av);

/* Attributes of one object: its class's and its own. */
t_max_err object_addattr(void *x, t_object *attr);
t_max_err object_deleteattr(void *x, t_symbol *attrname);
t_max_err object_chuckattr(void *x, t_symbol *attrname);
/* A new array of names that the caller frees with freebytes(*av, sizeof(t_symbol *) * *ac). */
t_max_err object_attr_getnames(void *x, t_atom_long *ac, t_symbol ***av);
t_object *object_attr_get(void *x, t_symbol *attrname);
t_atom_long object_attr_usercanget(void *x, t_symbol *s);
t_atom_long object_attr_usercanset(void *x, t_symbol *s);
t_max_err object_attr_getvalueof(void *x, t_symbol *s, t_atom_long *ac, t_atom **av);

/* Sends the message out of the outlet stored under "dumpout" in the object's obex; 0 when
   there is none. */
void *object_obex_dumpout(void *x, t_symbol *s, t_atom_long argc, t_atom *argv);

/* "class name: text" on the console with error or post, written on the main thread. */
void *error_sym(void *x, t_symbol *s);
void *post_sym(void *x, t_symbol *s);

/* Diagnostics: lines describing an object (at most 256), and sorting symbols by name. */
void object_obex_quickref(void *x, t_atom_long *numitems, t_symbol **items);
t_max_err symbolarray_sort(t_atom_long ac, t_symbol **av);

KEL_END_C
#endif

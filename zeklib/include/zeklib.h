/* The matrix library: classes and objects in its own name space, registration and
   notification by name, matrices and their conversions, for externals that link it. */
#ifndef ZEKLIB_H
#define ZEKLIB_H
#include <stddef.h>
#include <stdint.h>

#include "kel/kel_class.h"
#include "kel/kel_types.h"

KEL_BEGIN_C

/* Call types of methods: raw words (private), or the gimme signature run at once or queued. */
enum {
  ZEK_METHOD_PRIVATE = 9,
  ZEK_METHOD_DEFER = 65,
  ZEK_METHOD_DEFER_LOW = 67,
  ZEK_METHOD_USURP_LOW = 68
};
/* The flags every attribute of the library carries: set and read by message, low deferral of
   the setter. */
#define ZEK_ATTR_FLAGS 0x08040000

#define ZEK_MATRIX_MAXDIMS 32
#define ZEK_MATRIX_MAXPLANES 32
/* The generic failure of a matrix call. */
#define ZEK_ERR_GENERIC ((t_max_err)0x45524F52)

/* A matrix's layout. Cells interleave their planes; dimension 0 varies fastest; dimstride[0]
   is the bytes of one cell and dimstride[1] the bytes of one row. "long" cells are int32_t. */
typedef struct zek_matrix_info {
  size_t size; /* bytes of the whole matrix */
  t_symbol *type; /* char, long, float32 or float64 */
  int32_t flags;
  int32_t dimcount;
  int32_t dim[ZEK_MATRIX_MAXDIMS];
  int64_t dimstride[ZEK_MATRIX_MAXDIMS];
  int32_t planecount;
} t_zek_matrix_info;

/* A 32-bit pixel buffer that "togworld" fills. */
typedef struct zek_gworld {
  uint8_t *base;
  int32_t rowbytes;
  int32_t width;
  int32_t height;
  int32_t format; /* 32 */
} t_zek_gworld;

/* How "togworld" maps planes to the four bytes of a pixel; with flags & 8, only the source
   rectangle (top, left, bottom, right) is copied. */
typedef struct zek_togworld_record {
  int32_t flags;
  int32_t plane[4]; /* plane of memory byte 0, 1, 2, 3 */
  int32_t reserved[2];
  int16_t rect[4];
} t_zek_togworld_record;

/* Classes and objects. Creators of type 9 receive the raw words of zek_object_new. */
void *zek_class_new(const char *name, method mnew, method mfree, size_t size, int type, ...);
t_max_err zek_class_addmethod(void *c, method m, const char *name, int type, ...);
t_max_err zek_class_addattr(void *c, void *attr);
t_max_err zek_class_register(void *c);
void *zek_class_findbyname(t_symbol *name);
void *zek_object_alloc(void *c);
void *zek_object_new(t_symbol *classname, ...);
t_max_err zek_object_free(void *x);
void *zek_object_method(void *x, t_symbol *s, ...);
t_symbol *zek_object_classname(void *x);
void *zek_method_true(void);

/* The callee reads 16 words: the macros pad the caller's list with nulls. */
#define zek_object_new(...) (zek_object_new)(__VA_ARGS__, KEL_NULLWORDS16)
#define zek_object_method(...) (zek_object_method)(__VA_ARGS__, KEL_NULLWORDS16)

/* Registration by name, and clients attached by name: an attachment outlives the object
   registered under the name and serves the next object registered under it. Clients receive
   "notify" (name, message, sender, data). */
void *zek_object_register(void *x, t_symbol *name);
void *zek_object_findregistered(t_symbol *name);
void *zek_object_attach(t_symbol *name, void *client);
t_max_err zek_object_detach(t_symbol *name, void *client);
t_max_err zek_object_notify(void *x, t_symbol *msg, void *data);
t_symbol *zek_symbol_unique(void);

/* Attributes. */
void *zek_attr_offset_new(const char *name, t_symbol *type, long flags, method mget, method mset, long offset);
t_max_err zek_attr_addfilterset_clip(void *attr, double min, double max, long usemin, long usemax);
t_atom_long zek_attr_getlong(void *x, t_symbol *s);
t_symbol *zek_attr_getsym(void *x, t_symbol *s);
long zek_attr_getfloat_array(void *x, t_symbol *s, long max, float *vals);

/* Atoms and memory (sizes in size_t). */
t_atom_long zek_atom_getlong(const t_atom *a);
t_atom_float zek_atom_getfloat(const t_atom *a);
t_symbol *zek_atom_getsym(const t_atom *a);
t_max_err zek_atom_setlong(t_atom *a, t_atom_long v);
t_max_err zek_atom_setfloat(t_atom *a, double v);
t_max_err zek_atom_arg_getsym(t_symbol **s, long idx, long ac, const t_atom *av);
void *zek_getbytes(size_t size);
void zek_freebytes(void *p, size_t size);

/* Matrices. Messages of the class "zek_matrix": getinfo (info*), setinfo (info*), getdata
   (char**), frommatrix (source), clear, lock (flag; -1 only asks) answering the previous
   state, togworld (gworld*, record*), class_zek_matrix, and the typed "dim" and "planecount". */
size_t zek_matrix_info_typesize(t_symbol *type);
void zek_matrix_info_default(t_zek_matrix_info *info);
/* Completes a layout: strides and size. Non-zero, with a console error, for a layout that is
   refused (unknown type, planes or dimensions out of range, a size that overflows). */
t_max_err zek_matrix_info_layout(t_zek_matrix_info *info);
void *zek_matrix_new(const t_zek_matrix_info *info);
/* Copies the region common to both matrices, converting cells to the destination's type. */
t_max_err zek_matrix_frommatrix(void *dst, void *src);

/* The library's start-up: classes, the "zekra" object, the named-matrix link of sketches. */
void zeklib_init(void);

KEL_END_C
#endif

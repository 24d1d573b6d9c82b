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


/* GL contexts: an offscreen context renders into a framebuffer of its target's size; a
   matrix target (a 4-plane char matrix of 2 dimensions) receives the frame at each swap, row 0
   at the top, cells alpha, red, green, blue. */
typedef struct zek_glctx t_zek_glctx;
t_atom_long zek_gl_available(void);
t_zek_glctx *zek_gl_create_context(void *target, const int32_t *record);
/* A context of a given size with no target (window destinations render through one). */
t_zek_glctx *zek_gl_create_context_sized(int32_t width, int32_t height);
t_max_err zek_gl_destroy_context(t_zek_glctx *ctx);
t_max_err zek_gl_set_target(t_zek_glctx *ctx, void *target, t_atom_long flags);
t_max_err zek_gl_set_context(t_zek_glctx *ctx);
t_zek_glctx *zek_gl_get_context(void);
t_max_err zek_gl_swap_buffers(t_zek_glctx *ctx);
t_max_err zek_gl_set_swap_interval(t_zek_glctx *ctx, t_atom_long interval);
t_max_err zek_gl_set_floats(t_zek_glctx *ctx, t_atom_long count, const float *values);
/* The frame as the last swap left it: bytes blue, green, red, alpha, rows bottom-up. */
const uint8_t *zek_gl_context_pixels(t_zek_glctx *ctx, int32_t *width, int32_t *height);
/* The mouse record a window destination answers "get_mouse_info" with: the event ("mouse"
   while the button is down and for its release, "mouseidle" for a move with the button up) and
   four long atoms: x and y in the destination's pixels (0, 0 at the top left), the button
   (1 down, 0 up) and the modifier keys. Each event is told as the notice "mouseout". */
typedef struct zek_mouseinfo {
  t_symbol *event;
  t_atom_long argc;
  t_atom argv[4];
} t_zek_mouseinfo;

/* The GL object being drawn now (inside its "draw"), or null. */
void *zek_gl_current_ob3d_get(t_atom_long unused);

/* Reads the GL error and posts "<op>: GL Error: <name>" for the errors GL 1.1 names; the
   code is returned. */
t_atom_long zek_gl_report(const char *op);

/* Pixel worlds. */
t_max_err zek_gworld_clear(t_zek_gworld *g, uint32_t argb);
t_atom_long zek_gworld_can_coerce_matrix(t_zek_gworld *g, void *matrix);

/* GL objects. A class's objects hold a pointer to their ob3d record at a byte offset;
   zek_ob3d_new makes the record and enters it in the render group of a destination, the
   chain of records of the group symbol "zek_r3nd3r_" + name. Flags 0x3800 mark a renderer,
   which keeps its own drawto. */
typedef struct zek_ob3d t_zek_ob3d;
#define ZEK_OB3D_RENDERER 0x3800
t_max_err zek_ob3d_setup(void *c, t_atom_long oboffset, t_atom_long flags);
t_zek_ob3d *zek_ob3d_new(void *x, t_symbol *dest_name);
void zek_ob3d_free(void *x);
/* 0 when the renderer of the object's destination made its context current. */
t_max_err zek_ob3d_set_context(void *x);
/* Sends the chunk's matrix out of the object's matrix outlet, instead of drawing it. */
t_max_err zek_ob3d_draw_chunk(t_zek_ob3d *ob3d, void *chunk);
t_zek_ob3d *zek_ob3d_get(void *x);
void ob3d_draw_preamble(t_zek_ob3d *ob3d);
void ob3d_draw_begin(t_zek_ob3d *ob3d, t_atom_long setup);
void ob3d_draw_end(t_zek_ob3d *ob3d, t_atom_long setup);
t_zek_ob3d *ob3d_next_get(t_zek_ob3d *ob3d);
void *ob3d_zekob_get(t_zek_ob3d *ob3d);
t_atom_long ob3d_auto_get(t_zek_ob3d *ob3d);
t_atom_long ob3d_enable_get(t_zek_ob3d *ob3d);
t_atom_long ob3d_ui_get(t_zek_ob3d *ob3d);
t_atom_long ob3d_dirty_get(t_zek_ob3d *ob3d);
void ob3d_dirty_set(t_zek_ob3d *ob3d, t_atom_long v);
/* The first record of the render group named by the group symbol, or null. */
t_zek_ob3d *zek_ob3d_group_first(t_symbol *group);

/* A geometry chunk: a primitive and a matrix of float32 vertices, registered under a name of
   its own so it can be sent on. */
typedef struct zek_glchunk {
  t_symbol *prim;
  void *m_vertex; /* the matrix */
  t_symbol *m_vertexname;
} t_zek_glchunk;
t_zek_glchunk *zek_glchunk_grid_new(t_symbol *prim, t_atom_long planes, t_atom_long width, t_atom_long height);
void zek_glchunk_delete(t_zek_glchunk *chunk);

/* Box wrappers: a classic box class whose record holds, directly after the object header, a
   pointer to the wrapper data (the inner object, the dumpout outlet). Every public method and
   attribute of the inner class becomes a message of the box; "get<attribute>" answers out of
   the dumpout. */
#define KEL_ZEK_OBEX_OFFSET (sizeof(t_object))
void *kel_zek_classex_setup(t_atom_long oboffset);
t_max_err kel_zek_classex_standard_wrap(void *classex, void *zekclass, t_atom_long flags);
t_max_err kel_zek_classex_addattr(void *classex, void *attr);
void *kel_zek_obex_new(void *boxclass, t_symbol *zekclassname);
void kel_zek_obex_free(void *x);
void kel_zek_obex_zekob_set(void *x, void *zekob);
void *kel_zek_obex_zekob_get(void *x);
void kel_zek_obex_dumpout_set(void *x, void *outlet);
void *kel_zek_obex_dumpout_get(void *x);
void kel_zek_obex_dumpout(void *x, t_symbol *s, t_atom_long argc, t_atom *argv);
t_atom_long kel_zek_attr_args_offset(short ac, t_atom *av);
void kel_zek_attr_args(void *x, short ac, t_atom *av);
void kel_ob3d_setup(void);
t_max_err kel_zek_ob3d_attach(void *x, void *zekob, void *outlet);
t_max_err kel_zek_ob3d_detach(void *x, void *zekob);
void kel_zek_ob3d_assist(void *x, void *b, t_atom_long io, t_atom_long index, char *text);

/* The library's start-up: classes, the "zekra" object, the named-matrix link of sketches. */
void zeklib_init(void);

KEL_END_C
#endif

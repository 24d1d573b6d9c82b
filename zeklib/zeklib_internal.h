// The matrix library's own declarations, shared by its files.
#pragma once
#include <cstddef>
#include <cstdint>

#include "kel/kel.h"
#include "zeklib.h"

// The name space of the library's classes and registered objects.
t_symbol *zek_namespace(void);

struct t_zek_matrix {
  t_object ob;
  t_zek_matrix_info info;
  uint8_t *data;
  int32_t locked;
  t_symbol *name;  // the name it was registered under, kept for the notices of its freeing
};

// The kind word of an object's class record (the header entry before its message table).
uint32_t zek_object_kind(void *x);

void zek_matrix_class_init(void);
bool zek_matrix_is(void *x);
// Takes a new layout (nothing changes when it is refused); the cells are cleared.
t_max_err zek_matrix_reshape(t_zek_matrix *m, const t_zek_matrix_info *info);
void zek_matrix_convert(const t_zek_matrix *src, t_zek_matrix *dst);

void zek_notify_init(void);
// Tells the clients attached under a name (for an object no longer registered under it).
void zek_notify_name(t_symbol *name, t_symbol *msg, void *sender, void *data);

void zek_linklist_class_init(void);
// Enters a method of call type 65, 67 or 68 through the queue; false for any other type.
bool zek_deferred_addmethod(t_class *c, method m, const char *name, int type);
void zek_ra_init(void);
void zek_sketch_link_init(void);

// The renderer attached under a destination's name, or null.
void *zek_renderer_of(t_symbol *name);
// The outlet a GL object's chunks are sent out of instead of being drawn.
void zek_ob3d_outlet_set(void *x, void *outlet);
void zek_matrix_box_init(void);
void zek_window_classes_init(void);
// A context's framebuffer takes a new size (its GL objects and textures stay); the old frame is
// dropped. False when the size is refused or the GL fails.
bool zek_gl_context_resize(t_zek_glctx *ctx, int32_t width, int32_t height);
// The window of a window destination, or null for anything else.
struct wind;
struct wind *zek_window_wind(void *x);

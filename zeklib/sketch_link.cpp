// Named matrices for the sketch classes: the hooks through which "fromnamedmatrix" and
// "tonamedmatrix" find a matrix's cells, hold it locked while they use them, and resize it.
#include "media/media_internal_gl.h"
#include "zeklib_internal.h"

namespace {

t_symbol *resized;  // the matrix last resized for a write, told "modified" when let go

// The hook's handle: the matrix, and whether this use locked it.
struct Held {
  t_zek_matrix *matrix;
  bool locked_here;
};

bool link_find(t_symbol *name, t_sketch_matrix *out) {
  void *x = zek_object_findregistered(name);
  if (!zek_matrix_is(x)) return false;
  auto *m = (t_zek_matrix *)x;
  auto *held = (Held *)zek_getbytes(sizeof(Held));
  if (!held) return false;
  held->matrix = m;
  held->locked_here = !m->locked;
  m->locked = 1;
  const t_zek_matrix_info &i = m->info;
  out->planes = i.planecount;
  out->is_char = i.type == _sym_char;
  out->dims[0] = i.dim[0];
  out->dims[1] = i.dimcount > 1 ? i.dim[1] : 1;
  // Rows wider than an int32_t stride are not offered.
  const int64_t row = i.dimcount > 1 ? i.dimstride[1] : (int64_t)i.size;
  out->stride = row <= INT32_MAX ? (int32_t)row : 0;
  out->data = out->stride ? m->data : nullptr;
  out->handle = held;
  return true;
}

void link_resize(t_symbol *name, int32_t width, int32_t height) {
  void *x = zek_object_findregistered(name);
  if (!zek_matrix_is(x)) return;
  t_zek_matrix_info info = ((t_zek_matrix *)x)->info;
  info.type = _sym_char;
  info.planecount = 4;
  info.dimcount = 2;
  info.dim[0] = width;
  info.dim[1] = height;
  zek_matrix_reshape((t_zek_matrix *)x, &info);
  resized = name;
}

void link_done(t_sketch_matrix *m) {
  auto *held = (Held *)m->handle;
  if (!held) return;
  t_zek_matrix *x = held->matrix;
  if (held->locked_here) x->locked = 0;
  zek_freebytes(held, sizeof(Held));
  m->handle = nullptr;
  if (resized && x->name == resized) {
    resized = nullptr;
    zek_object_notify(x, _sym_modified, nullptr);
  }
}

const t_sketch_matrix_hooks hooks = {link_find, link_resize, link_done};

}  // namespace

void zek_sketch_link_init(void) { sketch_matrix_hooks_set(&hooks); }

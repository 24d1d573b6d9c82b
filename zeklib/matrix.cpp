// The matrix class "zek_matrix": cells of one type in up to 32 dimensions, its messages, and
// the notices a named matrix gives the clients attached under its name.
#include <cstring>

#include "zeklib_internal.h"

namespace {

// Keeps a block of typed cells and tells the clients attached under its name when those cells
// change, move or go away. Creation and reshaping both have zek_matrix_info_layout check a copy of
// the layout and fill in its strides and size before memory is allocated. The setinfo and dim
// messages meet in zek_matrix_reshape, which swaps cells and layout together. Notices go through
// tell, which is silent until registration has given the matrix a name. Messages that report a
// status return it cast to a pointer, null meaning success.
t_class *matrix_class;
t_symbol *sym_block, *sym_unblock, *sym_rebuild, *sym_dest_closing;

void tell(t_zek_matrix *m, t_symbol *msg) {
  if (m->name) zek_notify_name(m->name, msg, m, nullptr);
}

// A null layout gives the default, one char cell of 4 planes. The caller's record is copied, so
// the strides and size worked out here don't reach it.
void *matrix_new(const t_zek_matrix_info *given) {
  t_zek_matrix_info info;
  if (given) {
    info = *given;
  } else {
    zek_matrix_info_default(&info);
  }
  // Refused layouts make no object: the size is known good before anything is allocated.
  if (zek_matrix_info_layout(&info) != KEL_ERR_NONE) return nullptr;
  auto *m = (t_zek_matrix *)object_alloc(matrix_class);
  if (!m) return nullptr;
  m->data = (uint8_t *)zek_getbytes(info.size);
  if (!m->data) {
    error("zek_matrix: out of memory for %zu bytes", info.size);
    freeobject(m);
    return nullptr;
  }
  m->info = info;
  return m;
}

void matrix_free(t_zek_matrix *m) {
  // Clients let go of the cells before they go; they stay attached to the name.
  tell(m, sym_dest_closing);
  tell(m, _sym_free);
  // The size must still be the one the cells were allocated with, which is why info and data are
  // replaced together elsewhere.
  zek_freebytes(m->data, m->info.size);
  m->data = nullptr;
}

// Strides and size aren't compared, as they follow from the type, plane count and dimensions.
bool same_layout(const t_zek_matrix_info &a, const t_zek_matrix_info &b) {
  if (a.type != b.type || a.planecount != b.planecount || a.dimcount != b.dimcount) return false;
  for (int32_t i = 0; i < a.dimcount; i++)
    if (a.dim[i] != b.dim[i]) return false;
  return true;
}

void *matrix_getinfo(t_zek_matrix *m, t_zek_matrix_info *out) {
  if (!out) return (void *)(intptr_t)ZEK_ERR_GENERIC;
  *out = m->info;
  return nullptr;
}

void *matrix_setinfo(t_zek_matrix *m, const t_zek_matrix_info *info) {
  if (!info) return (void *)(intptr_t)ZEK_ERR_GENERIC;
  return (void *)(intptr_t)zek_matrix_reshape(m, info);
}

void *matrix_getdata(t_zek_matrix *m, uint8_t **out) {
  if (!out) return (void *)(intptr_t)ZEK_ERR_GENERIC;
  *out = m->data;
  return nullptr;
}

// Returns the state before the call, so a caller can put it back afterwards. A negative flag only
// asks; any positive one is stored as 1.
void *matrix_lock(t_zek_matrix *m, intptr_t flag) {
  intptr_t previous = m->locked;
  if (flag >= 0) m->locked = flag ? 1 : 0;
  return (void *)previous;
}

void *matrix_clear(t_zek_matrix *m) {
  std::memset(m->data, 0, m->info.size);
  tell(m, _sym_modified);
  return nullptr;
}

void *matrix_frommatrix(t_zek_matrix *m, void *src) { return (void *)(intptr_t)zek_matrix_frommatrix(m, src); }

// Type and plane count stay as they are: "dim 320 240" on a 4-plane char matrix gives 320 by 240
// cells of 4 char planes. A size below 1 is refused by the layout check.
void matrix_dim(t_zek_matrix *m, t_symbol *, long ac, t_atom *av) {
  if (ac < 1 || ac > ZEK_MATRIX_MAXDIMS) {
    error("zek_matrix: dim takes 1 to %d sizes", ZEK_MATRIX_MAXDIMS);
    return;
  }
  t_zek_matrix_info info = m->info;
  info.dimcount = (int32_t)ac;
  for (long i = 0; i < ac; i++) info.dim[i] = atom_getlong(av + i);
  zek_matrix_reshape(m, &info);
}

// Copies cells of dimensions 0 and 1 into 32-bit pixels, from the destination's top left corner.
// Higher dimensions stay at index 0.
void *matrix_togworld(t_zek_matrix *m, t_zek_gworld *g, const t_zek_togworld_record *r) {
  if (!g || !r || !g->base || m->info.type != _sym_char || m->info.dimcount < 2 || g->format != 32)
    return (void *)(intptr_t)ZEK_ERR_GENERIC;
  int32_t top = 0, left = 0, bottom = m->info.dim[1], right = m->info.dim[0];
  if (r->flags & 8) top = r->rect[0], left = r->rect[1], bottom = r->rect[2], right = r->rect[3];
  if (top < 0) top = 0;
  if (left < 0) left = 0;
  // Clipping to the matrix: at 320 by 240, a rect of top 10, left 20, bottom 110, right 400 leaves
  // 100 rows and 300 columns. An inverted rect gives a negative count, so nothing is copied.
  if (bottom > m->info.dim[1]) bottom = m->info.dim[1];
  if (right > m->info.dim[0]) right = m->info.dim[0];
  const int32_t rows = bottom - top < g->height ? bottom - top : g->height;
  const int32_t cols = right - left < g->width ? right - left : g->width;
  for (int32_t i = 0; i < rows; i++) {
    const uint8_t *c = m->data + (top + i) * m->info.dimstride[1] + left * m->info.dimstride[0];
    uint8_t *p = g->base + (size_t)i * (size_t)g->rowbytes;
    for (int32_t j = 0; j < cols; j++, c += m->info.dimstride[0], p += 4)
      for (int k = 0; k < 4; k++) {
        // Each destination byte picks its own source plane; an index outside the matrix's planes,
        // such as -1, writes 255.
        int32_t plane = r->plane[k];
        p[k] = plane >= 0 && plane < m->info.planecount ? c[plane] : 255;
      }
  }
  return nullptr;
}

}  // namespace

bool zek_matrix_is(void *x) { return x && matrix_class && object_isvalid(x) && object_class(x) == matrix_class; }

t_max_err zek_matrix_reshape(t_zek_matrix *m, const t_zek_matrix_info *given) {
  t_zek_matrix_info info = *given;
  if (zek_matrix_info_layout(&info) != KEL_ERR_NONE) return ZEK_ERR_GENERIC;
  // Asking for the layout it already has succeeds even when locked, and sends no notices.
  if (same_layout(info, m->info)) return KEL_ERR_NONE;
  // A locked matrix's cells are in someone's hands: they are not moved under them.
  if (m->locked) {
    error("zek_matrix: cannot change the layout of a locked matrix");
    return ZEK_ERR_GENERIC;
  }
  // The new cells are allocated before the old ones are freed, so a failure leaves the matrix
  // unchanged. Old contents aren't carried over.
  auto *data = (uint8_t *)zek_getbytes(info.size);
  if (!data) {
    error("zek_matrix: out of memory for %zu bytes", info.size);
    return ZEK_ERR_GENERIC;
  }
  // Clients hear "block" before the old pointer dies and "unblock" once data and info agree again;
  // "rebuild" then tells them the layout is new.
  tell(m, sym_block);
  zek_freebytes(m->data, m->info.size);
  m->data = data;
  m->info = info;
  tell(m, sym_unblock);
  tell(m, sym_rebuild);
  return KEL_ERR_NONE;
}

void zek_matrix_class_init(void) {
  if (matrix_class) return;
  sym_block = gensym("block");
  sym_unblock = gensym("unblock");
  sym_rebuild = gensym("rebuild");
  sym_dest_closing = gensym("dest_closing");
  auto *c = (t_class *)zek_class_new("zek_matrix", (method)matrix_new, (method)matrix_free, sizeof(t_zek_matrix),
                                     ZEK_METHOD_PRIVATE, 0);
  if (!c) return;
  zek_class_addmethod(c, (method)matrix_getinfo, "getinfo", A_CANT, 0);
  zek_class_addmethod(c, (method)matrix_setinfo, "setinfo", A_CANT, 0);
  zek_class_addmethod(c, (method)matrix_getdata, "getdata", A_CANT, 0);
  zek_class_addmethod(c, (method)matrix_lock, "lock", A_CANT, 0);
  zek_class_addmethod(c, (method)matrix_clear, "clear", A_CANT, 0);
  zek_class_addmethod(c, (method)matrix_frommatrix, "frommatrix", A_CANT, 0);
  zek_class_addmethod(c, (method)matrix_togworld, "togworld", A_CANT, 0);
  zek_class_addmethod(c, (method)zek_method_true, "class_zek_matrix", A_CANT, 0);
  zek_class_addmethod(c, (method)matrix_dim, "dim", A_GIMME, 0);
  zek_class_register(c);
  // Set last, so if the class can't be made, zek_matrix_is stays false and a later call tries
  // again.
  matrix_class = c;
}

extern "C" {

void *zek_matrix_new(const t_zek_matrix_info *info) { return zek_object_new(gensym("zek_matrix"), (void *)info); }

// The destination keeps its own layout, and its lock isn't consulted, since no cells move. Copying
// a matrix onto itself succeeds without a "modified" notice.
t_max_err zek_matrix_frommatrix(void *dst, void *src) {
  if (!zek_matrix_is(dst) || !zek_matrix_is(src)) return ZEK_ERR_GENERIC;
  if (dst == src) return KEL_ERR_NONE;
  zek_matrix_convert((t_zek_matrix *)src, (t_zek_matrix *)dst);
  tell((t_zek_matrix *)dst, _sym_modified);
  return KEL_ERR_NONE;
}

}  // extern "C"

// The image loader's options record and its accessors.
#include <cstdlib>
#include <cstring>
#include <new>

#include "kel/kel_qtimage.h"
#include "media/media_internal.h"

extern "C" {

// Manages the heap record of options that the image loader reads: a matrix, a rectangle, a scale
// mode, a time and flags. The matrix and rectangle are separate allocations owned by the record,
// so a record comes from qti_extra_new and ends in qti_extra_free. The accessors copy values in
// and out, returning 0, or -1 for a null argument.
qti_extra *qti_extra_new(void) {
  auto *e = new (std::nothrow) qti_extra;
  if (!e) return nullptr;
  e->matrix = static_cast<MatrixRecord *>(std::calloc(1, sizeof(MatrixRecord)));
  e->rect = static_cast<Rect *>(std::calloc(1, sizeof(Rect)));
  if (!e->matrix || !e->rect) {
    qti_extra_free(e);
    return nullptr;
  }
  // A real identity even when QuickTime's own cannot be had.
  e->matrix->matrix[0][0] = e->matrix->matrix[1][1] = 0x10000;
  // The last column is 2.30 fixed point, so 1.0 is 0x40000000 here but 0x10000 in the 16.16
  // entries above.
  e->matrix->matrix[2][2] = 0x40000000;
  XQT_SetIdentityMatrix(e->matrix);
  return e;
}

// Also takes the half-built record of a failed qti_extra_new, since free accepts a null member.
void qti_extra_free(qti_extra *e) {
  if (!e) return;
  std::free(e->matrix);
  std::free(e->rect);
  delete e;
}

t_atom_long qti_extra_matrix_get(qti_extra *e, MatrixRecord *m) {
  if (!e || !e->matrix || !m) return -1;
  *m = *e->matrix;
  return 0;
}

t_atom_long qti_extra_matrix_set(qti_extra *e, const MatrixRecord *m) {
  if (!e || !e->matrix || !m) return -1;
  *e->matrix = *m;
  return 0;
}

t_atom_long qti_extra_rect_get(qti_extra *e, Rect *r) {
  if (!e || !e->rect || !r) return -1;
  *r = *e->rect;
  return 0;
}

t_atom_long qti_extra_rect_set(qti_extra *e, const Rect *r) {
  if (!e || !e->rect || !r) return -1;
  *e->rect = *r;
  return 0;
}

t_atom_long qti_extra_scalemode_get(qti_extra *e, t_atom_long *mode) {
  if (!e || !mode) return -1;
  *mode = e->scalemode;
  return 0;
}

t_atom_long qti_extra_scalemode_set(qti_extra *e, t_atom_long mode) {
  if (!e) return -1;
  e->scalemode = mode;
  return 0;
}

t_atom_long qti_extra_time_get(qti_extra *e, double *msec) {
  if (!e || !msec) return -1;
  *msec = e->time;
  return 0;
}

// Milliseconds: draw_movie turns 1500 at a time scale of 600 into 900 movie units.
t_atom_long qti_extra_time_set(qti_extra *e, double msec) {
  if (!e) return -1;
  e->time = msec;
  return 0;
}

t_atom_long qti_extra_flags_get(qti_extra *e, t_atom_long *flags) {
  if (!e || !flags) return -1;
  *flags = e->flags;
  return 0;
}

t_atom_long qti_extra_flags_set(qti_extra *e, t_atom_long flags) {
  if (!e) return -1;
  e->flags = flags;
  return 0;
}

}  // extern "C"

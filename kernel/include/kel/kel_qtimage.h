/* Image loading: an image file, a movie's frame or a picture file into a 32-bit graphics
   world, with its options record; temporary copies of collective entries. */
#ifndef KEL_QTIMAGE_H
#define KEL_QTIMAGE_H
#include "kel_types.h"
#include "kel_path.h"
#include "kel_xqt.h"
KEL_BEGIN_C

/* Scale modes. */
enum {
  QTI_SCALE_NONE = 0,    /* the frame at its own size */
  QTI_SCALE_MATRIX = 1,  /* through the record's matrix */
  QTI_SCALE_RECT = 2,    /* into the record's rectangle */
  QTI_SCALE_WORLD = 3    /* a movie frame fitted to the caller's world */
};
/* Flags: hand back a QuickTime world (dispose of it with XQT_DisposeGWorld). */
enum { QTI_FLAG_QTWORLD = 1 };

typedef struct qti_extra qti_extra;

/* A new options record: scale mode 0, the identity matrix, an empty rectangle, time 0 (in
   milliseconds), no flags; null when out of memory. */
qti_extra *qti_extra_new(void);
void qti_extra_free(qti_extra *extra);
/* Each 0, or -1 for a null record or pointer. */
t_atom_long qti_extra_matrix_get(qti_extra *extra, MatrixRecord *matrix);
t_atom_long qti_extra_matrix_set(qti_extra *extra, const MatrixRecord *matrix);
t_atom_long qti_extra_rect_get(qti_extra *extra, Rect *rect);
t_atom_long qti_extra_rect_set(qti_extra *extra, const Rect *rect);
t_atom_long qti_extra_scalemode_get(qti_extra *extra, t_atom_long *mode);
t_atom_long qti_extra_scalemode_set(qti_extra *extra, t_atom_long mode);
t_atom_long qti_extra_time_get(qti_extra *extra, double *msec);
t_atom_long qti_extra_time_set(qti_extra *extra, double msec);
t_atom_long qti_extra_flags_get(qti_extra *extra, t_atom_long *flags);
t_atom_long qti_extra_flags_set(qti_extra *extra, t_atom_long flags);

/* Draws the image file name in path (a folder, or an open collective) into *world: a null
   *world gets a new world of the image's size; another is drawn into and keeps its size.
   With QTI_FLAG_QTWORLD, *world afterwards always holds a QuickTime world (a world that was
   in it is disposed of), or null on failure. 0, or an error: the file layer's, QuickTime's
   (-2048: no image in the file), -108 out of memory, -1 otherwise. Main thread. */
short qtimage_open(const char *name, short path, GWorldPtr *world, qti_extra *extra);

/* Writes a handle's bytes to a new temporary file private to this process, named "mtf_",
   six unpredictable characters, "-tmp" and the source name's extension when that is one to
   eight letters or digits ('PICT' files get the 512-byte picture-file header first), and
   gives its spec. The caller deletes it (FSpDelete). 0, or a file-manager error. */
short handle2tempfile(FSSpec *spec, t_fourcc type, Handle h, const char *srcname);

KEL_END_C
#endif

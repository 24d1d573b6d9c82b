/* The bitmap rescaler: a separable two-pass resampler for 32-bit pixel areas, its filters,
   and a description of a graphics world's pixels. */
#ifndef KEL_BITWRAP_H
#define KEL_BITWRAP_H
#include "kel_types.h"
#include "toolbox/quickdraw.h"
KEL_BEGIN_C

/* A pixel area: 4 bytes a pixel, each byte one component, treated alike (their order is
   kept and does not matter here). */
typedef struct bitwrap_bitmap {
  unsigned char *base;   /* the first pixel of the top row */
  int32_t width;         /* pixels per row */
  int32_t height;        /* rows */
  int32_t rowbytes;      /* from one row to the next going down; negative for bottom-up */
  int32_t bytesperpixel; /* must be 4 */
  int32_t bitspercomponent; /* must be equal in source and destination */
  int32_t reserved[2];
} bitwrap_bitmap;

/* A filter: the weight at a distance; even in its argument. */
typedef double (*bitwrap_filter_fn)(double t);

double bitwrap_box_filter(double t);       /* support 0.5 */
double bitwrap_triangle_filter(double t);  /* support 1 */
double bitwrap_filter_filter(double t);    /* cubic 2|t|^3 - 3t^2 + 1, support 1 */
double bitwrap_bell_filter(double t);      /* support 1.5 */
double bitwrap_bspline_filter(double t);   /* support 2 */
double bitwrap_mitchell_filter(double t);  /* B = C = 1/3, support 2 */
double bitwrap_lanczos3_filter(double t);  /* support 3 */
bitwrap_filter_fn bitwrap_filter_default(void); /* bitwrap_mitchell_filter */

/* Builds the built-in filters' tables; start-up calls it once, and the first rescale does if
   start-up has not. */
void bitwrap_init(void);

/* Rescales src into dst (every pixel of dst, nothing outside it). A built-in filter uses its
   own support; support counts only for a filter of the caller's (0 to 65536). 0, or -1 when
   the areas are not both 4 bytes a pixel with equal bits per component, an area is empty,
   the filter is null or the memory cannot be had (dst is then untouched). Safe on any
   thread: it reads only its arguments and the built-in tables. */
t_atom_long bitwrap_interp(const bitwrap_bitmap *src, bitwrap_bitmap *dst, bitwrap_filter_fn filter, double support);

/* Describes the part of a graphics world inside rect. 0, or 1 when an argument is null or
   the world has no pixels. The pixels are left locked; the caller unlocks them. */
t_atom_long bitwrap_wrap_gworld(bitwrap_bitmap *out, GWorldPtr world, const Rect *rect);

KEL_END_C
#endif

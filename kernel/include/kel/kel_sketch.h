/* Offscreen drawing for externals: the bitmaps and OpenGL contexts under the sketch classes,
   and the pixel helpers shared by sketches and images. A bitmap's rows are stored bottom-up,
   32 bits per pixel, bytes blue, green, red, alpha; the helpers address it top-down. */
#ifndef KEL_SKETCH_H
#define KEL_SKETCH_H
#include "kel_types.h"
KEL_BEGIN_C

typedef struct sketch_dib t_sketch_dib;
typedef struct sketch_context t_sketch_context;

/* Registers the classes sketch, sketch_stroke_line and sketch_stroke_basic2d. */
void sketch_init(void);

/* Contexts. Flag 2 asks for a 16-bit depth buffer. */
t_sketch_context *sketch_create_context(t_atom_long flags, t_sketch_dib *bitmap);
t_atom_long sketch_context_free(t_sketch_context *ctx);

/* Bitmaps. */
t_sketch_dib *sketch_dib_new(t_atom_long width, t_atom_long height);
void sketch_dib_free(t_sketch_dib *dib);
t_atom_long sketch_dib_width(t_sketch_dib *dib);
t_atom_long sketch_dib_height(t_sketch_dib *dib);
t_atom_long sketch_dib_rowstep(t_sketch_dib *dib);
unsigned char *sketch_dib_toprow(t_sketch_dib *dib);
t_atom_long sketch_channel_index(t_symbol *s);

/* Pixels and fills; colours are four floats red, green, blue, alpha in 0..1. */
t_atom_long sketch_dib_getpixel(t_sketch_dib *dib, t_atom_long x, t_atom_long y, float *color);
t_atom_long sketch_dib_setpixel(t_sketch_dib *dib, t_atom_long x, t_atom_long y, const float *color);
t_atom_long sketch_dib_fill(t_sketch_dib *dib, unsigned char red, unsigned char green, unsigned char blue,
                            unsigned char alpha);
t_atom_long sketch_dib_clear(const float *color, t_sketch_dib *dib);
t_atom_long sketch_dib_fillchannel(t_sketch_dib *dib, t_atom_long channel, unsigned char value);
t_atom_long sketch_dib_clearchannel(t_sketch_dib *dib, t_atom_long channel, float value);
t_atom_long sketch_dib_adjustchannel(t_sketch_dib *dib, t_atom_long channel, float scale, float offset);
t_atom_long sketch_dib_flip(t_sketch_dib *dib, t_atom_long horizontal, t_atom_long vertical);

/* Transfers. Flags: 1 the source is double size, 2 the destination is double size, 4 blend,
   8 the alpha argument replaces the source's alpha; 0x10 (channels) inverts the source. */
t_atom_long sketch_dib_copy(t_sketch_dib *src, t_sketch_dib *dst, t_atom_long flags, t_atom_long dx, t_atom_long dy,
                            t_atom_long dw, t_atom_long dh, t_atom_long sx, t_atom_long sy, t_atom_long w,
                            t_atom_long h, float alpha);
t_atom_long sketch_dib_copychannel(t_sketch_dib *src, t_sketch_dib *dst, t_atom_long flags, t_atom_long dstchannel,
                                   t_atom_long srcchannel, float alpha);
t_atom_long sketch_dib_transpose(t_sketch_dib *src, t_sketch_dib *dst);

/* Describes the bitmap for the rescaler (kel_bitwrap.h): its top row, size and row step. */
struct bitwrap_bitmap;
t_atom_long sketch_dib_wrap(struct bitwrap_bitmap *out, t_sketch_dib *dib);

KEL_END_C
#endif

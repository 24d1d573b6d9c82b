/* Number fields: a small integer display that an object draws inside its own view and the user
   changes by dragging up and down. Main thread only. */
#ifndef KEL_NUM_H
#define KEL_NUM_H
#include "kel_types.h"
#include "toolbox/quickdraw.h"
KEL_BEGIN_C

struct num;
/* Writes the text to show for the value into text, which holds size bytes (256). */
typedef void (*t_numformatfn)(struct num *x, int32_t value, char *text, int32_t size);
/* The new value of a drag step of delta from value. */
typedef int32_t (*t_numincrfn)(struct num *x, int32_t value, int32_t delta);
/* Told the value at the drag's steps and at its release. */
typedef void (*t_numchangefn)(void *arg, struct num *x, int32_t value);

/* Flags. */
#define NUM_RIGHT 0x02   /* text right-aligned */
#define NUM_LEFT 0x04    /* text left-aligned (neither: centred) */
#define NUM_FRAME 0x08   /* a frame around the rectangle */
#define NUM_ATEND 0x20   /* the change function is told only at the release */
#define NUM_BOLD 0x40    /* bold text */
#define NUM_FREE 0x80    /* the field frees itself when a drag ends: its owner must forget it */

typedef struct num {
  t_object n_ob;
  int32_t n_max, n_min, n_value;
  t_numformatfn n_format; /* null: the value in decimal */
  t_numchangefn n_change;
  t_numincrfn n_incr;     /* null: the sum, kept within the minimum and maximum */
  int16_t n_top, n_left, n_bottom, n_right; /* in the owner's port */
  Point n_last;           /* the pointer's last position in a drag */
  int16_t n_hilite;
  int16_t n_font, n_size;
  int32_t n_flags;
  void *n_arg;            /* the change function's first argument */
  GrafPtr n_port;         /* the port current when the field was made */
} t_num;

/* A field with the values as given (the value is not limited); freed with freeobject. */
t_num *num_new(int16_t top, int16_t left, int16_t bottom, int16_t right, t_numformatfn format, t_numincrfn incr,
               int32_t flags, int32_t min, int32_t max, int32_t value, int16_t font, int16_t size);
/* Draws the field in the current port. */
void num_draw(t_num *x);
/* Stores the state; a change to 0 or 1 inverts the rectangle. */
void num_hilite(t_num *x, int16_t state);
/* Non-zero when the point lies in the field. */
int16_t num_test(t_num *x, Point pt);
/* Drags the field from the point (in the current port) through the drag service. */
void num_track(t_num *x, Point pt, t_numchangefn fn, void *arg);
/* The value kept within the minimum and maximum; drawn again when redraw is set and it changed. */
void num_setvalue(t_num *x, int32_t value, int16_t redraw);

KEL_END_C
#endif

/* Offscreen buffers for windows and the sprites drawn into them, and graphic windows: named
   windows with a buffer, found by name. */
#ifndef KEL_OFFSCREEN_H
#define KEL_OFFSCREEN_H
#include "kel_types.h"
#include "kel_wind.h"
#include "toolbox/quickdraw.h"
KEL_BEGIN_C

struct sprite;

/* A graphics world the size of a window's port, shared by reference count: the window's owner
   holds one reference and each sprite drawn into it one more. */
typedef struct offscreen {
  Rect offrect;                 /* the window's port rectangle when the buffer was made */
  void *offwindow;              /* the window (a Toolbox window) the buffer copies to, or null */
  struct sprite *offsprites;    /* its sprites, lowest priority first */
  GWorldPtr offworld;           /* the graphics world, or null */
  CGrafPtr offsavedport;        /* the port and device saved while drawing into the world */
  GDHandle offsaveddevice;
  int32_t offrefs;
} t_offscreen;

/* A new buffer for the window, erased, with one reference; null (and an error posted) when it
   cannot be made. */
t_offscreen *off_new(void *window);
/* Drops one reference; the last disposes the world and the buffer. */
void off_free(t_offscreen *x);
/* Resizes the world to the window's current port rectangle. */
void off_size(t_offscreen *x);
/* Copies the whole world to the window's port, or one rectangle of it to the same place. */
void off_copy(t_offscreen *x);
void off_copyrect(t_offscreen *x, const Rect *r);
/* Copies a rectangle of any pixel map into the world. */
void off_tooff(t_offscreen *x, const PixMap *src, const Rect *srcrect, const Rect *dstrect);
/* The union of two rectangles, clipped to the buffer's creation rectangle. */
void off_maxrect(t_offscreen *x, const Rect *r1, const Rect *r2, Rect *result);

typedef t_atom_long (*t_spritefn)(void *data, struct sprite *s);

/* A drawing item in a buffer: its owner's draw function paints it at its rectangle. */
typedef struct sprite {
  t_object s_ob;
  void *s_window;               /* the buffer's window when the sprite was made */
  Rect s_rect;                  /* in buffer coordinates */
  int16_t s_priority;           /* higher priorities are drawn on top */
  char s_redraw;                /* set by sprite_redraw and sprite_rect, cleared when drawn */
  void *s_data;                 /* given to the draw function */
  int16_t s_state;              /* for the draw function's use */
  t_spritefn s_fn;
  t_offscreen *s_off;
  struct sprite *s_prev, *s_next;
} t_sprite;

/* A sprite in the buffer, nothing drawn yet; it holds one reference on the buffer and is
   freed with freeobject. Null for a null buffer. */
t_sprite *sprite_new(t_spritefn fn, t_offscreen *off, int16_t priority, const Rect *r, void *data);
t_atom_long sprite_draw(t_sprite *s);
void sprite_erase(t_sprite *s);
void sprite_moveto(t_sprite *s, int16_t h, int16_t v);
void sprite_move(t_sprite *s, int16_t dh, int16_t dv);
/* state -1 keeps the sprite's state. */
void sprite_redraw(t_sprite *s, int16_t dh, int16_t dv, int16_t state, int16_t redraw);
void sprite_rect(t_sprite *s, const Rect *r, int16_t state, int16_t redraw);
void sprite_newpriority(t_sprite *s, int16_t priority);
/* Redraws every sprite of the buffer and copies the buffer to its window. */
void sprite_drawall(t_offscreen *off);

/* A graphic window record (class "graphic"). */
typedef struct gwind {
  t_object gwob;
  t_wind *gwwind;
  int16_t gwflag;               /* non-zero: a window without title bar */
  void *gwpalette;
  char gwhaspalette;
  char gwactive;
  t_symbol *gwname;             /* bound to the record */
  void *gwowner;
  t_offscreen *gwoffscreen;
  struct gwind *gwnext;
} t_gwind;

/* A shown graphic window named name; note bottom comes before right. Null on bad arguments. */
t_gwind *gwind_new(void *owner, t_symbol *name, int16_t flag, int16_t left, int16_t top, int16_t bottom, int16_t right);
/* The graphic window bound to the name, else 0. */
t_gwind *gwind_get(t_symbol *name);
/* Makes its window's port current; the previous port, or null while the window is hidden. */
void *gwind_setport(t_gwind *x);
/* Gives a shown window its offscreen buffer. */
void gwind_offscreen(t_gwind *x);

KEL_END_C
#endif

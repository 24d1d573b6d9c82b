/* The window object behind every patcher, editor, table and console window. */
#ifndef KEL_WIND_H
#define KEL_WIND_H
#include "kel_types.h"
KEL_BEGIN_C

#define WIND_TITLEMAX 79

typedef struct wind {
  t_tinyobject w_ob;
  void *w_owner;               /* the object the window forwards its events to */
  int16_t w_left, w_right, w_top, w_bottom;
  char w_vis;                  /* shown */
  void *w_syswind;             /* the system window while shown */
  char w_title[WIND_TITLEMAX + 1];
  int16_t w_path;              /* folder of the window's document */
  int16_t w_saveformat;
  char w_hasfile;
  char w_dirty;                /* the document changed since it was saved */
  char w_noask;                /* closing asks nothing */
  int16_t w_refcount;          /* users of a shared window */
  char w_fixedtitle;
  int16_t w_font, w_fontsize;
  int32_t w_flags;             /* the flags it was made with */
  struct wind *w_nextwind;     /* the next shown window, front to back */
} t_wind;

#define WIND_PATCHERFLAGS 0x89E

t_wind *wind_new(void *owner, int16_t left, int16_t top, int16_t right, int16_t bottom, t_atom_long flags);
void wind_vis(t_wind *w);
void wind_invis(t_wind *w);
void wind_settitle(t_wind *w, const char *title, int16_t flag);
void wind_filename(t_wind *w, const char *name, int16_t path, int16_t saveformat);
/* The shown windows, front to back. */
t_wind *wind_front(void);
t_wind *wind_next(t_wind *w);

KEL_END_C
#endif

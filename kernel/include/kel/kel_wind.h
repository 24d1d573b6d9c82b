/* The window object behind every patcher, editor, table and console window. */
#ifndef KEL_WIND_H
#define KEL_WIND_H
#include "kel_types.h"
#include "toolbox/quickdraw.h"
KEL_BEGIN_C

#define WIND_TITLEMAX 79

/* Creation flags of wind_new. */
#define WIND_SHOW 0x1
#define WIND_GROWBOX 0x2
#define WIND_HSCROLL 0x4
#define WIND_VSCROLL 0x8
#define WIND_CLOSEBOX 0x10
#define WIND_FIXEDTITLE 0x20
#define WIND_CORNERGROW 0x40
#define WIND_ALWAYS 0x80
#define WIND_KIND512 0x100
#define WIND_NOTITLE 0x200
#define WIND_DIVIDER 0x400
#define WIND_ZOOMBOX 0x800
#define WIND_CLICKSELECTS 0x1000
#define WIND_FLOATING 0x4000
#define WIND_STAYSBEHIND 0x20000
#define WIND_TOPLEVEL 0x40000
#define WIND_NOCLIP 0x80000

/* Window kinds. */
#define WIND_KINDDOCUMENT 0
#define WIND_KINDPLAIN 2
#define WIND_KINDFLOATING 1057

typedef struct wind {
  t_tinyobject w_ob;
  void *w_owner;               /* the object the window forwards its events to */
  int16_t w_left, w_right, w_top, w_bottom; /* content rectangle, kept while hidden */
  int16_t w_hscroll, w_vscroll;
  int16_t w_scrollstep;
  int16_t w_hideonclose;       /* closing only hides: the owner gets "invis" */
  char w_vis;                  /* shown */
  void *w_syswind;             /* the system window while shown */
  char w_title[WIND_TITLEMAX + 1];
  int16_t w_path;              /* folder of the window's document */
  int16_t w_saveformat;        /* format offered by Save As; -1 none */
  char w_hasfile;
  char w_dirty;                /* the document changed since it was saved */
  char w_noask;                /* closing asks nothing */
  int16_t w_refcount;          /* users of a shared window */
  char w_fixedtitle;
  int16_t w_font, w_fontsize;
  int32_t w_flags;             /* the flags it was made with, WIND_ALWAYS added */
  char w_growbox, w_closebox, w_zoombox, w_hashscroll, w_hasvscroll, w_hasdivider;
  char w_cornergrow, w_clickselects, w_staysbehind, w_noclip, w_notitle;
  int16_t w_kind;              /* WIND_KIND... or 512 */
  int16_t w_hscrollmax, w_vscrollmax;  /* scroll ranges: positions 0 .. max - 1 */
  void *w_hscrollbar, *w_vscrollbar;   /* the scroll bars while shown */
  int16_t w_divider;           /* where the horizontal scroll bar begins */
  signed char w_staggerslot;   /* 0..11, or 127 when not staggered */
  char w_ownswindow;           /* 1: the window is made and disposed here */
  int16_t w_growlimits[4];     /* minimum width, height, maximum width, height; all 0: the default */
  int16_t w_zoomrect[4];       /* kept for the owner */
  void *w_attached;            /* idle and cursor callbacks */
} t_wind;

#define WIND_PATCHERFLAGS 0x89E

t_wind *wind_new(void *owner, int16_t left, int16_t top, int16_t right, int16_t bottom, t_atom_long flags);
/* A wind around a window made elsewhere (a Toolbox window): hidden and shown, never disposed. */
t_wind *wind_newfrom(void *owner, void *window, t_atom_long flags);
void wind_vis(t_wind *w);
void wind_backvis(t_wind *w);
void wind_invis(t_wind *w);
void wind_settitle(t_wind *w, const char *title, int16_t flag);
void wind_filename(t_wind *w, const char *name, int16_t path, int16_t saveformat);
void wind_setbin(t_wind *w, int16_t saveformat);
void wind_dirty(t_wind *w);
void wind_clean(t_wind *w);
/* Closes with the save question: 0 closed, -1 kept open. */
int16_t wind_close(t_wind *w);
/* The window's system window (null while hidden) and its number on the display (0 none). */
void *wind_syswind(t_wind *w);
intptr_t wind_gethwnd(t_wind *w);
/* The wind whose window has that number, else null. */
t_wind *wind_fromhwnd(intptr_t native);
/* Makes the window's port current; answers the previous port, or null when not shown. */
void *wind_setport(t_wind *w);
/* Handles one event (a Toolbox event record) for the window part; the owner's answer to a key. */
struct EventRecord;
t_atom_long wind_event(t_wind *w, const struct EventRecord *event, int16_t part, int16_t doubleclick);
void wind_setsval(t_wind *w, int16_t h, int16_t v);
void wind_setsmax(t_wind *w, int16_t h, int16_t v);
/* A click at a local point in one of the window's scroll bars scrolls it (page: 0 a view less
   15 and a step, -1 half of that, else pixels) and answers 1; elsewhere 0. */
int16_t wind_defaultscroll(t_wind *w, Point local, int16_t page);
int16_t wind_inhscroll(t_wind *w, Point local);
/* The shown windows, front to back. */
t_wind *wind_front(void);
t_wind *wind_next(t_wind *w);

/* The cursor by kind: 1 arrow, 2 watch, 3 I-beam, 4 resource 400, 5 cross, 6 resource 401,
   8 the box cursor; any other kind is only recorded. Nothing happens for the kind shown. */
void wind_setcursor(int16_t kind);
void cursor_setarrow(void);
void cursor_setwatch(void);
void cursor_setibeam(void);
void cursor_set400(void);
void cursor_setcross(void);
void cursor_set401(void);
void cursor_setblank(void);
/* The arrow, even when it is the kind recorded. */
void cursor_resetarrow(void);
/* Reads the start-up cursors (777, 1000, 1001, 1002) into the cache. */
void cursors_init(void);
/* The kind recorded last; how many cursor resources have been read into the cache; forgets
   both and the cache (start-up and tests). */
int16_t cursor_current(void);
int cursor_loadcount(void);
void cursor_reset(void);

/* Mouse drags: fn (object, local point, still down) for the pointer's positions until the
   button is released, the last call with 0. With the mode word 0x1000 wind_drag runs a modal
   loop (plug_setloopfun's function called each pass); otherwise it returns at once and the run
   loop steps the drag. Any other non-zero mode calls fn even when the pointer stands still. A
   slop of half-size s ignores moves within s of its centre until the pointer leaves it once.
   Escape, or the drag's window going away, ends a drag as a release does. */
typedef void (*t_dragfn)(void *object, Point pt, int16_t down);
void wind_drag(t_dragfn fn, void *object, Point pt);
void wind_drag_update(Point global, int16_t down);
void wind_drag_stop(void);
void wind_drag_setmode(int16_t mode);
int16_t wind_drag_getmode(void);
void wind_noworrymove(int16_t on);
void wind_drag_setslop(int16_t size, Point centre);
void plug_setloopfun(void (*fn)(void));

KEL_END_C
#endif

/* Patchers and boxes: the box part every box object begins with, and the patcher calls
   externals make. */
#ifndef KEL_PATCHER_H
#define KEL_PATCHER_H
#include "kel_types.h"
KEL_BEGIN_C

struct patcher;
struct atombuf;
struct binbuf;

/* A box's rectangle in its patcher window's coordinates. */
typedef struct boxrect {
  int16_t top, left, bottom, right;
} t_boxrect;

/* The box part: every object that stands in a patcher begins with it. */
typedef struct box {
  t_object b_ob;              /* header with the inlet and outlet lists */
  uint16_t b_flagsa;          /* BOXA_*; bits 12-15 the colour index */
  int16_t b_font;             /* font number, from the patcher's window */
  uint16_t b_flagsb;          /* BOXB_* */
  uint16_t b_flagsc;          /* BOXC_* */
  int16_t b_reorder;          /* scratch mark of layer changes */
  void *b_clip;               /* clip saved by box_nodraw for box_enddraw */
  t_boxrect b_rect;
  struct box *b_next;         /* next box of the patcher's list (older) */
  struct patcher *b_patcher;  /* the patcher the box belongs to */
  t_object *b_obj;            /* the object a text box holds; null for boxes that are their own */
  struct atombuf *b_text;     /* the text of text-holding boxes */
  void *b_classword;          /* inlet or outlet of an inlet or outlet box; text field of a text box */
} t_box;

/* Flags A. */
#define BOXA_INLETBOX 0x0001
#define BOXA_OUTLETBOX 0x0002
#define BOXA_TEXTCHANGED 0x0004
#define BOXA_OBJINLET 0x0008
#define BOXA_FRAMED 0x0010
#define BOXA_DRAWN 0x0020
#define BOXA_MARKED 0x0040
#define BOXA_ALTCURSOR 0x0080
#define BOXA_SELECTED 0x0800
#define BOXA_COLORSHIFT 12
/* Flags B. */
#define BOXB_CURSORVARIANT 0x0001
#define BOXB_NOCLICKLOCKED 0x0002
#define BOXB_HIDDENLOCKED 0x0004
#define BOXB_NOGROW 0x0008
#define BOXB_HILITED 0x0010
#define BOXB_TYPING 0x0020
#define BOXB_FOCUSCLICK 0x0040
#define BOXB_CREATION13 0x0080
#define BOXB_GROWS 0x0800
#define BOXB_EMBEDDED 0x1000
#define BOXB_SHOWSPATCHER 0x2000
#define BOXB_UPDATEFIRST 0x4000
#define BOXB_NOCLIPQUERY 0x8000
/* Flags C. */
#define BOXC_MARKING 0x0001
#define BOXC_NOCLICK 0x0002
#define BOXC_BACKGROUND 0x0004
#define BOXC_TRANSPARENT 0x0008
#define BOXC_CLIPTOFRONT 0x0010

/* Creation flags a class creator passes to box_new. */
#define BOXNEW_OBJINLET 0x0001
#define BOXNEW_ALTCURSOR 0x0002
#define BOXNEW_NOFRAME 0x0004
#define BOXNEW_NOCLIPQUERY 0x0008
#define BOXNEW_CURSORVARIANT 0x0020
#define BOXNEW_NOCLICKLOCKED 0x0040
#define BOXNEW_NOGROW 0x0080
#define BOXNEW_FOCUSCLICK 0x0100
#define BOXNEW_UPDATEFIRST 0x0200
#define BOXNEW_TRANSPARENT 0x0400
#define BOXNEW_CLIPTOFRONT 0x0800
#define BOXNEW_BACKGROUND 0x1000
#define BOXNEW_BIT13 0x2000

/* Boxes. */
void box_new(t_box *b, struct patcher *p, int16_t flags, int16_t left, int16_t top, int16_t right, int16_t bottom);
void box_ready(t_box *b);
void box_free(t_box *b);
int16_t box_nodraw(t_box *b);
void box_enddraw(t_box *b);
void box_erase(t_box *b);
int16_t box_visible(t_box *b);
int16_t box_ownerlocked(t_box *b);
void box_size(t_box *b, int16_t width, int16_t height);

/* Patchers. */
int16_t ispatcher(void *x);
struct patcher *patcher_parentpatcher(struct patcher *p);
void *object_subpatcher(void *x, t_atom_long *index, void *arg);
typedef t_atom_long (*patcher_eachfn)(struct patcher *p, void *arg);
t_atom_long patcher_eachdo(patcher_eachfn fn, void *arg);
void patcher_okclose(struct patcher *p, void *x);
/* The system window that shows the patcher, or null while none does. */
void *patcher_gethwnd(struct patcher *p);
/* Makes the patcher's window port current; the port current before, or null when the patcher
   cannot draw (the caller then draws nothing). */
void *patcher_setport(struct patcher *p);
struct patcher *patcher_connectobj(struct patcher *p, t_box *src, t_atom_long outlet, t_box *dst, t_atom_long inlet,
                                   int16_t check, int16_t color);

/* Saving: the box-font line a box writes before its own when the font changed, forgetting the
   last one, the font the patcher's box-font record holds (or the given default), and the colour
   line a text box writes after its own. */
void patcher_saveboxfont(struct patcher *p, struct binbuf *b, int16_t font, double size);
void box_savefont(t_box *x, struct binbuf *b);
void patcher_clearsetfont(struct patcher *p);
int16_t patcher_getboxfont(struct patcher *p, int16_t font, double *size);
void box_savecolor(int16_t color, struct binbuf *b);
/* The reader of the patcher's box-maker lines: x and y from atoms 1 and 2 (both longs, else 50
   and 50), the size from atom 3 (else defsize), five more values from atoms 4 to 8 (0 where
   missing or not a long); calls maker(patcher, x, y, size, v4, ..., v8) with every value a
   t_atom_long and returns what it made. */
void *patchbox(struct patcher *p, method maker, short argc, t_atom *argv, short defsize);
/* Named boxes: a name is unique within its patcher; the empty symbol is never found. */
t_box *patcher_getnamedbox(struct patcher *p, t_symbol *name);
/* 1 and the name when the box is named in this patcher; else 0 and null. */
int16_t patcher_boxname(struct patcher *p, t_box *b, t_symbol **name);
/* Names the box (the empty symbol removes its name); a name another box holds is refused
   with a console error. 1 when the box holds the name afterwards. */
int16_t patcher_setboxname(struct patcher *p, t_box *b, t_symbol *name);
int16_t patcher_setboxname_nodirty(struct patcher *p, t_box *b, t_symbol *name);
/* Names the box with the name, or "name[n]" with the smallest free n; the name used. */
t_symbol *patcher_uniqueboxname(struct patcher *p, t_box *b, t_symbol *name);
void patcher_deleteboxname(struct patcher *p, t_box *b);
/* A box by path: "name", "sub::name" inside a subpatcher box, "parent::name", "poly.N::name";
   a last part naming an attribute of the object is stored in attr. */
t_box *patcher_resolvebox(struct patcher *p, t_symbol *path, t_symbol **attr);
/* The object of that box (the box itself when it holds none), or null. */
void *patcher_resolveobj(struct patcher *p, t_symbol *path, t_symbol **attr);

/* Changes to a box of the patcher. */
void patcher_moveobj(struct patcher *p, t_box *b, t_atom_long x, t_atom_long y, char relative);
void patcher_sizeobj(struct patcher *p, t_box *b, t_atom_long width, t_atom_long height);
void patcher_showobj(struct patcher *p, t_box *b, char show);
void patcher_ignoreobj(struct patcher *p, t_box *b, char ignore);
void patcher_orderobj(struct patcher *p, t_box *b, char front);
void patcher_layerobj(struct patcher *p, t_box *b, char background);
/* The box leaves the patcher at once (name, cords, list place) and is freed when the
   message that asked for it has returned, on the next visit of the main-thread queue. */
void patcher_deleteobj(struct patcher *p, t_box *b);
struct patcher *patcher_disconnectobj(struct patcher *p, t_box *src, t_atom_long outlet, t_box *dst,
                                      t_atom_long inlet);
struct patcher *patcher_colorconnectobj(struct patcher *p, t_box *src, t_atom_long outlet, t_box *dst,
                                        t_atom_long inlet, int16_t color);

/* Editing calls that a locked patcher answers with nothing. */
void patcher_dirty(struct patcher *p);
void patcher_selectbox(struct patcher *p, t_box *b);
int16_t patcher_deselectbox(struct patcher *p, t_box *b);
/* The object a preset entry refers to: the box at the index from the head when its class
   matches (its class name stored in *classname), else a box of that class at top and left. */
void *patcher_findpresetobject(t_atom_long index, t_symbol **classname, struct patcher *p, t_atom_long top,
                               t_atom_long left);

/* Presets: while a preset box stores a slot, these add one message to it (nothing before the
   first store). preset_store builds it from a binbuf_vinsert format (at most 25 values);
   preset_set and preset_int add the object, its class name, "set" or "int" and the value. */
void preset_store(const char *fmt, ...);
void preset_set(t_object *x, t_atom_long value);
void preset_int(t_object *x, t_atom_long value);

/* Object boxes. */
int16_t isnewex(void *x);
int16_t newex_knows(t_box *b, t_symbol *s);
t_box *patcher_newdefault(struct patcher *p, t_symbol *s, int16_t argc, t_atom *argv);

/* The loadbang queue around a load. */
void loadbang_dequeue(void);
void loadbang_clearqueue(void);
void loadbang_suspend(void);
void loadbang_resume(void);

KEL_END_C
#endif

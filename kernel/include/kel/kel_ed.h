/* The text editor window (class "text") and the search state that find and replace share with
   the owners of the windows they search. */
#ifndef KEL_ED_H
#define KEL_ED_H
#include "kel_atom.h"
#include "kel_types.h"
#include "kel_wind.h"
KEL_BEGIN_C

typedef struct ed t_ed;

/* A new editor, shown. Its owner gets "edclose" (handle, length) when it closes and may answer
   "edsave" (handle, length, file name, path id) and "edeval" (handle, length). */
t_ed *ed_new(void *owner);
void ed_vis(t_ed *x);
/* Replaces the text with the first length bytes of the handle; not an edit (nothing dirty). */
void ed_settext(t_ed *x, char **h, t_atom_long length);
/* The editor's window. */
t_wind *ed_wind(t_ed *x);

/* One search state for the whole program, passed to owners with "find" and "freplace". */
typedef struct findstate {
  char fwrap;             /* wrap to the start when nothing is found below the selection */
  char fentered;
  int32_t fignorecase;    /* case-insensitive search */
  int32_t fmulti;         /* go on in the other windows */
  int32_t freplaceargs;
  t_wind *ftarget;        /* the window searched, or null */
  int32_t findex;         /* its place in the window list */
  t_symbol *ffindsym;     /* the search text */
  t_symbol *freplacesym;  /* the replacement, or null */
  t_atombuf *ffindatoms;
  t_atombuf *freplaceatoms;
  void *fpatcher;         /* the find dialog's patcher: its window is never searched */
  char ffromstart;        /* the next search starts at the top */
  char fall;              /* set by replace-all */
} t_findstate;

t_findstate *find_state(void);

KEL_END_C
#endif

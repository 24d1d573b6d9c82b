/* Named tables: arrays of 32-bit values shared by name between table objects and other code. */
#ifndef KEL_TABLE_H
#define KEL_TABLE_H
#include "kel_types.h"
KEL_BEGIN_C

/* The values handle and the size of the table named s: 0 with both filled, or 1 when no table
   has that name. The handle stays the table's; it keeps its identity when the table resizes. */
short table_get(t_symbol *s, t_atom_long ***hp, t_atom_long *sizep);
/* Tells the table named s that other code changed its values: it redraws once, a second
   after the first of a burst of calls, and is marked changed. 0, or 1 when no table has the
   name. */
short table_dirty(t_symbol *s);
/* A new unnamed table that takes over the handle of size values (the handle is the table's
   from then on); null when it cannot be made. */
void *tabfromhandle(t_atom_long **h, t_atom_long size);

KEL_END_C
#endif

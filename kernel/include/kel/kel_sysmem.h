/* Memory blocks on the C heap (pointers) and Toolbox handles. */
#ifndef KEL_SYSMEM_H
#define KEL_SYSMEM_H
#include "kel_types.h"
#include "toolbox/types.h"
KEL_BEGIN_C

char *sysmem_newptr(t_atom_long size);
char *sysmem_newptrclear(t_atom_long size);
/* The block may move, so callers continue with the returned pointer, not p. */
char *sysmem_resizeptr(void *p, t_atom_long size);
char *sysmem_resizeptrclear(void *p, t_atom_long size);
t_atom_long sysmem_ptrsize(void *p);
void sysmem_freeptr(void *p);
/* Source comes first and destination second, the reverse of memcpy. */
void sysmem_copyptr(const void *src, void *dst, t_atom_long size);

Handle sysmem_newhandle(t_atom_long size);
/* The handle goes in by value and no new one comes back, so the caller's Handle keeps its value
   across a resize. */
t_atom_long sysmem_resizehandle(Handle h, t_atom_long size);
t_atom_long sysmem_handlesize(Handle h);
void sysmem_freehandle(Handle h);
void disposhandle(Handle h);
t_atom_long sysmem_lockhandle(Handle h, t_atom_long lock);
t_atom_long sysmem_ptrandhand(void *src, Handle h, t_atom_long size);

KEL_END_C
#endif

/* Small blocks from the two memory pools; the caller gives the size back when freeing. */
#ifndef KEL_POOL_H
#define KEL_POOL_H
#include "kel_types.h"
KEL_BEGIN_C

typedef struct mempool t_mempool;

char *getbytes(short size);
short freebytes(void *block, short size);

t_mempool *mempool_new(t_atom_long grain, t_atom_long lists, t_atom_long arenasize, t_atom_long shift);
void *mempool_alloc(t_mempool *pool, t_atom_long size);
void mempool_free(t_atom_long size, void *block, t_mempool *pool);
void mempool_refill(t_mempool *pool);

KEL_END_C
#endif

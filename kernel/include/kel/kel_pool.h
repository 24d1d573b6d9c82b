/* Small blocks from the two memory pools; the caller gives the size back when freeing. */
#ifndef KEL_POOL_H
#define KEL_POOL_H
#include "kel_types.h"
KEL_BEGIN_C

typedef struct mempool t_mempool;

char *getbytes(short size);
short freebytes(void *block, short size);

t_mempool *mempool_new(long grain, long lists, long arenasize, long shift);
void *mempool_alloc(t_mempool *pool, long size);
void mempool_free(long size, void *block, t_mempool *pool);
void mempool_refill(t_mempool *pool);
void mempool_counters(t_mempool *pool, long *allocated, long *freed);
void mempool_resetcounters(t_mempool *pool);

/* Kernel-internal: blocks larger than the 16-bit sizes externals may ask for. */
void *kel_getbytes(size_t size);
void kel_freebytes(void *block, size_t size);

void mempool_init(void);
extern t_mempool *kel_pool_a;
extern t_mempool *kel_pool_b;
extern volatile short kel_heapcall;  /* raised around the kernel's direct C-heap calls */
extern volatile short kel_memislow;  /* set when an arena could not be had */

KEL_END_C
#endif

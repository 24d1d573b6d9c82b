/* Large zeroed blocks straight from the system, backed by huge pages where the system has them:
   for tables so large that page faults and address-translation misses would dominate. */
#ifndef PLATSYS_BIGMEM_H
#define PLATSYS_BIGMEM_H
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif

/* A zeroed block of at least size bytes, aligned to 2 MB when it is that large; null when the
   system has no memory for it. */
void *sysbig_alloc(size_t size);

/* Returns a block of sysbig_alloc with the size it was asked for. */
void sysbig_free(void *p, size_t size);

#ifdef __cplusplus
}
#endif
#endif

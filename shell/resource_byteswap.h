/* The procedure that swaps the program's own resource types between the big-endian order of
   resource files and the processor's order, and its table of types. */
#ifndef SHELL_RESOURCE_BYTESWAP_H
#define SHELL_RESOURCE_BYTESWAP_H

#include "toolbox/resources.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The 28 program resource types, ending with 0; a type's index is what the procedure gets. */
extern const OSType resource_swaptypes[29];

/* Swaps one resource of the type at typeIndex. direction non-zero: the data arrives
   big-endian, so its counts are read swapped. size: the resource's byte size; no step reads
   or writes past it. A null data pointer swaps nothing. Always answers 1. */
int32_t resource_byteswap(int16_t direction, int32_t typeIndex, int32_t size, void *data);

#ifdef __cplusplus
}
#endif
#endif

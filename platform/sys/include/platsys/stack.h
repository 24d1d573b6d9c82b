/* The calling thread's stack: where it ends, for the runtime's stack guard. */
#ifndef PLATSYS_STACK_H
#define PLATSYS_STACK_H
#include <stddef.h>
#include <stdint.h>
#ifdef __cplusplus
extern "C" {
#endif

/* The lowest address of the calling thread's stack and its size; 0 when it cannot be had. */
uintptr_t sysstack_lowest(size_t *size);

#ifdef __cplusplus
}
#endif
#endif

/* The monotonic clock: time since the process started, never going back. */
#ifndef PLATSYS_CLOCK_H
#define PLATSYS_CLOCK_H
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Nanoseconds of CLOCK_MONOTONIC since the first call in this process. */
uint64_t sysclock_ns(void);
/* Toolbox ticks (1/60 s) since the first call, as an unsigned 32-bit count that wraps. */
uint32_t sysclock_ticks(void);

#ifdef __cplusplus
}
#endif
#endif

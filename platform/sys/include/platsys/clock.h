/* The system's clocks: monotonic time for timers, wall-clock time for dates, and sleeping. */
#ifndef PLATSYS_CLOCK_H
#define PLATSYS_CLOCK_H
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Nanoseconds of the monotonic clock (never set back; counts from an arbitrary start). */
int64_t platsys_monotonic_ns(void);
/* Sleeps until the monotonic clock reaches the deadline (an absolute time in nanoseconds);
   a signal that interrupts the sleep does not end it early. */
void platsys_sleep_until_ns(int64_t deadline);
/* Sleeps for the given number of milliseconds (nothing for 0 or less). */
void platsys_sleep_ms(double ms);
/* Seconds since 1970 in UTC. */
int64_t platsys_wallclock_seconds(void);
/* The offset of local time from UTC at that moment, in seconds (east positive). */
int64_t platsys_utcoffset(int64_t posix_seconds);

#ifdef __cplusplus
}
#endif
#endif

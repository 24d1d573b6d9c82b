/* Time of the system: Toolbox ticks, milliseconds, seconds and dates. */
#ifndef KEL_SYSTIME_H
#define KEL_SYSTIME_H
#include "kel_types.h"
KEL_BEGIN_C

/* year, month (1-12), day, hour, minute, second, and a seventh value set to 0 */
typedef struct datetime {
  t_atom_long year;
  t_atom_long month;
  t_atom_long day;
  t_atom_long hour;
  t_atom_long minute;
  t_atom_long second;
  t_atom_long reserved;
} t_datetime;

/* Ticks (1/60 s) of the monotonic clock, wrapping at 32 bits. */
uint32_t systime_ticks(void);
/* The ticks as milliseconds, wrapping at 32 bits. */
uint32_t systime_ms(void);
/* Seconds of the local clock since 1904, wrapping at 32 bits. */
uint32_t systime_seconds(void);
void systime_datetime(t_datetime *d);
void systime_secondstodate(uint32_t secs, t_datetime *d);
uint32_t systime_datetoseconds(t_datetime *d);

KEL_END_C
#endif

/* Named clock sources (setclock objects) and timed calls carrying a message. A null setclock
   means the scheduler's own clock. */
#ifndef KEL_SETCLOCK_H
#define KEL_SETCLOCK_H
#include "kel_sched.h"
KEL_BEGIN_C

void setclock_fdelay(void *s, t_clock *c, double delay);
void setclock_delay(void *s, t_clock *c, t_atom_long delay);
void setclock_unset(void *s, t_clock *c);
void setclock_getftime(void *s, double *time);
t_atom_long setclock_gettime(void *s);

KEL_END_C
#endif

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

/* Calls fn(x, s, argc, argv) at a later logical time with a copy of the atoms: at an absolute
   time (schedule, schedulef; a time already past fires on the next pass), after a delay
   (schedule_delay, schedule_fdelay), or after a delay on the main thread through defer
   (schedule_defer, schedule_fdefer). A negative long delay counts as 0; a null fn calls
   nothing. */
void schedule(void *x, method fn, t_atom_long time, t_symbol *s, short argc, t_atom *argv);
void schedulef(void *x, method fn, double time, t_symbol *s, short argc, t_atom *argv);
void schedule_delay(void *x, method fn, t_atom_long delay, t_symbol *s, short argc, t_atom *argv);
void schedule_fdelay(void *x, method fn, double delay, t_symbol *s, short argc, t_atom *argv);
void schedule_defer(void *x, method fn, t_atom_long delay, t_symbol *s, short argc, t_atom *argv);
void schedule_fdefer(void *x, method fn, double delay, t_symbol *s, short argc, t_atom *argv);

KEL_END_C
#endif

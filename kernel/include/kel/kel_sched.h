/* The scheduler: clocks on logical time, scheduler objects, the tick and the millisecond timer. */
#ifndef KEL_SCHED_H
#define KEL_SCHED_H
#include "kel_types.h"
KEL_BEGIN_C

struct scheduler;

/* A timed call: the function gets the owner when the clock fires. */
typedef struct clock {
  t_tinyobject c_header;
  struct clock *c_next;      /* the next clock of the list it is in */
  void *c_owner;
  method c_fn;
  t_atom_long c_zero;        /* 0, shown by the clock listing */
  intptr_t c_state;          /* -1 idle, 0 in a scheduler's list, else the setclock holding it */
  double c_due;              /* due time, ms */
  double c_logical;          /* the time its function sees when it runs on time */
  struct scheduler *c_sched; /* null: the global scheduler */
} t_clock;

/* A scheduler object: a clock list of its own and a current time. */
typedef struct scheduler {
  t_tinyobject s_header;
  t_clock *s_head;
  double s_time;
} t_scheduler;

t_clock *clock_new(void *owner, method fn);
void clock_fset2(t_clock *c, double t, double offset);
void clock_fset(t_clock *c, double t);
void clock_fdelay2(t_clock *c, double delay, double offset);
void clock_fdelay(t_clock *c, double delay);
void clock_delay(t_clock *c, t_atom_long delay);
void clock_xdelay(t_clock *c, t_atom_long delay);
void clock_set(t_clock *c, t_atom_long time);
void clock_xset(t_clock *c, t_atom_long time);
void clock_unset(t_clock *c);
void clock_xunset(t_clock *c);
void clock_insert(t_clock *c, double t, double offset);
void clock_getftime(double *time);
t_atom_long gettime(void);
t_atom_long getschedtime(void);
t_atom_long getexttime(void);
int16_t clock_getextfmt(void);

t_scheduler *scheduler_new(void);
t_scheduler *scheduler_set(t_scheduler *s);
void scheduler_run(t_scheduler *s, double time);

void sched_suspend(void);
void sched_resume(void);
t_atom_long sched_isinpoll(void);
t_atom_long isr(void);
void evnum_incr(void);
t_atom_long evnum_get(void);
void sched_set_takeover(t_atom_long flag);
void sched_notifysuspend(void);
void sched_notifyresume(void);

/* The millisecond timer: its time since the first start, and the interrupt-level flag. */
double systimer_gettime(void);
t_atom_long inisr_set(t_atom_long flag);
extern volatile char inISR;

/* The record bound to the symbol "__takeover", by which an outside engine drives the
   scheduler: it writes the logical time, then calls run. */
typedef struct sched_takeover {
  void (*run)(void);
  void (*set_takeover)(t_atom_long flag);
  double logicaltime;
  double rates[4];           /* 44.1, 1/44.1, 44.1, 1/44.1 */
  char *unused;
  volatile char *intimer;    /* set while a tick runs on the timer thread */
  volatile char *overdrive;
} t_sched_takeover;

KEL_END_C
#endif

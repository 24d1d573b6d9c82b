/* Critical sections and the kernel lock. */
#ifndef KEL_CRITICAL_H
#define KEL_CRITICAL_H
#include "kel_types.h"
KEL_BEGIN_C

t_critical critical_new(t_critical *x);
long critical_enter(t_critical x);
long critical_exit(t_critical x);
long critical_tryenter(t_critical x);
void critical_free(t_critical x);

/* Made at kernel start-up and never freed. */
void critical_init(void);
extern t_critical kel_kernel_lock;
extern t_critical kel_clock_lock;

/* Set while the scheduler's tick runs on the timer thread. */
extern volatile char kel_overdrive;

KEL_END_C
#endif

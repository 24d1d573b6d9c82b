/* Kernel start-up and the process-wide flags other Parts share. */
#ifndef KEL_KERNEL_H
#define KEL_KERNEL_H
#include "kel_types.h"
KEL_BEGIN_C

/* Starts the kernel in its order: locks, symbols, pools, object system. Runs once. */
void kel_kernel_init(void);

/* The lockout flag, raised while kernel code changes shared lists. */
short lockout_set(short n);
short lockout_get(void);

/* The kel receiver's verbose switch: verbose diagnostics only while it is on. */
extern volatile char kel_verbose;

KEL_END_C
#endif

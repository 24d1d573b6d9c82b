/* The lockout flag, raised while kernel code changes shared lists. */
#ifndef KEL_KERNEL_H
#define KEL_KERNEL_H
#include "kel_types.h"
KEL_BEGIN_C

short lockout_set(short n);
short lockout_get(void);

KEL_END_C
#endif

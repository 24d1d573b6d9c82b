// Stands in for the scheduler's overflow stop in builds without the scheduler.
#include "kernel_internal.h"

void sched_overflow(void) {}

/* Registered objects and notification. */
#ifndef KEL_REGISTRY_H
#define KEL_REGISTRY_H
#include "kel_types.h"
KEL_BEGIN_C

/* 0 when the object may be freed (it held no registration, or its last one went);
   non-zero when other registrations still hold it. */
t_max_err object_unregister(void *x);
t_max_err object_notify(void *x, t_symbol *s, void *data);

KEL_END_C
#endif

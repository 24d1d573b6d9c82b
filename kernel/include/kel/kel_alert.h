/* Alerts: a text the user must see, shown in a modal box by the shell. */
#ifndef KEL_ALERT_H
#define KEL_ALERT_H
#include "kel_types.h"
KEL_BEGIN_C

/* Formats the text (at most 255 characters) and raises it as an alert. */
void ouchstring(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

KEL_END_C
#endif

/* Alerts: a text the user must see, shown in a modal box by the shell. */
#ifndef KEL_ALERT_H
#define KEL_ALERT_H
#include "kel_types.h"
KEL_BEGIN_C

/* Formats the text (at most 255 characters) and raises it as an alert. */
void ouchstring(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
/* A Yes/No/Cancel question: the text formatted (at most 255 characters), then kept to letters,
   digits, blanks and plain punctuation. Answers 1 Yes, 2 No, 3 Cancel; dismissing it is
   Cancel. The window argument is not used. */
struct wind;
short advise(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
short wind_advise(struct wind *w, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
/* The next question has no Cancel button (Yes and No only). */
void wind_nocancel(void);
/* The Edit menu's Undo item: its text, enabled when enable is non-zero. */
void wind_setundo(const char *text, short enable);

KEL_END_C
#endif

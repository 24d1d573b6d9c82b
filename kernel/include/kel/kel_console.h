/* The console: post, error and their siblings append to one line store from any thread. */
#ifndef KEL_CONSOLE_H
#define KEL_CONSOLE_H
#include "kel_types.h"
KEL_BEGIN_C

#define CONSOLE_MAXLINES 20000
#define CONSOLE_BULLET '\xA5'

void post(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void error(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void post_warning(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void post_checkfailed(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void cpost(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void poststring(const char *s);
void postatom(t_atom *a);
void post_atoms(short argc, t_atom *argv);
void xsetpost(void);
void post_getpos(short *line, short *length);
/* Draws the newest lines into the rectangle of the current drawing port. */
struct Rect;
void post_displayrecent(const struct Rect *r);
t_atom_long errorcount_set(t_atom_long n);
t_atom_long errorcount_get(void);

KEL_END_C
#endif

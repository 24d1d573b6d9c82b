/* Message dispatch by selector with checked, typed arguments. */
#ifndef KEL_DISPATCH_H
#define KEL_DISPATCH_H
#include "kel_types.h"
/* Sends a message in one call with typedmess, or in two steps: typedmess_lookup returns a
   t_messlist pointer, the type typedmess_call takes with the selector and atoms. */
KEL_BEGIN_C

void *typedmess(void *x, t_symbol *s, short ac, t_atom *av);
t_messlist *typedmess_lookup(void *x, t_symbol *s);
void *typedmess_call(void *x, t_messlist *mp, t_symbol *s, short ac, t_atom *av);
method getfn(void *x, t_symbol *s);
method egetfn(void *x, t_symbol *s);
method zgetfn(void *x, t_symbol *s);
void *message_vcall(void *x, method f, t_symbol *s, const char *fmt, ...);

KEL_END_C
#endif

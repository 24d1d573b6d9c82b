/* Critical sections and the kernel lock. */
#ifndef KEL_CRITICAL_H
#define KEL_CRITICAL_H
#include "kel_types.h"
/* Takes the address of a t_critical only in critical_new; entering, trying, leaving and freeing
   take the value itself. */
KEL_BEGIN_C

t_critical critical_new(t_critical *x);
t_atom_long critical_enter(t_critical x);
t_atom_long critical_exit(t_critical x);
t_atom_long critical_tryenter(t_critical x);
void critical_free(t_critical x);

KEL_END_C
#endif

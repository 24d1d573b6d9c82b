/* The object maker bound to #N: its message table holds the creators of box classes. */
#ifndef KEL_OBJECTMAKER_H
#define KEL_OBJECTMAKER_H
#include "kel_types.h"
KEL_BEGIN_C

/* Adds a creator entry for a class name: the creator and up to 7 argument types ending with 0. */
t_messlist *object_maker_addcreator(t_symbol *classname, method creator, short type, ...);

KEL_END_C
#endif

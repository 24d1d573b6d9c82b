/* The object maker bound to #N: its message table holds the creators of box classes. */
#ifndef KEL_OBJECTMAKER_H
#define KEL_OBJECTMAKER_H
#include "kel_types.h"
KEL_BEGIN_C

/* Installs the creator of a class name: in its own place when the name is one of the creator
   table's, else added at the end. Up to 7 argument types ending with 0. */
t_messlist *object_maker_addcreator(t_symbol *classname, method creator, int type, ...);

KEL_END_C
#endif

/* The temporary resource file: copies of resources made while the program runs. */
#ifndef KEL_TEMPRES_H
#define KEL_TEMPRES_H
#include "kel_types.h"
#include "toolbox/types.h"
KEL_BEGIN_C

/* Copy the resource of the current resource chain into the temporary file: 0, or -1. */
t_atom_long rescopy(ResType type, int16_t id);
t_atom_long resnamecopy(ResType type, const char *name);

KEL_END_C
#endif

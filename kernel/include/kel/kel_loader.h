/* Loading patcher documents by name, with their arguments, and holding back their loadbangs. */
#ifndef KEL_LOADER_H
#define KEL_LOADER_H
#include "kel_path.h"
#include "kel_types.h"
KEL_BEGIN_C

/* A top-level load with the default arguments; the type is looked up among kelb and TEXT. */
t_object *fileload(const char *name, short path);
t_object *fileload_type(const char *name, short path, t_fourcc type);
/* Finds the document on the search path, loads it and brings it to the front. */
t_object *stringload(const char *name);
/* A load with creation arguments (#0 the instance counter, #1.. the arguments). */
t_object *intload(const char *name, short path, t_symbol *unused, short argc, t_atom *argv, short report);
/* The type and folder of the next object made by name (type 0: the name is not searched). */
void loader_setpath(t_fourcc type, short path);
short force_install(void);

KEL_END_C
#endif

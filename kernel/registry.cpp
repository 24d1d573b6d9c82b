// Registered objects and notification. No object is registered by name space and name and
// none has clients attached, so freeing never waits on a registration and notifications
// reach nobody.
#include "kel/kel_hashtab.h"
#include "kel/kel_registry.h"

t_hashtab *kel_registry = nullptr;
t_hashtab *kel_registry_pmap = nullptr;

extern "C" {

t_max_err object_unregister(void *) { return KEL_ERR_NONE; }

t_max_err object_notify(void *, t_symbol *, void *) { return KEL_ERR_NONE; }

}  // extern "C"

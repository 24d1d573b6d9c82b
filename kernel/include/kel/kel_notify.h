/* Registering objects by name, attaching clients to a registration and notifying them. */
#ifndef KEL_NOTIFY_H
#define KEL_NOTIFY_H
#include "kel_types.h"
KEL_BEGIN_C

struct hashtab;

/* Registers x under name in name_space (null: "nobox"; a null name: a unique one; the empty
   symbol: unregisters x). Returns the registered object, which may be another than x, or null. */
void *object_register(t_symbol *name_space, t_symbol *name, void *x);
/* The object registered under name in name_space (null: "nobox"); null for none and for the
   empty symbol. */
void *object_findregistered(t_symbol *name_space, t_symbol *name);
t_max_err object_findregisteredbyptr(t_symbol **name_space, t_symbol **name, void *x);
/* Clients receive "notify" (name, message, sender, data) from object_notify. */
void *object_attach(t_symbol *name_space, t_symbol *name, void *client);
t_max_err object_detach(t_symbol *name_space, t_symbol *name, void *client);
struct hashtab *reg_object_namespace_lookup(t_symbol *name_space);
t_symbol *symbol_unique(void);

KEL_END_C
#endif

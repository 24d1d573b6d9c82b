// Internals of the object system: registry records and name spaces, the clients' index,
// the attribute records, and start-up of the classes the object system owns.
#pragma once

#include "kel/kel_linklist.h"
#include "kel/kel_types.h"

// A registration: the name and object, its reference count and the attached clients.
struct t_reg_object {
  t_object ob;
  t_symbol *name;
  t_object *object;
  t_atom_long refcount;
  t_linklist *clients;
};

// The pointer map's record of a registered object.
struct t_reg_object_pmap {
  t_object ob;
  t_object *object;
  t_symbol *name;
  t_symbol *name_space;
};

struct hashtab;
struct hashtab *reg_object_namespace_make(t_symbol *name_space);
t_max_err reg_object_namespace_remove(t_symbol *name_space);
t_reg_object *reg_object_find(void *x);
t_symbol *object_register_unique(t_symbol *name_space, t_symbol *name, void *x);

// Makes the registry's classes and tables (the object system's start-up calls it).
t_max_err registry_init(void);
// Detaches an object that is being freed from every registration it is a client of.
void registry_client_freed(void *x);

// Makes the attribute and filter classes and registers them in "nobox".
void attribute_classinit(void);
// The bytes of one element of an attribute type; 0 (and a console line) for an unknown type.
long attr_typesize(t_symbol *type);

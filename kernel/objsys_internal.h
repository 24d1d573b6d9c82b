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

// Makes the diagnostic class obex_tester.
void obex_tester_classinit(void);

// Makes the registry's classes and tables (the object system's start-up calls it).
t_max_err registry_init(void);
// Detaches an object that is being freed from every registration it is a client of.
void registry_client_freed(void *x);

// The fields common to the three attribute classes.
struct t_attr_common {
  t_object ob;
  t_symbol *name;
  t_symbol *type;
  t_atom_long flags;
  method get;  // attr_getter
  method set;  // attr_setter
  t_object *filterget;
  t_object *filterset;
};

// The value held in the attribute itself: size values of the type.
struct t_attribute {
  t_attr_common c;
  void *data;
  t_atom_long size;
};

// The value at a byte offset inside the owning object.
struct t_attr_offset {
  t_attr_common c;
  t_atom_long offset;
};

// An array inside the owning object, with its count at offsetcount (0: always size elements).
struct t_attr_offset_array {
  t_attr_common c;
  t_atom_long offset;
  t_atom_long size;
  t_atom_long offsetcount;
};

extern t_class *attribute_class;
extern t_class *attr_offset_class;
extern t_class *attr_offset_array_class;

// The default accessors of attr_offset (custom accessors that add to them call these).
t_max_err attr_offset_defaultget(char *x, t_attr_offset *a, t_atom_long *ac, t_atom **av);
t_max_err attr_offset_defaultset(char *x, t_attr_offset *a, t_atom_long ac, t_atom *av);

// Makes the attribute and filter classes and registers them in "nobox".
void attribute_classinit(void);
void attr_filter_classinit(void);
// The bytes of one element of an attribute type; 0 (and a console line) for an unknown type.
long attr_typesize(t_symbol *type);
// One value of the type at p as an atom (a null p or an unknown type: the long 0), and back.
void attr_value_toatom(t_symbol *type, const void *p, t_atom *out);
void attr_value_fromatom(t_symbol *type, void *p, const t_atom *a);

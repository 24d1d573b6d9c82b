/* Classes, message tables and objects: the object interface and the classic interface. */
#ifndef KEL_CLASS_H
#define KEL_CLASS_H
#include "kel_types.h"
KEL_BEGIN_C

/* Object interface. */
t_class *class_new(const char *name, method mnew, method mfree, t_atom_long size, method mmenu, int type, ...);
t_max_err class_addmethod(t_class *c, method m, const char *name, ...);
t_max_err class_addattr(t_class *c, t_object *attr);
t_max_err class_extra_store(t_class *c, t_symbol *key, t_object *value);
t_object *class_extra_lookup(t_class *c, t_symbol *key);
t_max_err class_addadornment(t_class *c, t_object *adornment);
t_object *class_adornment_get(t_class *c, t_symbol *classname);
t_max_err class_addtypedwrapper(t_class *c, method m, const char *name, ...);
t_messlist *class_typedwrapper_get(t_class *c, t_symbol *s);
t_max_err class_register(t_symbol *name_space, t_class *c);
t_max_err class_namespace_store(t_symbol *name_space, t_class *c);
t_class *class_findbyname(t_symbol *name_space, t_symbol *classname);
t_class *class_findbyname_nocase(t_symbol *name_space, t_symbol *classname);
t_max_err class_namespace_getclasses(t_symbol *name_space, t_atom_long *count, t_symbol ***classnames);
method class_method(t_class *c, t_symbol *s);
t_messlist *class_mess(t_class *c, t_symbol *s);
method class_attr_method(t_class *c, t_symbol *s, void **attr, t_atom_long *get);
t_object *class_attr_get(t_class *c, t_symbol *attrname);
t_symbol *class_nameget(t_class *c);
t_atom_long class_obexoffset_get(t_class *c);
void class_obexoffset_set(t_class *c, t_atom_long offset);
t_max_err class_free(t_class *c);

t_object *object_alloc(t_class *c);
void *object_new(t_symbol *name_space, t_symbol *classname, ...);
void *object_new_typed(t_symbol *name_space, t_symbol *classname, t_atom_long ac, t_atom *av);
void *object_method(void *x, t_symbol *s, ...);
method object_getmethod(void *x, t_symbol *s);
t_max_err object_method_typed(void *x, t_symbol *s, t_atom_long ac, t_atom *av, t_atom *rv);
t_max_err object_method_typedfun(void *x, t_messlist *mp, t_symbol *s, t_atom_long ac, t_atom *av, t_atom *rv);
t_max_err object_getvalueof(void *x, t_atom_long *ac, t_atom **av);
t_max_err object_setvalueof(void *x, t_atom_long ac, t_atom *av);
void *object_default_getvalueof(void *x, t_atom_long *ac, t_atom **av);
t_max_err object_free(void *x);
void freeobject(void *x);
t_symbol *object_classname(void *x);
t_atom_long object_classname_compare(void *x, t_symbol *name);
t_class *object_class(void *x);

/* The words of object_method and object_new: the callee reads 16, so the macros pad the
   caller's list with nulls. Arguments travel as pointer-sized words; a double does not. */
#define KEL_NULLWORDS16 (void *)0, (void *)0, (void *)0, (void *)0, (void *)0, (void *)0, (void *)0, \
  (void *)0, (void *)0, (void *)0, (void *)0, (void *)0, (void *)0, (void *)0, (void *)0, (void *)0
#define object_method(...) (object_method)(__VA_ARGS__, KEL_NULLWORDS16)
#define object_new(...) (object_new)(__VA_ARGS__, KEL_NULLWORDS16)

/* The validity test: is this a live object of this process? Backed by a registry of the
   objects that exist, so nothing is ever read to answer it. */
int object_isvalid(const void *x);

/* Classic interface, through the class builder. */
void class_begin(t_creatorentry *creator, t_symbol *name, short path, t_symbol *filename);
void setup(t_messlist **cell, method mnew, method mfree, short size, method mmenu, int type, ...);
void addmess(method f, const char *s, int type, ...);
void addmess_sym(method f, t_symbol *s, int type, ...);
void addbang(method f);
void addint(method f);
void addfloat(method f);
void addinx(method f, short n);
void addftx(method f, short n);
void alias(const char *s);
void class_setname(const char *s, const char *filename);
void class_noinlet(t_messlist *m);
method class_end(t_messlist **cell);
void *messlist_newobject(t_messlist *m);
void *newobject(t_messlist *m); /* the classic name of messlist_newobject */

/* Quit tasks, newest first. */
void quittask_install(method m, void *a);
void quittask_remove(method m);
void quittask_remove2(method m, void *a);

/* The shared do-nothing method. */
void *nullfn(void);
void *callback_new(void);
void *method_false(void);
void *method_true(void);

KEL_END_C
#endif

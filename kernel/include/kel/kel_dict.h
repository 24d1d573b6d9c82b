/* Dictionaries: lists of symbol-keyed atoms in order of insertion (look-ups find the first
   entry of a key), whose values may be nested dictionaries or arrays of atoms (dictarray). */
#ifndef KEL_DICT_H
#define KEL_DICT_H
#include "kel_types.h"
KEL_BEGIN_C

struct linklist;
typedef struct linklist t_dict;

t_dict *dict_new(t_atom *a);
t_atom_long dict_appendatom2(t_dict *d, t_symbol *key, const t_atom *a);
t_atom_long dict_appendatom(t_dict *d, const char *key, const t_atom *a);
t_atom_long dict_appendlong(t_dict *d, const char *key, t_atom_long v);
t_atom_long dict_appendfloat(t_dict *d, const char *key, double v);
t_atom_long dict_appendsym(t_dict *d, const char *key, t_symbol *v);
/* 0; -2 when the entry holds another type (the place is left alone); -1 when there is none. */
t_max_err dict_getlong(t_dict *d, const char *key, t_atom_long *v);
t_max_err dict_getfloat(t_dict *d, const char *key, double *v);
t_max_err dict_getsym(t_dict *d, const char *key, t_symbol **v);
t_max_err dict_getatom(t_dict *d, const char *key, t_atom *a);
t_max_err dict_getatom2(t_dict *d, t_symbol *key, t_atom *a);
t_atom_long dict_entryisarray(t_dict *d, t_symbol *key);
t_atom_long dict_entryisdict(t_dict *d, t_symbol *key);
t_atom_long dict_getentrycount(t_dict *d);

/* A dictarray is always handled through an object atom that holds it. */
t_object *dictarray_new(t_atom_long count, const t_atom *av, t_atom *holder);
void dictarray_setsym(t_atom *holder, t_atom_long index, t_symbol *s);
void dictarray_setlong(t_atom *holder, t_atom_long index, t_atom_long v);
void dictarray_setatom(t_atom *holder, t_atom_long index, const t_atom *a);
t_max_err dictarray_getsym(const t_atom *holder, t_atom_long index, t_symbol **s);
t_max_err dictarray_getlong(const t_atom *holder, t_atom_long index, t_atom_long *v);
t_atom_long dictarray_gettype(const t_atom *holder, t_atom_long index);
t_max_err dictarray_getatom(const t_atom *holder, t_atom_long index, t_atom *a);
t_max_err dictarray_getlength(const t_atom *holder, t_atom_long *count);

KEL_END_C
#endif

/* Per-object extras (obex), object attributes and the object system's start-up. */
#ifndef KEL_OBEX_H
#define KEL_OBEX_H
#include "kel_types.h"
/* Gives an object a table of extra values keyed by symbol, and finds and runs the methods behind
   its attributes. Calls that can fail return a t_max_err and hand their result back through a
   pointer. The entries and symbols declared last are single shared instances, so code tests them
   by address. */
KEL_BEGIN_C

t_max_err object_obex_lookup(void *x, t_symbol *key, t_object **val);
t_max_err object_obex_store(void *x, t_symbol *key, t_object *val);
/* Takes a whole table, where object_obex_store takes one key and value. */
t_max_err object_obex_set(void *x, struct hashtab *obex);
struct hashtab *object_obex_get(void *x);
void object_obex_free(void *x);

/* Answers in three parts: the accessor as the return value, the attribute through attr, and
   through get whether the name reads or sets it. */
method object_attr_method(void *x, t_symbol *methodname, void **attr, t_atom_long *get);
void *object_attr_getdump(void *x, t_symbol *s, t_atom_long ac, t_atom *av);
void *object_attr_setvalueof(void *x, t_symbol *s, t_atom_long ac, t_atom *av);

/* Static message entries returned by the lookups. */
extern t_messlist messlist_nonmethod;
/* Not const, so a write to this entry reaches everyone holding it. */
extern t_messlist messlist_free;

/* Symbols the kernel compares by pointer, made once at start-up. */
extern t_symbol *_sym_new, *_sym_free, *_sym_classname, *_sym_getname, *_sym_getmethod,
    *_sym_get, *_sym_set, *_sym_char, *_sym_long, *_sym_float32, *_sym_float64, *_sym_symbol,
    *_sym_pointer, *_sym_object, *_sym_atom, *_sym_type, *_sym_modified, *_sym_lock,
    *_sym_setinfo, *_sym_getinfo, *_sym_getdata, *_sym_getsize, *_sym_append, *_sym_filter,
    *_sym_newcopy, *_sym_decorator, *_sym_gettype, *_sym_usercanset, *_sym_usercanget,
    *_sym_notify, *_sym_getvalueof, *_sym_setvalueof, *_sym_dumpout, *_sym_attributes,
    *_sym_adornments, *_sym_attr_getnames, *_sym_attr_get, *_sym_attr_gettarget, *_sym_float,
    *_sym_int, *_sym_parent, *_sym_global, *_sym_attr_modified, *_sym_bang, *_sym_list,
    *_sym_anything, *_sym_fix, *_sym_box, *_sym_nobox, *_sym_typedwrapper, *_sym_filevolume,
    *_sym_hashtab_entry_new, *_sym_hashtab_entry_free, *_sym_hashtab_free, *_sym_P, *_sym_B,
    *_sym_N, *_sym_newobj, *_sym_kel, *_sym_zekra;

KEL_END_C
#endif

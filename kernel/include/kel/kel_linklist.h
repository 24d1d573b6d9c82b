/* Linked lists of objects, with a lock of their own; each list is an object of class "linklist". */
#ifndef KEL_LINKLIST_H
#define KEL_LINKLIST_H
#include "kel_types.h"
KEL_BEGIN_C

typedef struct llelem {
  t_object *thing;
  struct llelem *next;
  struct llelem *prev;
} t_llelem;

typedef struct linklist {
  t_object ob;
  t_atom_long count;
  t_llelem *head;
  t_llelem *tail;
  t_atom_long readonly;
  t_critical lock;
  struct linklist_walk *walks; /* walks in progress, stepped past the nodes removed under them */
} t_linklist;

t_linklist *linklist_new(void);
void linklist_free(t_linklist *x);
t_max_err linklist_chuck(t_linklist *x);
t_atom_long linklist_getsize(t_linklist *x);
t_atom_long linklist_append(t_linklist *x, void *o);
t_atom_long linklist_insertindex(t_linklist *x, void *o, t_atom_long index);
void *linklist_getindex(t_linklist *x, t_atom_long index);
t_atom_long linklist_objptr2index(t_linklist *x, void *p);
t_atom_long linklist_makearray(t_linklist *x, void **a, t_atom_long max);
t_atom_long linklist_deleteindex(t_linklist *x, t_atom_long index);
t_atom_long linklist_chuckindex(t_linklist *x, t_atom_long index);
t_atom_long linklist_chuckptr(t_linklist *x, void *p);
void linklist_clear(t_linklist *x);
void linklist_reverse(t_linklist *x);
void linklist_rotate(t_linklist *x, t_atom_long i);
t_max_err linklist_swap(t_linklist *x, t_atom_long a, t_atom_long b);
void linklist_shuffle(t_linklist *x);
t_atom_long linklist_findfirst(t_linklist *x, void **o, t_atom_long (*cmpfn)(void *, void *), void *cmpdata);
t_max_err linklist_findall(t_linklist *x, t_linklist **out, t_atom_long (*cmpfn)(void *, void *), void *cmpdata);
t_max_err linklist_methodall(t_linklist *x, t_symbol *s, ...);
void *linklist_methodindex(t_linklist *x, t_atom_long i, t_symbol *s, ...);
t_max_err linklist_funall(t_linklist *x, method fun, void *arg);
void *linklist_funindex(t_linklist *x, t_atom_long i, method fun, void *arg);
void linklist_sort(t_linklist *x, t_atom_long (*cmpfn)(void *, void *));
void *linklist_substitute(t_linklist *x, void *p, void *newp);
void *linklist_next(t_linklist *x, void *p, void **next);
void *linklist_prev(t_linklist *x, void *p, void **prev);
void *linklist_last(t_linklist *x, void **item);
void linklist_readonly(t_linklist *x, t_atom_long readonly);
t_atom_long linklist_match(void *a, void *b);
/* The loader's guard against a document loading itself: 1 when the name is in the list,
   otherwise the name's symbol is appended and the answer is 0. */
t_atom_long linklist_loadguard(t_linklist *guard, const char *name);
#define linklist_methodall(...) (linklist_methodall)(__VA_ARGS__, KEL_NULLWORDS16)
#define linklist_methodindex(...) (linklist_methodindex)(__VA_ARGS__, KEL_NULLWORDS16)

KEL_END_C
#endif

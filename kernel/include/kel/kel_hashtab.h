/* Hash tables from symbols to values; each table is an object of class "hashtab". */
#ifndef KEL_HASHTAB_H
#define KEL_HASHTAB_H
#include "kel_types.h"
/* Maps symbol pointers to object pointers through an array of linklist pointers. An entry pairs
   one key with one value and, like the table, starts with a t_object, so a pointer to either can
   be used as an object pointer. */
KEL_BEGIN_C

struct linklist;
typedef struct hashtab {
  t_object ob;
  int32_t slotcount;
  struct linklist **slots;
  int32_t readonly;
} t_hashtab;

typedef struct hashtab_entry {
  t_object ob;
  t_symbol *key;
  t_object *value;
} t_hashtab_entry;

t_hashtab *hashtab_new(t_atom_long slotcount);
t_max_err hashtab_store(t_hashtab *x, t_symbol *key, t_object *val);
t_max_err hashtab_store_safe(t_hashtab *x, t_symbol *key, t_object *val);
t_max_err hashtab_lookup(t_hashtab *x, t_symbol *key, t_object **val);
t_max_err hashtab_delete(t_hashtab *x, t_symbol *key);
t_max_err hashtab_chuckkey(t_hashtab *x, t_symbol *key);
t_max_err hashtab_clear(t_hashtab *x);
t_max_err hashtab_chuck(t_hashtab *x);
t_atom_long hashtab_getsize(t_hashtab *x);
void hashtab_print(t_hashtab *x);
t_max_err hashtab_findfirst(t_hashtab *x, void **o, t_atom_long (*cmpfn)(void *, void *), void *cmpdata);
t_max_err hashtab_funall(t_hashtab *x, method fun, void *arg);
t_max_err hashtab_methodall(t_hashtab *x, t_symbol *s, ...);
t_max_err hashtab_getkeys(t_hashtab *x, t_atom_long *kc, t_symbol ***kv);
void hashtab_readonly(t_hashtab *x, t_atom_long readonly);
void hashtab_free(t_hashtab *x);
/* Appends KEL_NULLWORDS16 after the caller's last argument. This must stay below the prototype,
   which it would otherwise rewrite; the parenthesised name reaches the function without the added
   words. */
#define hashtab_methodall(...) (hashtab_methodall)(__VA_ARGS__, KEL_NULLWORDS16)

KEL_END_C
#endif

// The object system: its start-up, the per-object extras (obex) and the attribute functions
// that work on one object.
#include <cstring>

#include "kel/kel_class.h"
#include "kel/kel_console.h"
#include "kel/kel_dispatch.h"
#include "kel/kel_hashtab.h"
#include "kel/kel_linklist.h"
#include "kel/kel_obex.h"
#include "kel/kel_pool.h"
#include "kel/kel_registry.h"
#include "kel/kel_symbol.h"
#include "kel/kel_utils.h"
#include "kernel_internal.h"
#include "objsys_internal.h"

t_messlist messlist_nonmethod;
t_messlist messlist_free;
t_messlist messlist_attr_getdump;
t_messlist messlist_attr_setvalueof;

namespace {

bool obex_started = false;

t_hashtab **obex_place(void *x) {
  t_class *c = object_class(x);
  if (!c || c->c_obexoffset <= 0) return nullptr;
  return (t_hashtab **)((char *)x + c->c_obexoffset);
}

void set_entry(t_messlist *m, const char *name, method f, int type) {
  std::memset(m, 0, sizeof *m);
  m->m_sym = gensym(name);
  m->m_fun = f;
  m->m_type[0] = (char)type;
}

t_object *own_attribute(void *x, t_symbol *name) {
  t_object *table = nullptr, *attr = nullptr;
  if (object_obex_lookup(x, _sym_attributes, &table) == 0 && table) hashtab_lookup((t_hashtab *)table, name, &attr);
  return attr;
}

// The obex owns the values stored in it: they go with it.
void *free_entry_value(t_hashtab_entry *e, void *) {
  if (e && e->value && object_isvalid(e->value)) freeobject(e->value);
  return nullptr;
}

// The object whose memory an attribute's accessors work on.
void *attribute_target(void *x, t_symbol *name) {
  if (method m = zgetfn(x, _sym_attr_gettarget))
    if (void *target = ((void *(*)(void *, t_symbol *))m)(x, name)) return target;
  return x;
}

}  // namespace

extern "C" {

t_max_err obex_init(void) {
  if (obex_started) return KEL_ERR_NONE;
  obex_started = true;
  commonsyms_init();
  // Seeded from the tick count, as the runtime has always done; every positive seed starts the
  // sequence of seed 1, so runs stay reproducible.
  rerand_seed(1);
  set_entry(&messlist_nonmethod, "nonmethod", (method)nullfn, A_NOTHING);
  set_entry(&messlist_free, "free", (method)object_free, A_NOTHING);
  set_entry(&messlist_attr_getdump, "g_mess_attr_getdump", (method)object_attr_getdump, A_GIMME);
  set_entry(&messlist_attr_setvalueof, "g_mess_attr_setvalueof", (method)object_attr_setvalueof, A_GIMME);
  linklist_classinit();
  hashtab_classinit();
  kel_namespaces = hashtab_new(0);
  if (!kel_namespaces) {
    error("couldn't make class namespace");
    return KEL_ERR_GENERIC;
  }
  class_register(_sym_nobox, linklist_class);
  class_register(_sym_nobox, hashtab_class);
  class_register(_sym_nobox, hashtab_entry_class);
  kel_registry = hashtab_new(1999);
  if (!kel_registry) {
    error("couldn't make registered object namespace");
    return KEL_ERR_GENERIC;
  }
  kel_registry_pmap = hashtab_new(1999);
  registry_init();
  return KEL_ERR_NONE;
}

t_max_err object_obex_lookup(void *x, t_symbol *key, t_object **val) {
  if (!val) return KEL_ERR_GENERIC;
  *val = nullptr;
  t_hashtab **place = x ? obex_place(x) : nullptr;
  if (!place || !*place) return KEL_ERR_GENERIC;
  return hashtab_lookup(*place, key, val);
}

t_max_err object_obex_store(void *x, t_symbol *key, t_object *val) {
  t_hashtab **place = x ? obex_place(x) : nullptr;
  if (!place || !*place) return KEL_ERR_GENERIC;
  return hashtab_store(*place, key, val);
}

t_max_err object_obex_set(void *x, t_hashtab *obex) {
  t_hashtab **place = x ? obex_place(x) : nullptr;
  if (!place) return KEL_ERR_GENERIC;
  *place = obex;
  return KEL_ERR_NONE;
}

t_hashtab *object_obex_get(void *x) {
  t_hashtab **place = x ? obex_place(x) : nullptr;
  return place ? *place : nullptr;
}

void object_obex_free(void *x) {
  t_hashtab **place = x ? obex_place(x) : nullptr;
  if (!place || !*place) return;
  // These values belong to others: taken out before the obex frees what it holds.
  hashtab_chuckkey(*place, _sym_dumpout);
  hashtab_chuckkey(*place, _sym_P);
  hashtab_chuckkey(*place, _sym_B);
  hashtab_funall(*place, (method)free_entry_value, nullptr);
  freeobject(*place);
  *place = nullptr;
}

method object_attr_method(void *x, t_symbol *methodname, void **attr, long *get) {
  if (get) *get = 0;
  t_class *c = object_class(x);
  if (!c || !methodname) return nullptr;
  if (!(c->c_flags & CLASS_FLAG_NOATTRIBUTES))
    if (method m = class_attr_method(c, methodname, attr, get)) return m;
  bool is_get = !std::strncmp(methodname->s_name, "get", 3);
  t_object *a = own_attribute(x, is_get ? gensym(methodname->s_name + 3) : methodname);
  if (!a) return nullptr;
  if (attr) *attr = a;
  if (get) *get = is_get;
  return (method)object_method(a, _sym_getmethod, is_get ? _sym_get : _sym_set);
}

void *object_attr_setvalueof(void *x, t_symbol *s, long ac, t_atom *av) {
  void *attr = nullptr;
  long get = 0;
  method setter = object_attr_method(x, s, &attr, &get);
  if (!setter || get) return (void *)(intptr_t)KEL_ERR_GENERIC;
  void *result = ((void *(*)(void *, void *, long, t_atom *))setter)(attribute_target(x, s), attr, ac, av);
  object_notify(x, _sym_attr_modified, attr);
  return result;
}

void *object_attr_getdump(void *x, t_symbol *s, long, t_atom *) {
  method dump = zgetfn(x, _sym_dumpout);
  if (!dump || !s || std::strlen(s->s_name) < 3) return nullptr;
  void *attr = nullptr;
  long get = 0;
  method getter = object_attr_method(x, s, &attr, &get);
  if (!getter || !get) return nullptr;
  t_symbol *name = gensym(s->s_name + 3);
  long ac = 0;
  t_atom *av = nullptr;
  ((void *(*)(void *, void *, long *, t_atom **))getter)(attribute_target(x, name), attr, &ac, &av);
  ((void *(*)(void *, t_symbol *, long, t_atom *))dump)(x, name, ac, av);
  if (av) kel_freebytes(av, ac * sizeof(t_atom));
  return nullptr;
}

}  // extern "C"

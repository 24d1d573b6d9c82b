// The object system: its start-up, the per-object extras (obex) and the attribute functions
// that work on one object.
#include <algorithm>
#include <cstring>
#include <vector>

#include "kel/kel_attr.h"
#include "kel/kel_class.h"
#include "kel/kel_console.h"
#include "kel/kel_dispatch.h"
#include "kel/kel_hashtab.h"
#include "kel/kel_inout.h"
#include "kel/kel_linklist.h"
#include "kel/kel_obex.h"
#include "kel/kel_pool.h"
#include "kel/kel_registry.h"
#include "kel/kel_symbol.h"
#include "kel/kel_utils.h"
#include "kernel_internal.h"
#include "objsys_internal.h"

// Gives an object a hash table of its own, the obex, kept at an offset its class declares, and
// resolves attributes by looking in the class first and in the object second. The obex functions
// find the table through obex_place, so an object without one yields null or an error code. An
// object's own attributes sit in a second table, stored in the first under _sym_attributes.
// obex_init has to run before the rest, because it makes the symbols, classes and registry tables
// the others use.
t_messlist messlist_nonmethod;
t_messlist messlist_free;
t_messlist messlist_attr_getdump;
t_messlist messlist_attr_setvalueof;

namespace {

bool obex_started = false;

// Answers the address of the slot in the object, so that object_obex_set can fill it. Null means
// an invalid pointer or a class that declares no offset; a slot that exists may still hold null,
// which callers test separately.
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

// The object's own attribute table, made with 13 slots on demand.
t_hashtab *own_attributes(void *x, bool make) {
  t_object *table = nullptr;
  object_obex_lookup(x, _sym_attributes, &table);
  if (!table && make && object_obex_get(x)) {
    table = (t_object *)hashtab_new(13);
    if (table && object_obex_store(x, _sym_attributes, table)) {
      freeobject(table);
      table = nullptr;
    }
  }
  return (t_hashtab *)table;
}

t_object *own_attribute(void *x, t_symbol *name) {
  t_object *attr = nullptr;
  if (t_hashtab *table = own_attributes(x, false)) hashtab_lookup(table, name, &attr);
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

// Each step leans on earlier ones: the entries and class names need the common symbols, the first
// hashtab_new needs the hashtab class, and class_register needs the namespace table. The tester
// comes last, as it creates attributes and registers a class. A repeated call returns at once and
// builds no second set of tables.
t_max_err obex_init(void) {
  if (obex_started) return KEL_ERR_NONE;
  obex_started = true;
  commonsyms_init();
  // Every seed the start-up could take (the tick count, positive or 0) starts the sequence of
  // seed 1: the generator starts there, and runs stay reproducible.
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
  // These classes were set up before the namespace table existed, so they are entered in it only
  // now.
  class_register(_sym_nobox, linklist_class);
  class_register(_sym_nobox, hashtab_class);
  class_register(_sym_nobox, hashtab_entry_class);
  kel_registry = hashtab_new(1999);
  if (!kel_registry) {
    error("couldn't make registered object namespace");
    return KEL_ERR_GENERIC;
  }
  kel_registry_pmap = hashtab_new(1999);
  attribute_classinit();
  registry_init();
  obex_tester_classinit();
  return KEL_ERR_NONE;
}

t_max_err object_obex_lookup(void *x, t_symbol *key, t_object **val) {
  if (!val) return KEL_ERR_GENERIC;
  *val = nullptr;
  t_hashtab **place = x ? obex_place(x) : nullptr;
  if (!place || !*place) return KEL_ERR_GENERIC;
  return hashtab_lookup(*place, key, val);
}

// Fills an obex that exists and makes none. A stored value passes to the obex and is freed with
// it, except under the three keys that object_obex_free takes out first.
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

// The own-attribute table is itself a value in the obex. Its attributes are freed before the last
// walk, which frees the table and leaves no way to reach them. Clearing the slot makes a second
// call return at once.
void object_obex_free(void *x) {
  t_hashtab **place = x ? obex_place(x) : nullptr;
  if (!place || !*place) return;
  // These values belong to others: their entries go (hashtab_delete frees an entry, never its
  // value) before the obex frees what it holds.
  hashtab_delete(*place, _sym_dumpout);
  hashtab_delete(*place, _sym_P);
  hashtab_delete(*place, _sym_B);
  // The object's own attributes go with their table.
  if (t_hashtab *attrs = own_attributes(x, false)) hashtab_funall(attrs, (method)free_entry_value, nullptr);
  hashtab_funall(*place, (method)free_entry_value, nullptr);
  freeobject(*place);
  *place = nullptr;
}

// Finds the accessor for a selector and reports the attribute and the direction. Class attributes
// win over own ones of the same name. Among the own ones, "getgain" is looked up as "gain" and
// sets *get to 1, while "gain" itself asks for the setter and leaves 0.
method object_attr_method(void *x, t_symbol *methodname, void **attr, t_atom_long *get) {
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

void *object_attr_setvalueof(void *x, t_symbol *s, t_atom_long ac, t_atom *av) {
  void *attr = nullptr;
  t_atom_long get = 0;
  method setter = object_attr_method(x, s, &attr, &get);
  if (!setter || get) return (void *)(intptr_t)KEL_ERR_GENERIC;
  t_max_err result = ((attr_setter)setter)(attribute_target(x, s), attr, (t_atom_long)ac, av);
  // Sent after the setter has run, so that a listener reads the new value; the setter's code does
  // not hold it back.
  object_notify(x, _sym_attr_modified, attr);
  return (void *)(intptr_t)result;
}

void *object_attr_getdump(void *x, t_symbol *s, t_atom_long, t_atom *) {
  method dump = zgetfn(x, _sym_dumpout);
  if (!dump || !s || std::strlen(s->s_name) < 3) return nullptr;
  t_symbol *name = gensym(s->s_name + 3);
  t_atom_long ac = 0;
  t_atom *av = nullptr;
  // Without a getter ac stays 0 and av null, and the dump method still gets the name, with no
  // values.
  object_attr_getvalueof(x, name, &ac, &av);
  ((void *(*)(void *, t_symbol *, long, t_atom *))dump)(x, name, ac, av);
  if (av) kel_freebytes(av, (size_t)ac * sizeof(t_atom));
  return nullptr;
}

// Once stored, the attribute belongs to the object and is freed with it; after an error code it
// was not stored and is still the caller's.
t_max_err object_addattr(void *x, t_object *attr) {
  if (!x || !attr) return KEL_ERR_INVALID_PTR;
  auto *name = (t_symbol *)object_method(attr, _sym_getname);
  if (!name) return KEL_ERR_INVALID_PTR;
  t_hashtab *table = own_attributes(x, true);
  if (!table) return KEL_ERR_GENERIC;
  hashtab_store(table, name, attr);
  return KEL_ERR_NONE;
}

t_max_err object_deleteattr(void *x, t_symbol *attrname) {
  if (!x || !attrname) return KEL_ERR_INVALID_PTR;
  t_hashtab *table = own_attributes(x, false);
  if (!table) return KEL_ERR_GENERIC;
  t_object *attr = nullptr;
  if (hashtab_lookup(table, attrname, &attr)) return KEL_ERR_NONE;
  hashtab_delete(table, attrname);
  if (attr && object_isvalid(attr)) freeobject(attr);
  return KEL_ERR_NONE;
}

// Takes the entry out but leaves the attribute alive. The pointer is not handed back, so a caller
// that means to free it has to fetch it beforehand.
t_max_err object_chuckattr(void *x, t_symbol *attrname) {
  if (!x || !attrname) return KEL_ERR_INVALID_PTR;
  t_hashtab *table = own_attributes(x, false);
  if (!table) return KEL_ERR_GENERIC;
  hashtab_delete(table, attrname);
  return KEL_ERR_NONE;
}

// The caller frees the array with *ac * sizeof(t_symbol *). Three class attributes and two own
// ones give five names, the class's first; a name in both tables comes twice. With no names *av
// stays null and the call still succeeds.
t_max_err object_attr_getnames(void *x, t_atom_long *ac, t_symbol ***av) {
  if (!ac || !av) return KEL_ERR_INVALID_PTR;
  *ac = 0;
  *av = nullptr;
  if (method m = zgetfn(x, _sym_attr_getnames)) {
    ((void *(*)(void *, t_atom_long *, t_symbol ***))m)(x, ac, av);
    return KEL_ERR_NONE;
  }
  t_class *c = object_class(x);
  t_hashtab *tables[2] = {c && !(c->c_flags & CLASS_FLAG_NOATTRIBUTES) ? c->c_attributes : nullptr,
                          own_attributes(x, false)};
  std::vector<t_symbol *> names;
  for (t_hashtab *table : tables) {
    t_atom_long n = 0;
    t_symbol **keys = nullptr;
    if (!table || hashtab_getkeys(table, &n, &keys) || !keys) continue;
    names.insert(names.end(), keys, keys + n);
    kel_freebytes(keys, (size_t)n * sizeof(t_symbol *));
  }
  if (names.empty()) return KEL_ERR_NONE;
  *av = (t_symbol **)kel_getbytes(names.size() * sizeof(t_symbol *));
  if (!*av) return KEL_ERR_OUT_OF_MEM;
  std::copy(names.begin(), names.end(), *av);
  *ac = (t_atom_long)names.size();
  return KEL_ERR_NONE;
}

t_object *object_attr_get(void *x, t_symbol *attrname) {
  t_class *c = object_class(x);
  if (!c || !attrname) return nullptr;
  if (!(c->c_flags & CLASS_FLAG_NOATTRIBUTES))
    if (t_object *a = class_attr_get(c, attrname)) return a;
  if (t_object *a = own_attribute(x, attrname)) return a;
  if (method m = zgetfn(x, _sym_attr_get)) return (t_object *)((void *(*)(void *, t_symbol *))m)(x, attrname);
  return nullptr;
}

t_atom_long object_attr_usercanget(void *x, t_symbol *s) {
  t_object *a = object_attr_get(x, s);
  return a ? (t_atom_long)(intptr_t)object_method(a, _sym_usercanget) : 0;
}

t_atom_long object_attr_usercanset(void *x, t_symbol *s) {
  t_object *a = object_attr_get(x, s);
  return a ? (t_atom_long)(intptr_t)object_method(a, _sym_usercanset) : 0;
}

// Without a getter *ac and *av stay untouched, so callers set them to 0 and null first and free
// what they get.
t_max_err object_attr_getvalueof(void *x, t_symbol *s, t_atom_long *ac, t_atom **av) {
  t_object *a = object_attr_get(x, s);
  auto getter = a ? (attr_getter)object_method(a, _sym_getmethod, _sym_get) : nullptr;
  if (!getter) return KEL_ERR_GENERIC;
  return getter(attribute_target(x, s), a, ac, av);
}

void *object_obex_dumpout(void *x, t_symbol *s, t_atom_long argc, t_atom *argv) {
  t_object *out = nullptr;
  object_obex_lookup(x, _sym_dumpout, &out);
  // The obex only borrows the outlet, which may have been freed since, hence the test.
  if (!out || !object_isvalid(out)) return nullptr;
  return outlet_anything((t_outlet *)out, s, (short)argc, argv);
}

t_max_err symbolarray_sort(t_atom_long ac, t_symbol **av) {
  if (ac <= 0 || !av) return KEL_ERR_NONE;
  // Names in unsigned byte order (strcmp's), a prefix first; equal names keep their order.
  std::stable_sort(av, av + ac, [](t_symbol *a, t_symbol *b) { return std::strcmp(a->s_name, b->s_name) < 0; });
  return KEL_ERR_NONE;
}

}  // extern "C"

// Classes: their records and message tables, name spaces, extras, typed wrappers and lookups.
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <vector>

#include "kel/kel_class.h"
#include "kel/kel_console.h"
#include "kel/kel_hashtab.h"
#include "kel/kel_kernel.h"
#include "kel/kel_obex.h"
#include "kel/kel_pool.h"
#include "kel/kel_symbol.h"
#include "kernel_internal.h"

// Builds class records, files them by name and answers lookups on them. kel_namespaces maps a name
// space to a table of its classes, and class_register fails while it is null. class_new makes a
// record with a message table, class_addmethod extends that table, and class_register marks the
// attribute and extras tables read-only before it files the class or hands it to an open builder.
// Entry 0 of a message table is a header that points back to the class, which is how code holding
// only a table finds its owner.
t_hashtab *kel_namespaces = nullptr;

namespace {

// Tables replaced by a larger one stay allocated: objects made earlier still point into them.
std::vector<t_messlist *> &retired_tables = *new std::vector<t_messlist *>;

// Capacities are powers of two from 4 up: 3 entries need 4 and 5 need 8. class_addmethod compares
// two results to learn whether the table is full, so no capacity is stored.
size_t table_capacity(long count) {
  size_t cap = 4;
  while (cap < (size_t)count) cap *= 2;
  return cap;
}

// A message entry from a name, a method and up to 7 argument types ending with 0.
void entry_fill(t_messlist *entry, method m, const char *name, va_list ap) {
  entry->m_sym = gensym(name);
  entry->m_fun = m;
  // At most 7 codes are read into the 8 bytes, so the list always ends with a 0.
  messlist_readtypes(entry->m_type, 7, va_arg(ap, int), ap);
}

t_hashtab *namespace_table(t_symbol *name_space, bool make) {
  if (!kel_namespaces) return nullptr;
  // A null name space means _sym_nobox here, as it does in class_register.
  if (!name_space) name_space = _sym_nobox;
  t_object *table = nullptr;
  hashtab_lookup(kel_namespaces, name_space, &table);
  // With make set, a missing table is created and stored, so even a lookup in an unknown name
  // space leaves an empty table behind. The result can still be null when memory runs out.
  if (!table && make) {
    table = (t_object *)hashtab_new(0);
    if (table) hashtab_store(kel_namespaces, name_space, table);
  }
  return (t_hashtab *)table;
}

t_hashtab *extras_table(t_class *c) {
  // Made on first use, so a class without extras has no table; callers must check for null.
  if (!c->c_extra) c->c_extra = hashtab_new(0);
  return c->c_extra;
}

}  // namespace

void messlist_readtypes(char out[8], int max, int first, va_list ap) {
  std::memset(out, 0, 8);
  int code = first;
  for (int i = 0; i < max && code; i++) {
    out[i] = (char)code;
    // The next argument is fetched only if there is room for it. A caller that passes the full
    // number of types may therefore leave out the closing 0.
    if (i + 1 < max) code = va_arg(ap, int);
  }
}

uint32_t messlist_kind(const t_messlist *entry1) {
  uint32_t kind;
  // The pointer is to entry 1, the first real method, so the header is one step back. The kind
  // sits in the first four bytes of the header's type field.
  std::memcpy(&kind, entry1[-1].m_type, 4);
  return kind;
}

t_messlist *messlist_alloc(t_class *c, long entries, uint32_t kind) {
  // The memory is zeroed, so the entries after the last method already have the null m_sym that
  // ends a search.
  auto *m = (t_messlist *)heap_calloc(table_capacity(entries), sizeof(t_messlist));
  if (!m) return nullptr;
  m[0].m_sym = (t_symbol *)c;
  std::memcpy(m[0].m_type, &kind, 4);
  return m;
}

// The record that owns a class's table: an alias shares the table of the class it names, and
// takes its methods from there, also those added later.
static t_class *class_owner(t_class *c) {
  // The header of a shared table names the class that made it, so an alias leads to that class,
  // and a class with its own table leads to itself.
  t_class *owner = c && c->c_messlist ? (t_class *)c->c_messlist[0].m_sym : nullptr;
  return owner ? owner : c;
}

// A table outgrown by methods added later stays with the objects made before; their lookups
// go to the class's current table, found through the header entry.
t_messlist *messlist_current(t_messlist *entry1) {
  t_class *c = messlist_class(entry1);
  return c && c->c_messlist ? c->c_messlist + 1 : entry1;
}

extern "C" {

t_class *messlist_class(const t_messlist *entry1) { return entry1 ? (t_class *)entry1[-1].m_sym : nullptr; }

t_class *class_new(const char *name, method mnew, method mfree, t_atom_long size, method mmenu, int type, ...) {
  auto *c = (t_class *)kel_getbytes(sizeof(t_class));
  if (!c) return nullptr;
  std::memset(c, 0, sizeof *c);
  c->c_sym = c->c_filename = gensym(name);
  c->c_freefun = mfree;
  c->c_size = (int32_t)size;
  c->c_menufun = mmenu;
  c->c_newmess = (t_creatorentry *)kel_getbytes(sizeof(t_creatorentry));
  if (c->c_newmess) {
    c->c_newmess->c_sym = c->c_sym;
    c->c_newmess->c_fun = mnew;
    va_list ap;
    va_start(ap, type);
    // At most 6 argument types are kept for the creator, with type itself as the first.
    messlist_readtypes(c->c_newmess->c_type, 6, type, ap);
    va_end(ap);
  }
  // Three entries: the header, the built-in classname method and the closing empty entry.
  // c_messcount counts all three.
  c->c_messlist = messlist_alloc(c, 3, KEL_CLASSKIND_OBEX);
  if (!c->c_messlist) {
    post("class_new: could not allocate messlist handle");
    kel_freebytes(c->c_newmess, sizeof(t_creatorentry));
    kel_freebytes(c, sizeof(t_class));
    return nullptr;
  }
  c->c_messlist[1].m_sym = _sym_classname;
  c->c_messlist[1].m_fun = (method)object_classname;
  c->c_messlist[1].m_type[0] = A_CANT;
  c->c_messcount = 3;
  return c;
}

t_max_err class_addmethod(t_class *c, method m, const char *name, ...) {
  if (!c || !c->c_messlist) return KEL_ERR_INVALID_PTR;
  // Adding through an alias changes the owner's table and count, so both records must not be
  // extended separately.
  c = class_owner(c);
  long count = c->c_messcount + 1;
  t_messlist *table = c->c_messlist;
  // Going from 4 entries to 5 changes the capacity from 4 to 8 and forces a new table; going from
  // 5 to 6 does not.
  if (table_capacity(count) != table_capacity(c->c_messcount)) {
    // The kind 0 is only a placeholder: the copy below brings over the old header with the real
    // kind and class pointer.
    table = messlist_alloc(c, count, 0);
    if (!table) return KEL_ERR_OUT_OF_MEM;
    std::memcpy(table, c->c_messlist, c->c_messcount * sizeof(t_messlist));
    // The old table is kept and not freed, because objects made earlier still hold pointers into
    // it; messlist_current leads them to the new one.
    retired_tables.push_back(c->c_messlist);
    c->c_messlist = table;
  }
  va_list ap;
  va_start(ap, name);
  // The new method takes the place of the old closing entry. With a count of 3, count becomes 4,
  // the method goes to index 2 and the new closing entry to index 3.
  entry_fill(&table[count - 2], m, name, ap);
  va_end(ap);
  std::memset(&table[count - 1], 0, sizeof(t_messlist));
  c->c_messcount = (int32_t)count;
  return KEL_ERR_NONE;
}

t_max_err class_addattr(t_class *c, t_object *attr) {
  if (!c || !attr) return KEL_ERR_INVALID_PTR;
  // The attribute object is asked for its own name, which becomes its key; one that gives no name
  // is refused.
  auto *name = (t_symbol *)object_method(attr, _sym_getname);
  if (!name) return KEL_ERR_INVALID_PTR;
  if (!c->c_attributes) c->c_attributes = hashtab_new(0);
  if (!c->c_attributes) return KEL_ERR_GENERIC;
  hashtab_store(c->c_attributes, name, attr);
  return KEL_ERR_NONE;
}

t_max_err class_extra_store(t_class *c, t_symbol *key, t_object *value) {
  if (!c || !key || !value) return KEL_ERR_INVALID_PTR;
  t_hashtab *extras = extras_table(c);
  if (!extras) return KEL_ERR_GENERIC;
  hashtab_store(extras, key, value);
  return KEL_ERR_NONE;
}

t_object *class_extra_lookup(t_class *c, t_symbol *key) {
  t_object *value = nullptr;
  // A missing class, key, table or entry all give null, so callers need no separate check for
  // each.
  if (c && key && c->c_extra) hashtab_lookup(c->c_extra, key, &value);
  return value;
}

t_max_err class_addadornment(t_class *c, t_object *adornment) {
  if (!c || !adornment) return KEL_ERR_INVALID_PTR;
  auto *table = (t_hashtab *)class_extra_lookup(c, _sym_adornments);
  if (!table) {
    table = hashtab_new(0);
    if (!table || class_extra_store(c, _sym_adornments, (t_object *)table)) return KEL_ERR_GENERIC;
  }
  // Adornments are keyed by their class name, and an object without a class goes under
  // _sym_nothing.
  t_symbol *name = object_class(adornment) ? object_classname(adornment) : _sym_nothing;
  hashtab_store(table, name, adornment);
  return KEL_ERR_NONE;
}

t_object *class_adornment_get(t_class *c, t_symbol *classname) {
  auto *table = (t_hashtab *)class_extra_lookup(c, _sym_adornments);
  t_object *value = nullptr;
  if (table) hashtab_lookup(table, classname, &value);
  return value;
}

t_max_err class_addtypedwrapper(t_class *c, method m, const char *name, ...) {
  if (!c || !name) return KEL_ERR_INVALID_PTR;
  auto *table = (t_hashtab *)class_extra_lookup(c, _sym_typedwrapper);
  if (!table) {
    table = hashtab_new(0);
    if (!table || class_extra_store(c, _sym_typedwrapper, (t_object *)table)) return KEL_ERR_GENERIC;
  }
  // The wrapper is a bare message entry cast to an object pointer for storage, so it must never be
  // given to code that treats it as an object.
  auto *entry = (t_messlist *)kel_getbytes(sizeof(t_messlist));
  if (!entry) return KEL_ERR_OUT_OF_MEM;
  va_list ap;
  va_start(ap, name);
  entry_fill(entry, m, name, ap);
  va_end(ap);
  // The entry replaced is a plain record, not an object: it goes back to the pool.
  t_object *old = nullptr;
  // The earlier entry has to be fetched before the store, which would overwrite the only pointer
  // to it. It is returned to the pool only after the table points to the new one.
  hashtab_lookup(table, entry->m_sym, &old);
  hashtab_store_safe(table, entry->m_sym, (t_object *)entry);
  if (old) kel_freebytes(old, sizeof(t_messlist));
  return KEL_ERR_NONE;
}

t_messlist *class_typedwrapper_get(t_class *c, t_symbol *s) {
  auto *table = (t_hashtab *)class_extra_lookup(c, _sym_typedwrapper);
  t_object *entry = nullptr;
  if (table) hashtab_lookup(table, s, &entry);
  return (t_messlist *)entry;
}

t_max_err class_namespace_store(t_symbol *name_space, t_class *c) {
  if (!name_space) name_space = _sym_nobox;
  if (kel_verbose) {
    post("registering class %s in %s", c->c_sym->s_name, name_space->s_name);
    hashtab_print(c->c_attributes);
  }
  t_hashtab *table = namespace_table(name_space, true);
  if (!table) return KEL_ERR_GENERIC;
  t_object *existing = nullptr;
  // The first class filed under a name stays. A second one gets KEL_ERR_DUPLICATE and is neither
  // stored nor freed here.
  if (hashtab_lookup(table, c->c_sym, &existing) == 0) return KEL_ERR_DUPLICATE;
  hashtab_store(table, c->c_sym, (t_object *)c);
  return KEL_ERR_NONE;
}

t_max_err class_register(t_symbol *name_space, t_class *c) {
  if (!c) return KEL_ERR_INVALID_PTR;
  if (!kel_namespaces) return KEL_ERR_GENERIC;
  if (!name_space) name_space = _sym_nobox;
  // Done before the paths part, so both tables are marked whether the class is filed now or later
  // by the builder.
  if (c->c_attributes) hashtab_readonly(c->c_attributes, 1);
  if (c->c_extra) hashtab_readonly(c->c_extra, 1);
  // A class goes to "box" if it has the flag or if that name space is asked for. The flag
  // outweighs the argument: a flagged class passed with a null name space still ends up in "box".
  if (!(c->c_flags & CLASS_FLAG_BOX) && name_space != _sym_box) return class_namespace_store(name_space, c);
  c->c_flags |= CLASS_FLAG_BOX;
  // The loader's builder registers the class in "box" when it closes; with none open (a class
  // made outside an external's main) it is registered at once.
  if (class_builder_isopen()) {
    class_builder_load(c);
    // Success here means only that the builder has taken the class; it is not yet in the name
    // space, so a duplicate name does not show in this result.
    return KEL_ERR_NONE;
  }
  return class_namespace_store(_sym_box, c);
}

t_class *class_findbyname(t_symbol *name_space, t_symbol *classname) {
  t_hashtab *table = namespace_table(name_space, true);
  t_object *c = nullptr;
  if (table && classname) hashtab_lookup(table, classname, &c);
  return (t_class *)c;
}

static t_atom_long class_name_nocase_equal(void *c, void *name) {
  return !strcasecmp(((t_class *)c)->c_sym->s_name, ((t_symbol *)name)->s_name);
}

t_class *class_findbyname_nocase(t_symbol *name_space, t_symbol *classname) {
  // An exact match wins, so "Foo" is found as itself even if "foo" is also present. The scan that
  // ignores case runs only when the exact lookup fails.
  if (t_class *c = class_findbyname(name_space, classname)) return c;
  t_hashtab *table = namespace_table(name_space, true);
  void *found = nullptr;
  if (table && classname) hashtab_findfirst(table, &found, class_name_nocase_equal, classname);
  return (t_class *)found;
}

t_max_err class_namespace_getclasses(t_symbol *name_space, t_atom_long *count, t_symbol ***classnames) {
  return hashtab_getkeys(namespace_table(name_space, true), count, classnames);
}

t_messlist *class_mess(t_class *c, t_symbol *s) {
  if (!c || !c->c_messlist) return &messlist_nonmethod;
  c = class_owner(c);
  for (t_messlist *m = c->c_messlist + 1; m->m_sym; m++)
    if (m->m_sym == s) return m;
  // Tested after the table, so a class that adds its own "free" method gets that one and not the
  // default.
  if (s == _sym_free) return &messlist_free;
  return nullptr;
}

method class_method(t_class *c, t_symbol *s) {
  if (!c || !c->c_messlist) return (method)nullfn;
  t_messlist *m = class_mess(c, s);
  // Unlike class_mess, this never passes on the null for an unknown message: the caller gets
  // nullfn.
  return m ? m->m_fun : (method)nullfn;
}

t_object *class_attr_get(t_class *c, t_symbol *attrname) {
  t_object *attr = nullptr;
  if (c && attrname && c->c_attributes) hashtab_lookup(c->c_attributes, attrname, &attr);
  return attr;
}

method class_attr_method(t_class *c, t_symbol *s, void **attr, t_atom_long *get) {
  if (!c || !s || !c->c_attributes) return nullptr;
  // "getcolor" asks for the getter of "color", and "color" for its setter. The prefix alone
  // decides, so "getaway" is taken as the getter of "away".
  bool is_get = !std::strncmp(s->s_name, "get", 3);
  t_object *a = class_attr_get(c, is_get ? gensym(s->s_name + 3) : s);
  if (!a) return nullptr;
  // Both outputs are optional and are written only once the attribute is found; on the earlier
  // null returns they keep their old values.
  if (attr) *attr = a;
  if (get) *get = is_get ? 1 : 0;
  return (method)object_method(a, _sym_getmethod, is_get ? _sym_get : _sym_set);
}

t_symbol *class_nameget(t_class *c) { return c ? c->c_sym : nullptr; }
t_atom_long class_obexoffset_get(t_class *c) { return c ? c->c_obexoffset : 0; }
void class_obexoffset_set(t_class *c, t_atom_long offset) {
  if (c) c->c_obexoffset = (int32_t)offset;
}

t_max_err class_free(t_class *c) {
  if (!c) return KEL_ERR_INVALID_PTR;
  // The message table came from heap_calloc and goes back through heap_free, while the records
  // from kel_getbytes are returned with their exact sizes. Tables retired by class_addmethod are
  // left alone.
  heap_free(c->c_messlist);
  // The attribute and extras tables are objects themselves, and freeobject is called only on one
  // whose o_messlist is set.
  if (c->c_attributes && ((t_object *)c->c_attributes)->o_messlist) freeobject(c->c_attributes);
  if (c->c_extra && ((t_object *)c->c_extra)->o_messlist) freeobject(c->c_extra);
  if (c->c_newmess) kel_freebytes(c->c_newmess, sizeof(t_creatorentry));
  kel_freebytes(c, sizeof(t_class));
  return KEL_ERR_NONE;
}

}  // extern "C"

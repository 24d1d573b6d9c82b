// Dictionaries: a linked list of entries (key symbol and one atom, owning the object of an
// object atom), and dictarray, an array of atoms held in an object atom.
#include <cstdlib>
#include <cstring>

#include "kernel_internal.h"
#include "kel/kel_atom.h"
#include "kel/kel_class.h"
#include "kel/kel_dict.h"
#include "kel/kel_linklist.h"
#include "kel/kel_pool.h"
#include "kel/kel_symbol.h"

namespace {

// One key-value pair, kept as an element of the linked list that is the dictionary. Whoever
// appends an object atom hands that object over, since entry_free frees it along with the entry.
struct t_dict_entry {
  t_tinyobject ob;
  t_symbol *key;
  t_atom value;
};

// The atoms come from the C heap, because element_for_set grows them with realloc. Indexes from 0
// to count - 1 are valid, and an object in one of them belongs to the array.
struct t_dictarray {
  t_tinyobject ob;
  t_atom *atoms;
  t_atom_long count;
};

// The validity test passes over an object that was already freed elsewhere. Since a held object
// may itself be a dictionary or an array, freeing one value can free a whole tree.
void free_held(const t_atom *a) {
  if (a->a_type == A_OBJ && a->a_w.w_obj && object_isvalid(a->a_w.w_obj)) freeobject(a->a_w.w_obj);
}

void entry_free(t_dict_entry *e) { free_held(&e->value); }

// The held objects go first, while the atoms naming them are still readable. The block must go
// back through std::free, as it did not come from kel_getbytes.
void dictarray_free(t_dictarray *x) {
  for (t_atom_long i = 0; i < x->count; i++) free_held(&x->atoms[i]);
  kel_heapcall = 1;
  std::free(x->atoms);
  kel_heapcall = 0;
  x->atoms = nullptr;
  x->count = 0;
}

// The two classes have the empty name.
t_class *entry_class() {
  // The class is made at the first call and kept, even when the result is null, so callers test
  // for null before allocating.
  static t_class *c = kernel_smallclass("", (method)entry_free, sizeof(t_dict_entry));
  return c;
}
t_class *array_class() {
  static t_class *c = kernel_smallclass("", (method)dictarray_free, sizeof(t_dictarray));
  return c;
}

// Keys match by address, not by text, which works because gensym gives the same symbol for the
// same text.
t_atom_long has_key(void *e, void *key) { return ((t_dict_entry *)e)->key == key; }

t_dict_entry *find(t_dict *d, t_symbol *key) {
  void *found = nullptr;
  if (d && key) linklist_findfirst(d, &found, has_key, key);
  return (t_dict_entry *)found;
}

// The validity test must come before object_class, which would otherwise read a freed object.
// Comparing the class pointer tells arrays apart, since their class name is empty.
t_dictarray *held_array(const t_atom *holder) {
  if (!holder || holder->a_type != A_OBJ) return nullptr;
  t_object *o = holder->a_w.w_obj;
  if (!o || !object_isvalid(o) || object_class(o) != array_class()) return nullptr;
  return (t_dictarray *)o;
}

const t_atom *element(const t_atom *holder, t_atom_long index) {
  t_dictarray *x = held_array(holder);
  return x && index >= 0 && index < x->count ? &x->atoms[index] : nullptr;
}

// Grows the array to take the index; elements between the old end and it are set to none.
t_atom *element_for_set(t_atom *holder, t_atom_long index) {
  t_dictarray *x = held_array(holder);
  if (!x || index < 0) return nullptr;
  if (index >= x->count) {
    // With count 2 and index 5, n is 6 and the four atoms 2 to 5 are zeroed, so the element about
    // to be set also reads as none. If realloc fails, the old block and count stay as they were.
    size_t n = (size_t)index + 1;
    kel_heapcall = 1;
    auto *grown = (t_atom *)std::realloc(x->atoms, n * sizeof(t_atom));
    kel_heapcall = 0;
    if (!grown) return nullptr;
    std::memset(grown + x->count, 0, (n - (size_t)x->count) * sizeof(t_atom));
    x->atoms = grown;
    x->count = (t_atom_long)n;
  }
  return &x->atoms[index];
}

}  // namespace

extern "C" {

t_dict *dict_new(t_atom *a) {
  t_dict *d = linklist_new();
  if (a) atom_setobj(a, d);
  return d;
}

// No search for the key is made first, so appending a key twice leaves two entries. When -1 comes
// back because no entry could be made, the caller still owns the object in the atom.
t_atom_long dict_appendatom2(t_dict *d, t_symbol *key, const t_atom *a) {
  if (!d || !key || !a || !entry_class()) return -1;
  auto *e = (t_dict_entry *)object_alloc(entry_class());
  if (!e) return -1;
  e->key = key;
  e->value = *a;
  return linklist_append(d, e);
}

t_atom_long dict_appendatom(t_dict *d, const char *key, const t_atom *a) {
  return key ? dict_appendatom2(d, gensym(key), a) : -1;
}

t_atom_long dict_appendlong(t_dict *d, const char *key, t_atom_long v) {
  t_atom a;
  atom_setlong(&a, v);
  return dict_appendatom(d, key, &a);
}

t_atom_long dict_appendfloat(t_dict *d, const char *key, double v) {
  t_atom a;
  atom_setfloat(&a, v);
  return dict_appendatom(d, key, &a);
}

t_atom_long dict_appendsym(t_dict *d, const char *key, t_symbol *v) {
  t_atom a;
  atom_setsym(&a, v);
  return dict_appendatom(d, key, &a);
}

// A missing key gives KEL_ERR_GENERIC and a value that is not a number KEL_ERR_INVALID_PTR; both
// leave v untouched. A null v just tests for a number.
t_max_err dict_getlong(t_dict *d, const char *key, t_atom_long *v) {
  t_dict_entry *e = key ? find(d, gensym(key)) : nullptr;
  if (!e) return KEL_ERR_GENERIC;
  if (e->value.a_type != A_LONG && e->value.a_type != A_FLOAT) return KEL_ERR_INVALID_PTR;
  if (v) *v = atom_getlong(&e->value);
  return KEL_ERR_NONE;
}

t_max_err dict_getfloat(t_dict *d, const char *key, double *v) {
  t_dict_entry *e = key ? find(d, gensym(key)) : nullptr;
  if (!e) return KEL_ERR_GENERIC;
  if (e->value.a_type != A_LONG && e->value.a_type != A_FLOAT) return KEL_ERR_INVALID_PTR;
  if (v) *v = atom_getfloat(&e->value);
  return KEL_ERR_NONE;
}

t_max_err dict_getsym(t_dict *d, const char *key, t_symbol **v) {
  t_dict_entry *e = key ? find(d, gensym(key)) : nullptr;
  if (!e) return KEL_ERR_GENERIC;
  if (e->value.a_type != A_SYM) return KEL_ERR_INVALID_PTR;
  if (v) *v = e->value.a_w.w_sym;
  return KEL_ERR_NONE;
}

// The atom is copied but an object in it is not: the entry still owns it, so the caller must not
// free it.
t_max_err dict_getatom2(t_dict *d, t_symbol *key, t_atom *a) {
  t_dict_entry *e = find(d, key);
  if (!e) return KEL_ERR_GENERIC;
  if (a) *a = e->value;
  return KEL_ERR_NONE;
}

t_max_err dict_getatom(t_dict *d, const char *key, t_atom *a) { return key ? dict_getatom2(d, gensym(key), a) : -1; }

t_atom_long dict_entryisarray(t_dict *d, t_symbol *key) {
  t_dict_entry *e = find(d, key);
  return e && held_array(&e->value) ? 1 : 0;
}

t_atom_long dict_entryisdict(t_dict *d, t_symbol *key) {
  t_dict_entry *e = find(d, key);
  if (!e || e->value.a_type != A_OBJ || !e->value.a_w.w_obj || !object_isvalid(e->value.a_w.w_obj)) return 0;
  // A dictionary is a plain linked list with no class of its own, so any list object held here
  // counts as one.
  return object_classname(e->value.a_w.w_obj) == gensym("linklist") ? 1 : 0;
}

t_atom_long dict_getentrycount(t_dict *d) { return linklist_getsize(d); }

// The atoms of av are copied as they are, so the array takes over their objects. A null av leaves
// all count elements none, and a count of 0 or less makes an empty array that can grow later.
t_object *dictarray_new(t_atom_long count, const t_atom *av, t_atom *holder) {
  if (!array_class()) return nullptr;
  auto *x = (t_dictarray *)object_alloc(array_class());
  if (!x) return nullptr;
  if (count > 0) {
    kel_heapcall = 1;
    x->atoms = (t_atom *)std::calloc((size_t)count, sizeof(t_atom));
    kel_heapcall = 0;
    if (!x->atoms) {
      freeobject(x);
      return nullptr;
    }
    if (av) std::memcpy(x->atoms, av, (size_t)count * sizeof(t_atom));
    // Set only once the block exists, so that after a failed calloc the freeing above finds no
    // elements to visit.
    x->count = count;
  }
  if (holder) atom_setobj(holder, x);
  return (t_object *)x;
}

void dictarray_setsym(t_atom *holder, t_atom_long index, t_symbol *s) {
  t_atom a;
  atom_setsym(&a, s);
  dictarray_setatom(holder, index, &a);
}

void dictarray_setlong(t_atom *holder, t_atom_long index, t_atom_long v) {
  t_atom a;
  atom_setlong(&a, v);
  dictarray_setatom(holder, index, &a);
}

// A null atom, a negative index or a holder without an array is ignored silently; an index past
// the end grows the array.
void dictarray_setatom(t_atom *holder, t_atom_long index, const t_atom *a) {
  if (!a) return;
  t_atom *e = element_for_set(holder, index);
  if (!e) return;
  // The array owns the object the element held: it goes, unless it is the new value too.
  const t_atom old = *e;
  *e = *a;
  if (!(a->a_type == A_OBJ && old.a_type == A_OBJ && a->a_w.w_obj == old.a_w.w_obj)) free_held(&old);
}

t_max_err dictarray_getsym(const t_atom *holder, t_atom_long index, t_symbol **s) {
  const t_atom *e = element(holder, index);
  if (!e) return KEL_ERR_GENERIC;
  if (e->a_type != A_SYM) return KEL_ERR_INVALID_PTR;
  if (s) *s = e->a_w.w_sym;
  return KEL_ERR_NONE;
}

t_max_err dictarray_getlong(const t_atom *holder, t_atom_long index, t_atom_long *v) {
  const t_atom *e = element(holder, index);
  if (!e) return KEL_ERR_GENERIC;
  if (e->a_type != A_LONG && e->a_type != A_FLOAT) return KEL_ERR_INVALID_PTR;
  if (v) *v = atom_getlong(e);
  return KEL_ERR_NONE;
}

// The result 0 stands both for an element set to none and for an index out of range;
// dictarray_getatom tells them apart by its error.
t_atom_long dictarray_gettype(const t_atom *holder, t_atom_long index) {
  const t_atom *e = element(holder, index);
  return e ? e->a_type : 0;
}

t_max_err dictarray_getatom(const t_atom *holder, t_atom_long index, t_atom *a) {
  const t_atom *e = element(holder, index);
  if (!e) return KEL_ERR_GENERIC;
  if (a) *a = *e;
  return KEL_ERR_NONE;
}

t_max_err dictarray_getlength(const t_atom *holder, t_atom_long *count) {
  t_dictarray *x = held_array(holder);
  if (!x) return KEL_ERR_GENERIC;
  if (count) *count = x->count;
  return KEL_ERR_NONE;
}

}  // extern "C"

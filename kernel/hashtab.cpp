// Hash tables from symbols to values: a slot per key address, each slot a linked list of
// entry objects made on first use. A table is itself an object of class "hashtab".
#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "kel/kel_class.h"
#include "kel/kel_console.h"
#include "kel/kel_hashtab.h"
#include "kel/kel_linklist.h"
#include "kel/kel_obex.h"
#include "kel/kel_pool.h"
#include "kel/kel_registry.h"
#include "kernel_internal.h"

t_class *hashtab_class = nullptr;
t_class *hashtab_entry_class = nullptr;

namespace {

constexpr long kMaxSlots = 8191;

long slot_of(t_hashtab *x, t_symbol *key) { return key ? (long)((uintptr_t)key % (uintptr_t)x->slotcount) : 0; }

t_atom_long entry_has_key(void *entry, void *key) { return key && ((t_hashtab_entry *)entry)->key == key; }

t_hashtab_entry *find_entry(t_hashtab *x, t_symbol *key, t_linklist **list) {
  t_linklist *l = x->slots ? x->slots[slot_of(x, key)] : nullptr;
  if (list) *list = l;
  void *found = nullptr;
  if (l) linklist_findfirst(l, &found, entry_has_key, key);
  return (t_hashtab_entry *)found;
}

void *entry_free(t_hashtab_entry *) { return nullptr; }  // an entry never frees its value

t_max_err store(t_hashtab *x, t_symbol *key, t_object *val, bool free_old) {
  if (!x) return KEL_ERR_GENERIC;
  if (t_hashtab_entry *e = find_entry(x, key, nullptr)) {
    t_object *old = e->value;
    e->value = val;
    // Values may be plain words: only a live object is freed.
    if (free_old && old && old != val && object_isvalid(old)) object_free(old);
  } else {
    long slot = slot_of(x, key);
    if (!x->slots[slot]) {
      x->slots[slot] = linklist_new();
      if (!x->slots[slot]) return KEL_ERR_NONE;
      if (x->readonly) linklist_readonly(x->slots[slot], 1);
    }
    auto *entry = (t_hashtab_entry *)object_alloc(hashtab_entry_class);
    if (!entry) return KEL_ERR_NONE;
    entry->key = key;
    entry->value = val;
    linklist_append(x->slots[slot], entry);
  }
  object_notify(x, _sym_hashtab_entry_new, key);
  return KEL_ERR_NONE;
}

// Frees every slot list with its entries; the values are never freed here. (Entries are the
// table's own records, so even chuck frees them: only the values belong to the caller.)
void free_slots(t_hashtab *x) {
  for (long i = 0; i < x->slotcount; i++) {
    t_linklist *l = x->slots[i];
    if (!l) continue;
    x->slots[i] = nullptr;
    freeobject(l);
  }
  object_notify(x, _sym_hashtab_free, nullptr);
}

}  // namespace

extern "C" {

void hashtab_classinit(void) {
  if (hashtab_class) return;
  t_class *c = class_new("hashtab", (method)hashtab_new, (method)hashtab_free, sizeof(t_hashtab), nullptr,
                         A_DEFLONG, 0);
  struct {
    const char *name;
    method fn;
  } methods[] = {
      {"store", (method)hashtab_store}, {"lookup", (method)hashtab_lookup}, {"delete", (method)hashtab_delete},
      {"chuckkey", (method)hashtab_chuckkey}, {"clear", (method)hashtab_clear}, {"chuck", (method)hashtab_chuck},
      {"getsize", (method)hashtab_getsize}, {"print", (method)hashtab_print},
      {"findfirst", (method)hashtab_findfirst}, {"funall", (method)hashtab_funall},
      {"methodall", (method)(hashtab_methodall)}, {"getkeys", (method)hashtab_getkeys},
  };
  for (auto &m : methods) class_addmethod(c, m.fn, m.name, A_CANT, 0);
  class_addmethod(c, (method)method_true, "class_hashtab", A_CANT, 0);
  hashtab_class = c;
  hashtab_entry_class =
      class_new("hashtab_entry", nullptr, (method)entry_free, sizeof(t_hashtab_entry), nullptr, 0);
}

t_hashtab *hashtab_new(t_atom_long slotcount) {
  if (!hashtab_class) hashtab_classinit();
  if (slotcount <= 0) slotcount = 57;
  if (!(slotcount & 1)) slotcount++;
  if (slotcount > kMaxSlots) return nullptr;
  auto *x = (t_hashtab *)object_alloc(hashtab_class);
  if (!x) return nullptr;
  x->slotcount = (int32_t)slotcount;
  x->readonly = 0;
  x->slots = (t_linklist **)kel_getbytes(slotcount * sizeof(t_linklist *));
  if (!x->slots) {
    freeobject(x);
    return nullptr;
  }
  std::memset(x->slots, 0, slotcount * sizeof(t_linklist *));
  return x;
}

t_max_err hashtab_store(t_hashtab *x, t_symbol *key, t_object *val) { return store(x, key, val, true); }
t_max_err hashtab_store_safe(t_hashtab *x, t_symbol *key, t_object *val) { return store(x, key, val, false); }

t_max_err hashtab_lookup(t_hashtab *x, t_symbol *key, t_object **val) {
  if (!val) return KEL_ERR_GENERIC;
  *val = nullptr;
  if (!x) return KEL_ERR_GENERIC;
  t_hashtab_entry *e = find_entry(x, key, nullptr);
  if (!e) return KEL_ERR_GENERIC;
  *val = e->value;
  return KEL_ERR_NONE;
}

t_max_err hashtab_delete(t_hashtab *x, t_symbol *key) {
  if (!x) return KEL_ERR_GENERIC;
  t_linklist *l;
  t_hashtab_entry *e = find_entry(x, key, &l);
  if (!e) return KEL_ERR_GENERIC;
  linklist_chuckptr(l, e);
  freeobject(e);
  object_notify(x, _sym_hashtab_entry_free, key);
  return KEL_ERR_NONE;
}

t_max_err hashtab_chuckkey(t_hashtab *x, t_symbol *key) {
  if (!x) return KEL_ERR_GENERIC;
  t_linklist *l;
  t_hashtab_entry *e = find_entry(x, key, &l);
  if (!e) return KEL_ERR_GENERIC;
  linklist_chuckptr(l, e);
  object_notify(x, _sym_hashtab_entry_free, key);
  return KEL_ERR_NONE;
}

t_max_err hashtab_clear(t_hashtab *x) {
  if (!x) return KEL_ERR_GENERIC;
  free_slots(x);
  return KEL_ERR_NONE;
}

t_max_err hashtab_chuck(t_hashtab *x) {
  if (!x) return KEL_ERR_GENERIC;
  free_slots(x);
  kel_freebytes(x->slots, x->slotcount * sizeof(t_linklist *));
  x->slots = nullptr;
  freeobject(x);
  return KEL_ERR_NONE;
}

void hashtab_free(t_hashtab *x) {
  if (!x || !x->slots) return;
  free_slots(x);
  kel_freebytes(x->slots, x->slotcount * sizeof(t_linklist *));
  x->slots = nullptr;
}

t_atom_long hashtab_getsize(t_hashtab *x) {
  if (!x || !x->slots) return 0;
  t_atom_long n = 0;
  for (long i = 0; i < x->slotcount; i++) n += linklist_getsize(x->slots[i]);
  return n;
}

void hashtab_print(t_hashtab *x) {
  if (!x || !x->slots) return;
  long total = 0, used = 0, most = 0;
  for (long i = 0; i < x->slotcount; i++) {
    long n = linklist_getsize(x->slots[i]);
    if (!n) continue;
    post("slot[%d] contains %d entries", (int)i, (int)n);
    total += n;
    used++;
    if (n > most) most = n;
  }
  post("total size is %d entries", (int)total);
  post("using %d out of %d slots", (int)used, (int)x->slotcount);
  post("average entries per non-empty slot is %f", used ? (double)total / used : 0.0);
  post("maximum entries in a slot is %d", (int)most);
}

struct FindArgs {
  t_atom_long (*test)(void *, void *);
  void *arg;
};

static t_atom_long entry_value_matches(void *entry, void *args) {
  auto *f = (FindArgs *)args;
  return f->test(((t_hashtab_entry *)entry)->value, f->arg);
}

t_max_err hashtab_findfirst(t_hashtab *x, void **o, t_atom_long (*cmpfn)(void *, void *), void *cmpdata) {
  if (o) *o = nullptr;
  if (!x || !o || !cmpfn || !x->slots) return KEL_ERR_GENERIC;
  FindArgs args{cmpfn, cmpdata};
  for (long i = 0; i < x->slotcount; i++) {
    void *entry = nullptr;
    if (x->slots[i] && linklist_findfirst(x->slots[i], &entry, entry_value_matches, &args) >= 0) {
      *o = ((t_hashtab_entry *)entry)->value;
      return KEL_ERR_NONE;
    }
  }
  return KEL_ERR_GENERIC;
}

t_max_err hashtab_funall(t_hashtab *x, method fun, void *arg) {
  if (!x || !x->slots) return KEL_ERR_NONE;
  for (long i = 0; i < x->slotcount; i++)
    if (x->slots[i]) linklist_funall(x->slots[i], fun, arg);
  return KEL_ERR_NONE;
}

t_max_err(hashtab_methodall)(t_hashtab *x, t_symbol *s, ...) {
  if (!x || !x->slots) return KEL_ERR_NONE;
  void *w[16];
  va_list ap;
  va_start(ap, s);
  words_read(ap, w);
  va_end(ap);
  for (long i = 0; i < x->slotcount; i++)
    if (x->slots[i])
      (linklist_methodall)(x->slots[i], s, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11],
                           w[12], w[13], w[14], w[15]);
  return KEL_ERR_NONE;
}

t_max_err hashtab_getkeys(t_hashtab *x, t_atom_long *kc, t_symbol ***kv) {
  t_atom_long size = hashtab_getsize(x);
  if (!kc || !kv) return KEL_ERR_GENERIC;
  if (!size) {
    *kc = 0;
    *kv = nullptr;
    return KEL_ERR_NONE;
  }
  if (!*kc || !*kv) {
    *kv = (t_symbol **)kel_getbytes(size * sizeof(t_symbol *));
    if (!*kv) {
      *kc = 0;
      return KEL_ERR_OUT_OF_MEM;
    }
    *kc = size;
  }
  long n = 0;
  for (long i = 0; i < x->slotcount && n < *kc; i++) {
    t_linklist *l = x->slots[i];
    for (long j = 0; l && j < linklist_getsize(l) && n < *kc; j++)
      (*kv)[n++] = ((t_hashtab_entry *)linklist_getindex(l, j))->key;
  }
  *kc = n;
  return KEL_ERR_NONE;
}

void hashtab_readonly(t_hashtab *x, t_atom_long readonly) {
  if (!x) return;
  x->readonly = (int32_t)readonly;
  if (x->slots)
    for (long i = 0; i < x->slotcount; i++)
      if (x->slots[i]) linklist_readonly(x->slots[i], readonly);
}

}  // extern "C"

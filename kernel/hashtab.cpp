// Hash tables from symbols to values: a slot per key address, each slot a linked list of
// entry objects made on first use. A table is itself an object of class "hashtab".
#include <atomic>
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

// Slot pointers are read and written atomically: a slot's list may appear while others read.
std::atomic_ref<t_linklist *> slot_ref(t_hashtab *x, long slot) {
  return std::atomic_ref<t_linklist *>(x->slots[slot]);
}

t_linklist *slot_at(t_hashtab *x, long slot) { return slot_ref(x, slot).load(std::memory_order_acquire); }

t_linklist *slot_list(t_hashtab *x, t_symbol *key) {
  return x->slots ? slot_ref(x, slot_of(x, key)).load(std::memory_order_acquire) : nullptr;
}

// A slot's list is made on first use and published once: of two threads making it at the same
// moment one wins and the other frees its own.
t_linklist *slot_list_make(t_hashtab *x, t_symbol *key) {
  long slot = slot_of(x, key);
  t_linklist *l = slot_ref(x, slot).load(std::memory_order_acquire);
  if (l) return l;
  t_linklist *fresh = linklist_new();
  if (!fresh) return nullptr;
  if (x->readonly) linklist_readonly(fresh, 1);
  if (slot_ref(x, slot).compare_exchange_strong(l, fresh, std::memory_order_acq_rel)) return fresh;
  freeobject(fresh);
  return l;
}

// The entry of a key in its slot's list; the caller holds the list.
t_hashtab_entry *entry_in(t_linklist *l, t_symbol *key) {
  if (!key) return nullptr;
  for (t_llelem *n = l->head; n; n = n->next)
    if (((t_hashtab_entry *)n->thing)->key == key) return (t_hashtab_entry *)n->thing;
  return nullptr;
}

void *entry_free(t_hashtab_entry *) { return nullptr; }  // an entry never frees its value

// Finding the key and changing its entry are one step under the slot list's lock; what is
// freed is freed after the lock is left.
t_max_err store(t_hashtab *x, t_symbol *key, t_object *val, bool free_old) {
  if (!x || !x->slots) return KEL_ERR_GENERIC;
  t_linklist *l = slot_list_make(x, key);
  if (!l) return KEL_ERR_NONE;
  t_object *old = nullptr;
  {
    linklist_hold hold(l);
    if (t_hashtab_entry *e = entry_in(l, key)) {
      old = e->value;
      e->value = val;
    } else {
      auto *entry = (t_hashtab_entry *)object_alloc(hashtab_entry_class);
      if (!entry) return KEL_ERR_NONE;
      entry->key = key;
      entry->value = val;
      linklist_append(l, entry);
    }
  }
  // Values may be plain words: only a live object is freed.
  if (free_old && old && old != val && object_isvalid(old)) object_free(old);
  object_notify(x, _sym_hashtab_entry_new, key);
  return KEL_ERR_NONE;
}

// Takes the key's entry out of its slot; null when absent.
t_hashtab_entry *take_entry(t_hashtab *x, t_symbol *key) {
  t_linklist *l = slot_list(x, key);
  if (!l) return nullptr;
  linklist_hold hold(l);
  t_hashtab_entry *e = entry_in(l, key);
  if (e) linklist_chuckptr(l, e);
  return e;
}

// Frees every slot list with its entries; the values are never freed here. (Entries are the
// table's own records, so even chuck frees them: only the values belong to the caller.)
void free_slots(t_hashtab *x) {
  for (long i = 0; i < x->slotcount; i++) {
    t_linklist *l = slot_ref(x, i).exchange(nullptr, std::memory_order_acq_rel);
    if (l) freeobject(l);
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
  t_linklist *l = slot_list(x, key);
  if (!l) return KEL_ERR_GENERIC;
  linklist_hold hold(l);
  t_hashtab_entry *e = entry_in(l, key);
  if (!e) return KEL_ERR_GENERIC;
  *val = e->value;
  return KEL_ERR_NONE;
}

t_max_err hashtab_delete(t_hashtab *x, t_symbol *key) {
  if (!x) return KEL_ERR_GENERIC;
  t_hashtab_entry *e = take_entry(x, key);
  if (!e) return KEL_ERR_GENERIC;
  freeobject(e);
  object_notify(x, _sym_hashtab_entry_free, key);
  return KEL_ERR_NONE;
}

t_max_err hashtab_chuckkey(t_hashtab *x, t_symbol *key) {
  if (!x) return KEL_ERR_GENERIC;
  if (!take_entry(x, key)) return KEL_ERR_GENERIC;
  object_notify(x, _sym_hashtab_entry_free, key);
  return KEL_ERR_NONE;
}

// The slot lists stay, emptied: a thread storing at the same moment may hold one of them.
t_max_err hashtab_clear(t_hashtab *x) {
  if (!x) return KEL_ERR_GENERIC;
  if (x->slots)
    for (long i = 0; i < x->slotcount; i++)
      if (t_linklist *l = slot_ref(x, i).load(std::memory_order_acquire)) linklist_nodes_free(linklist_detach(l), true);
  object_notify(x, _sym_hashtab_free, nullptr);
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
  for (long i = 0; i < x->slotcount; i++) n += linklist_getsize(slot_at(x, i));
  return n;
}

void hashtab_print(t_hashtab *x) {
  if (!x || !x->slots) return;
  long total = 0, used = 0, most = 0;
  for (long i = 0; i < x->slotcount; i++) {
    long n = linklist_getsize(slot_at(x, i));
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
  t_object *found;
};

// Keeps the value it matched: the entry is read only under its list's lock.
static t_atom_long entry_value_matches(void *entry, void *args) {
  auto *f = (FindArgs *)args;
  t_object *value = ((t_hashtab_entry *)entry)->value;
  if (!f->test(value, f->arg)) return 0;
  f->found = value;
  return 1;
}

t_max_err hashtab_findfirst(t_hashtab *x, void **o, t_atom_long (*cmpfn)(void *, void *), void *cmpdata) {
  if (o) *o = nullptr;
  if (!x || !o || !cmpfn || !x->slots) return KEL_ERR_GENERIC;
  FindArgs args{cmpfn, cmpdata, nullptr};
  for (long i = 0; i < x->slotcount; i++) {
    void *entry = nullptr;
    if (linklist_findfirst(slot_at(x, i), &entry, entry_value_matches, &args) >= 0) {
      *o = args.found;
      return KEL_ERR_NONE;
    }
  }
  return KEL_ERR_GENERIC;
}

t_max_err hashtab_funall(t_hashtab *x, method fun, void *arg) {
  if (!x || !x->slots) return KEL_ERR_NONE;
  for (long i = 0; i < x->slotcount; i++)
    if (t_linklist *l = slot_at(x, i)) linklist_funall(l, fun, arg);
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
    if (t_linklist *l = slot_at(x, i))
      (linklist_methodall)(l, s, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11],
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
    t_linklist *l = slot_ref(x, i).load(std::memory_order_acquire);
    if (!l) continue;
    linklist_hold hold(l);
    for (t_llelem *e = l->head; e && n < *kc; e = e->next) (*kv)[n++] = ((t_hashtab_entry *)e->thing)->key;
  }
  *kc = n;
  return KEL_ERR_NONE;
}

void hashtab_readonly(t_hashtab *x, t_atom_long readonly) {
  if (!x) return;
  x->readonly = (int32_t)readonly;
  if (x->slots)
    for (long i = 0; i < x->slotcount; i++)
      if (t_linklist *l = slot_at(x, i)) linklist_readonly(l, readonly);
}

}  // extern "C"

// Registered objects and notification: name spaces of named objects with reference counts,
// the pointer map from an object to its registration, clients attached to a registration and
// notified of its changes, and unique names.
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "kernel_internal.h"
#include "kel/kel_attr.h"
#include "kel/kel_class.h"
#include "kel/kel_console.h"
#include "kel/kel_critical.h"
#include "kel/kel_dispatch.h"
#include "kel/kel_hashtab.h"
#include "kel/kel_kernel.h"
#include "kel/kel_linklist.h"
#include "kel/kel_obex.h"
#include "kel/kel_registry.h"
#include "kel/kel_symbol.h"
#include "kel/kel_utils.h"
#include "kel/kel_notify.h"
#include "objsys_internal.h"

t_hashtab *kel_registry = nullptr;
t_hashtab *kel_registry_pmap = nullptr;

namespace {

t_class *reg_object_class = nullptr;
t_class *reg_object_pmap_class = nullptr;
t_atom_long unique_counter = 0;

// Which registrations each client is attached to, so that a client being freed leaves them
// all and no list keeps a pointer to freed memory. Objects are freed on any thread, so the
// index has a lock of its own, always taken; while it is held nothing is called but the
// client lists' own locks.
std::mutex index_mutex;
std::unordered_map<void *, std::vector<t_reg_object *>> &client_index() {
  static auto *index = new std::unordered_map<void *, std::vector<t_reg_object *>>;
  return *index;
}

// How many clients the index holds: freeing asks it without the lock, every object it frees.
std::atomic<size_t> indexed_clients{0};

void index_add(void *client, t_reg_object *r) {
  std::lock_guard<std::mutex> lock(index_mutex);
  auto &regs = client_index()[client];
  if (regs.empty()) indexed_clients++;
  regs.push_back(r);
}

// With index_mutex held.
void index_remove_locked(void *client, t_reg_object *r) {
  auto &index = client_index();
  auto it = index.find(client);
  if (it == index.end()) return;
  auto &regs = it->second;
  for (size_t i = 0; i < regs.size(); i++)
    if (regs[i] == r) {
      regs.erase(regs.begin() + (long)i);
      break;
    }
  if (regs.empty()) {
    index.erase(it);
    indexed_clients--;
  }
}

void index_remove(void *client, t_reg_object *r) {
  std::lock_guard<std::mutex> lock(index_mutex);
  index_remove_locked(client, r);
}

t_symbol *pmap_key(const void *x) { return (t_symbol *)x; }

t_reg_object_pmap *pmap_find(const void *x) {
  t_object *p = nullptr;
  if (kel_registry_pmap && x) hashtab_lookup(kel_registry_pmap, pmap_key(x), &p);
  return (t_reg_object_pmap *)p;
}

unsigned hexof(const void *p) { return (unsigned)(uintptr_t)p; }

// The clients list leaves the registration: each client forgets it in the index. One hold of
// the index lock for all of them, so that a client freed meanwhile on another thread leaves
// the list either before or after, never while it is walked. The list itself is freed after
// the lock is left, as freeing an object asks the index.
void release_clients(t_reg_object *r) {
  t_linklist *clients;
  {
    std::lock_guard<std::mutex> lock(index_mutex);
    clients = r->clients;
    if (!clients) return;
    for (t_atom_long i = 0; i < linklist_getsize(clients); i++) index_remove_locked(linklist_getindex(clients, i), r);
    r->clients = nullptr;
  }
  linklist_chuck(clients);
}

void *reg_object_new(t_object *object, t_symbol *name) {
  auto *r = (t_reg_object *)object_alloc(reg_object_class);
  if (!r) return nullptr;
  r->name = name;
  r->object = object;
  r->refcount = 1;
  return r;
}

void reg_object_free(t_reg_object *r) {
  if (!r->clients) return;
  OverdriveLock hold;
  linklist_methodall(r->clients, _sym_notify, r->name, _sym_free, r->object, nullptr);
  release_clients(r);
}

void *reg_object_pmap_new(t_object *object, t_symbol *name_space, t_symbol *name) {
  auto *p = (t_reg_object_pmap *)object_alloc(reg_object_pmap_class);
  if (!p) return nullptr;
  p->object = object;
  p->name = name;
  p->name_space = name_space;
  return p;
}

t_reg_object *lookup_name(t_hashtab *table, t_symbol *name) {
  t_object *r = nullptr;
  if (table) hashtab_lookup(table, name, &r);
  return (t_reg_object *)r;
}

// The object's registration under a name space and name that must exist.
t_reg_object *registration(t_symbol *name_space, t_symbol *name) {
  if (!name || name == _sym_nothing) return nullptr;
  return lookup_name(reg_object_namespace_make(name_space ? name_space : _sym_nobox), name);
}

// A registration whose count fell to 0 is being taken down: its clients are told "free" before
// the name leaves its table. A registration under that name meanwhile would hand back (or
// revive) the object being freed, so it is refused.
void *refuse_dying(t_symbol *name) {
  error("object_register: %s is being freed, cannot register", name->s_name);
  return nullptr;
}

}  // namespace

t_max_err registry_init(void) {
  if (!reg_object_class) {
    reg_object_class = class_new("reg_object", (method)reg_object_new, (method)reg_object_free,
                                 sizeof(t_reg_object), nullptr, A_CANT, 0);
    reg_object_pmap_class = class_new("reg_object_pmap", (method)reg_object_pmap_new, nullptr,
                                      sizeof(t_reg_object_pmap), nullptr, A_CANT, 0);
    if (!reg_object_class || !reg_object_pmap_class) return KEL_ERR_GENERIC;
    class_addattr(reg_object_class,
                  attr_offset_new("refcount", _sym_long, ATTR_GET_OPAQUE_USER | ATTR_SET_OPAQUE_USER, nullptr, nullptr,
                                  (t_atom_long)offsetof(t_reg_object, refcount)));
  }
  class_register(_sym_nobox, reg_object_class);
  class_register(_sym_nobox, reg_object_pmap_class);
  return KEL_ERR_NONE;
}

t_hashtab *reg_object_namespace_make(t_symbol *name_space) {
  if (!kel_registry) return nullptr;
  if (t_hashtab *table = reg_object_namespace_lookup(name_space)) return table;
  t_hashtab *table = hashtab_new(0);
  if (table) hashtab_store(kel_registry, name_space, (t_object *)table);
  return table;
}

t_max_err reg_object_namespace_remove(t_symbol *name_space) {
  t_hashtab *table = reg_object_namespace_lookup(name_space);
  if (!table) return KEL_ERR_GENERIC;
  if (kel_verbose) {
    post("removing namespace %x", hexof(name_space));
    hashtab_print(table);
    post("---------------global namespace hashtab info-------------");
    hashtab_print(kel_registry);
  }
  hashtab_delete(kel_registry, name_space);
  hashtab_chuck(table);
  return KEL_ERR_NONE;
}

t_reg_object *reg_object_find(void *x) {
  t_reg_object_pmap *p = pmap_find(x);
  return p ? lookup_name(reg_object_namespace_lookup(p->name_space), p->name) : nullptr;
}

void registry_client_freed(void *x) {
  if (!indexed_clients) return;
  OverdriveLock hold;
  // Held while the client leaves the lists: a registration in the index is not freed before
  // its clients have left the index.
  std::lock_guard<std::mutex> lock(index_mutex);
  auto &index = client_index();
  auto it = index.find(x);
  if (it == index.end()) return;
  std::vector<t_reg_object *> regs = std::move(it->second);
  index.erase(it);
  indexed_clients--;
  for (t_reg_object *r : regs)
    if (r->clients) linklist_chuckptr(r->clients, x);
}

t_symbol *object_register_unique(t_symbol *name_space, t_symbol *name, void *x) {
  if (!name || !x) return nullptr;
  if (!name_space) name_space = _sym_nobox;
  t_hashtab *table = reg_object_namespace_make(name_space);
  if (!table) return nullptr;
  t_symbol *use = name;
  if (lookup_name(table, name)) {
    // The base is the text up to the first "[", cut so that every numbered name fits 255
    // characters.
    char base[256];
    size_t n = std::strcspn(name->s_name, "[");
    if (n > 243) n = 243;
    std::memcpy(base, name->s_name, n);
    base[n] = 0;
    char numbered[300];
    for (int i = 1;; i++) {
      std::snprintf(numbered, sizeof numbered, "%s[%d]", base, i);
      use = gensym(numbered);
      if (!lookup_name(table, use)) break;
    }
  }
  return object_register(name_space, use, x) ? use : nullptr;
}

extern "C" {

t_hashtab *reg_object_namespace_lookup(t_symbol *name_space) {
  t_object *table = nullptr;
  if (kel_registry && name_space) hashtab_lookup(kel_registry, name_space, &table);
  return (t_hashtab *)table;
}

t_symbol *symbol_unique(void) {
  unique_counter++;
  t_atom_long r = rerand();
  char text[32];
  std::snprintf(text, sizeof text, "u%03d%06d", (int)(r % 1000), (int)unique_counter);
  return gensym(text);
}

void *object_register(t_symbol *name_space, t_symbol *name, void *x) {
  if (!x) return nullptr;
  if (name == _sym_nothing) {
    object_unregister(x);
    return x;
  }
  if (!name) name = symbol_unique();
  if (!name_space) name_space = _sym_nobox;
  if (kel_verbose) post("registering: %s in %x", name->s_name, hexof(name_space));
  t_hashtab *table = reg_object_namespace_make(name_space);
  if (!table) return nullptr;
  OverdriveLock hold;
  bool old_references = false;
  if (t_reg_object_pmap *p = pmap_find(x); p && reg_object_namespace_lookup(p->name_space)) {
    if (p->name_space != name_space) {
      error("object_register: object already registered in %s, cannot reregister in %s", p->name_space->s_name,
            name_space->s_name);
      return nullptr;
    }
    if (p->name == name) {
      t_reg_object *r = lookup_name(table, name);
      if (r && r->refcount <= 0) return refuse_dying(name);
      if (r) r->refcount++;
      return x;
    }
    old_references = object_unregister(x) != KEL_ERR_NONE;
  }
  if (t_reg_object *r = lookup_name(table, name)) {
    if (r->refcount <= 0) return refuse_dying(name);
    t_symbol *held = object_class(r->object) ? object_classname(r->object) : _sym_nothing;
    t_symbol *given = object_class(x) ? object_classname(x) : _sym_nothing;
    // An object that an older registration still holds is never disposed of here.
    if (held != given) {
      if (!old_references) freeobject(x);
      return nullptr;
    }
    if (x != r->object && !old_references) freeobject(x);
    r->refcount++;
    return r->object;
  }
  if (old_references) {
    x = object_method(x, _sym_newcopy);
    if (!x) return nullptr;
  }
  auto *r = (t_reg_object *)reg_object_new((t_object *)x, name);
  if (!r) return x;
  hashtab_store(table, name, (t_object *)r);
  auto *p = (t_reg_object_pmap *)reg_object_pmap_new((t_object *)x, name_space, name);
  if (p)
    hashtab_store(kel_registry_pmap, pmap_key(x), (t_object *)p);
  else
    error("object_register: could not create pointer map object for %s", name->s_name);
  return x;
}

t_max_err object_unregister(void *x) {
  t_reg_object_pmap *p = pmap_find(x);
  if (!p) return KEL_ERR_NONE;
  t_hashtab *table = reg_object_namespace_lookup(p->name_space);
  if (!table) return KEL_ERR_NONE;
  OverdriveLock hold;
  t_reg_object *r = lookup_name(table, p->name);
  if (!r) return KEL_ERR_NONE;
  r->refcount--;
  if (kel_verbose)
    post("unregistering: %s in %x. ref count now %d", p->name->s_name, hexof(p->name_space), (int)r->refcount);
  if (r->refcount > 0) return KEL_ERR_GENERIC;
  object_notify(x, _sym_free, nullptr);
  hashtab_delete(table, p->name);
  hashtab_delete(kel_registry_pmap, pmap_key(x));
  freeobject(p);
  // The clients heard "free" above: the record goes without telling them a second time.
  release_clients(r);
  freeobject(r);
  return KEL_ERR_NONE;
}

void *object_findregistered(t_symbol *name_space, t_symbol *name) {
  if (!name || name == _sym_nothing) return nullptr;
  t_reg_object *r = lookup_name(reg_object_namespace_lookup(name_space ? name_space : _sym_nobox), name);
  return r ? r->object : nullptr;
}

t_max_err object_findregisteredbyptr(t_symbol **name_space, t_symbol **name, void *x) {
  if (name_space) *name_space = nullptr;
  if (!name) return KEL_ERR_GENERIC;
  *name = nullptr;
  t_reg_object_pmap *p = x ? pmap_find(x) : nullptr;
  if (!p) return KEL_ERR_GENERIC;
  if (name_space) *name_space = p->name_space;
  *name = p->name;
  return KEL_ERR_NONE;
}

void *object_attach(t_symbol *name_space, t_symbol *name, void *client) {
  if (!client) return nullptr;
  t_reg_object *r = registration(name_space, name);
  if (!r) return nullptr;
  OverdriveLock hold;
  if (!r->clients && !(r->clients = linklist_new())) return nullptr;
  if (linklist_objptr2index(r->clients, client) < 0) {
    linklist_append(r->clients, client);
    index_add(client, r);
  }
  return r->object;
}

t_max_err object_detach(t_symbol *name_space, t_symbol *name, void *client) {
  if (!client) return KEL_ERR_GENERIC;
  t_reg_object *r = registration(name_space, name);
  if (!r) return KEL_ERR_GENERIC;
  OverdriveLock hold;
  if (r->clients && linklist_chuckptr(r->clients, client) >= 0) index_remove(client, r);
  return KEL_ERR_NONE;
}

t_max_err object_notify(void *x, t_symbol *s, void *data) {
  if (!x) return KEL_ERR_NONE;
  if (t_reg_object *r = reg_object_find(x); r && r->clients)
    linklist_methodall(r->clients, _sym_notify, r->name, s, x, data);
  t_class *c = object_class(x);
  if (c && (c->c_flags & CLASS_FLAG_BOX) && !c->c_menufun && c->c_obexoffset > 0) {
    t_object *box = nullptr;
    object_obex_lookup(x, _sym_B, &box);
    if (box && box != x) object_notify(box, s, data);
  }
  return KEL_ERR_NONE;
}

}  // extern "C"

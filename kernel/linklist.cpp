// Linked lists: counted, doubly linked lists of object pointers, each guarded by its own lock
// unless it is read-only. The list owns its nodes; it frees its elements only where an
// operation says so, and then after leaving the lock.
#include <cstdarg>
#include <cstring>

#include "kel/kel_class.h"
#include "kel/kel_critical.h"
#include "kel/kel_linklist.h"
#include "kel/kel_pool.h"
#include "kel/kel_symbol.h"
#include "kernel_internal.h"

// Implements the list operations and registers the public ones as methods of a class. Single nodes
// enter and leave through link_before and unlink_node, which keep head, tail and count in step,
// while detach, reverse and sort rework the whole chain. Functions and messages for elements run
// with the lock left, and walk records chained from the list let nodes go meanwhile. Compare
// functions, by contrast, run with the lock held. Memory for a new node is taken before the lock,
// and removed nodes are freed after it.
t_class *linklist_class = nullptr;

// A walk of linklist_methodall or linklist_funall: the node it calls next. Every removal
// steps the walks of its list past the node it takes out, under the list's lock.
struct linklist_walk {
  t_llelem *next;
  // Chains the walks in progress on one list, whether nested in one thread or run by several.
  linklist_walk *up;
};

// The read-only flag is sampled once, so the destructor leaves the lock exactly when this entered
// it, even if linklist_readonly changes the flag in between.
linklist_hold::linklist_hold(t_linklist *list) : x(list), locked(!list->readonly) {
  if (locked) critical_enter(x->lock);
}

linklist_hold::~linklist_hold() {
  if (locked) critical_exit(x->lock);
}

namespace {

using Guard = linklist_hold;

t_llelem *node_new(void *o) {
  auto *n = (t_llelem *)kel_getbytes(sizeof(t_llelem));
  if (n) *n = {(t_object *)o, nullptr, nullptr};
  return n;
}

void node_free(t_llelem *n) { kel_freebytes(n, sizeof(t_llelem)); }

t_llelem *node_at(t_linklist *x, long index) {
  // With a count of 3, indexes 0 to 2 pass; an empty list refuses every index.
  if (index < 0 || index >= x->count) return nullptr;
  t_llelem *n = x->head;
  while (index-- > 0 && n) n = n->next;
  return n;
}

t_llelem *node_of(t_linklist *x, void *o) {
  for (t_llelem *n = x->head; n; n = n->next)
    if (n->thing == o) return n;
  return nullptr;
}

// The caller holds the lock, and n must be linked in x. The node is not freed here.
void unlink_node(t_linklist *x, t_llelem *n) {
  // This must come before n->next is cleared. In A, B, C, a walk due to call B is moved on to C
  // when B goes.
  for (linklist_walk *w = x->walks; w; w = w->up)
    if (w->next == n) w->next = n->next;
  if (n->prev) n->prev->next = n->next; else x->head = n->next;
  if (n->next) n->next->prev = n->prev; else x->tail = n->prev;
  n->next = n->prev = nullptr;
  x->count--;
}

// A null before means the end of the list. On an empty list the tail is null too, so n becomes
// both head and tail.
void link_before(t_linklist *x, t_llelem *n, t_llelem *before) {
  n->next = before;
  n->prev = before ? before->prev : x->tail;
  if (n->prev) n->prev->next = n; else x->head = n;
  if (before) before->prev = n; else x->tail = n;
  x->count++;
}

// Unlinks the node at index; the caller frees the node (and the element, when it must).
t_llelem *take_index(t_linklist *x, long index) {
  // The guard ends with this function, so callers free the node and its element with the lock
  // already left.
  Guard g(x);
  t_llelem *n = node_at(x, index);
  if (n) unlink_node(x, n);
  return n;
}

// Sends a message with 16 words (the receiver's method reads what it needs of them).
void *send16(void *o, t_symbol *s, void *const *w) {
  return (object_method)(o, s, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11], w[12],
                         w[13], w[14], w[15]);
}

// Calls call(element) for every node in order. The lock is left around each call, so the call
// may remove any element of the list (or another thread may); the walk reads no node after
// leaving the lock, only its own record, which removals keep pointing at a node still linked.
template <typename F>
void walk(t_linklist *x, F call) {
  Guard g(x);
  // The record lives in this stack frame, so it must be off the list's chain before the function
  // returns.
  linklist_walk w{x->head, x->walks};
  x->walks = &w;
  while (t_llelem *n = w.next) {
    // The step is taken before the call, since the call may free n. For the last element next is
    // already null, so an element appended during that call is not visited.
    w.next = n->next;
    // Read under the lock, because n may be gone once it is left.
    t_object *o = n->thing;
    if (g.locked) critical_exit(x->lock);
    call(o);
    if (g.locked) critical_enter(x->lock);
  }
  // The record is searched for rather than popped, because another thread may have started a walk
  // since and put its own record on top.
  for (linklist_walk **p = &x->walks; *p; p = &(*p)->up)
    if (*p == &w) {
      *p = w.up;
      break;
    }
}

}  // namespace

t_llelem *linklist_detach(t_linklist *x) {
  Guard g(x);
  t_llelem *nodes = x->head;
  x->head = x->tail = nullptr;
  x->count = 0;
  // Walks in progress end after their current call instead of stepping into nodes the caller now
  // owns.
  for (linklist_walk *w = x->walks; w; w = w->up) w->next = nullptr;
  return nodes;
}

void linklist_nodes_free(t_llelem *nodes, bool free_elements) {
  while (t_llelem *n = nodes) {
    // The link is read first because node_free gives the node's memory back.
    nodes = n->next;
    if (free_elements && n->thing) freeobject(n->thing);
    node_free(n);
  }
}

extern "C" {

void linklist_classinit(void) {
  if (linklist_class) return;
  t_class *c = class_new("linklist", (method)linklist_new, (method)linklist_free, sizeof(t_linklist), nullptr, 0);
  struct {
    const char *name;
    method fn;
  } methods[] = {
      {"chuck", (method)linklist_chuck}, {"getsize", (method)linklist_getsize},
      {"getindex", (method)linklist_getindex}, {"objptr2index", (method)linklist_objptr2index},
      {"append", (method)linklist_append}, {"insert", (method)linklist_insertindex},
      {"delete", (method)linklist_deleteindex}, {"clear", (method)linklist_clear},
      {"makearray", (method)linklist_makearray}, {"reverse", (method)linklist_reverse},
      {"rotate", (method)linklist_rotate}, {"swap", (method)linklist_swap},
      {"findfirst", (method)linklist_findfirst}, {"findall", (method)linklist_findall},
      {"methodall", (method)(linklist_methodall)}, {"methodindex", (method)(linklist_methodindex)},
      {"sort", (method)linklist_sort}, {"funall", (method)linklist_funall},
      {"funindex", (method)linklist_funindex}, {"substitute", (method)linklist_substitute},
      {"prev", (method)linklist_prev}, {"next", (method)linklist_next}, {"last", (method)linklist_last},
  };
  for (auto &m : methods) class_addmethod(c, m.fn, m.name, A_CANT, 0);
  linklist_class = c;
}

t_linklist *linklist_new(void) {
  if (!linklist_class) linklist_classinit();
  auto *x = (t_linklist *)object_alloc(linklist_class);
  if (!x) return nullptr;
  x->count = 0;
  x->head = x->tail = nullptr;
  x->readonly = 0;
  x->walks = nullptr;
  critical_new(&x->lock);
  return x;
}

void linklist_free(t_linklist *x) {
  if (!x) return;
  linklist_clear(x);
  critical_free(x->lock);
  x->lock = nullptr;
}

t_max_err linklist_chuck(t_linklist *x) {
  if (!x) return KEL_ERR_INVALID_PTR;
  // Emptying the list first leaves linklist_free's clear no elements to free when the list object
  // goes.
  linklist_nodes_free(linklist_detach(x), false);
  freeobject(x);
  return KEL_ERR_NONE;
}

t_atom_long linklist_getsize(t_linklist *x) {
  if (!x) return 0;
  Guard g(x);
  return x->count;
}

// Returns the new count, not an index: 1 for the first element, -1 on failure.
t_atom_long linklist_append(t_linklist *x, void *o) {
  if (!x) return -1;
  t_llelem *n = node_new(o);  // allocated before the lock is taken
  if (!n) return -1;
  Guard g(x);
  link_before(x, n, nullptr);
  return x->count;
}

// Past the end, the element is appended and the old last index is returned: with 3 elements and
// index 7 it lands at 3 and the result is 2. An empty list follows the same arithmetic, 0 - 1 =
// -1, though the element is linked.
t_atom_long linklist_insertindex(t_linklist *x, void *o, t_atom_long index) {
  if (!x) return -1;
  t_llelem *n = node_new(o);
  if (!n) return -1;
  Guard g(x);
  if (!x->count) {
    link_before(x, n, nullptr);
    return -1;
  }
  if (index < 0) index = 0;
  if (index >= x->count) {
    long last = x->count - 1;
    link_before(x, n, nullptr);
    return last;
  }
  link_before(x, n, node_at(x, index));
  return index;
}

void *linklist_getindex(t_linklist *x, t_atom_long index) {
  if (!x) return nullptr;
  Guard g(x);
  t_llelem *n = node_at(x, index);
  return n ? n->thing : nullptr;
}

t_atom_long linklist_objptr2index(t_linklist *x, void *p) {
  if (!x || !p) return -1;
  Guard g(x);
  long i = 0;
  for (t_llelem *n = x->head; n; n = n->next, i++)
    if (n->thing == p) return i;
  return -1;
}

// Returns how many pointers were written, at most max, or -1 for an empty list. The elements stay
// in the list.
t_atom_long linklist_makearray(t_linklist *x, void **a, t_atom_long max) {
  if (!x || !a) return -1;
  Guard g(x);
  if (!x->count) return -1;
  long i = 0;
  for (t_llelem *n = x->head; n && i < max; n = n->next) a[i++] = n->thing;
  return i;
}

t_atom_long linklist_deleteindex(t_linklist *x, t_atom_long index) {
  if (!x) return -1;
  t_llelem *n = take_index(x, index);
  if (!n) return -1;
  if (n->thing) freeobject(n->thing);
  node_free(n);
  return index;
}

t_atom_long linklist_chuckindex(t_linklist *x, t_atom_long index) {
  if (!x) return -1;
  t_llelem *n = take_index(x, index);
  if (!n) return -1;
  node_free(n);
  return index;
}

// Returns the count left after the removal, so 0 means the last element went. Only the first node
// holding p is removed, and the element is not freed.
t_atom_long linklist_chuckptr(t_linklist *x, void *p) {
  if (!x) return -1;
  t_llelem *n;
  long count;
  {
    Guard g(x);
    n = node_of(x, p);
    if (!n) return -1;
    unlink_node(x, n);
    count = x->count;
  }
  node_free(n);
  return count;
}

void linklist_clear(t_linklist *x) {
  // The list is already empty when the elements are freed, so code run by their freeing finds no
  // half-removed nodes.
  if (x) linklist_nodes_free(linklist_detach(x), true);
}

void linklist_reverse(t_linklist *x) {
  if (!x) return;
  Guard g(x);
  // The body swaps both links, so the old next node is now reached through prev.
  for (t_llelem *n = x->head; n; n = n->prev) {
    t_llelem *t = n->next;
    n->next = n->prev;
    n->prev = t;
  }
  t_llelem *t = x->head;
  x->head = x->tail;
  x->tail = t;
}

// Positive i moves the tail to the front i times: 1 2 3 rotated by 1 gives 3 1 2, and by -1 gives
// 2 3 1. The steps are not reduced by the count, so a large i costs as many moves.
void linklist_rotate(t_linklist *x, t_atom_long i) {
  if (!x) return;
  Guard g(x);
  // Also keeps the loops from using a null head or tail.
  if (x->count < 2) return;
  for (; i > 0; i--) {
    t_llelem *n = x->tail;
    unlink_node(x, n);
    link_before(x, n, x->head);
  }
  for (; i < 0; i++) {
    t_llelem *n = x->head;
    unlink_node(x, n);
    link_before(x, n, nullptr);
  }
}

t_max_err linklist_swap(t_linklist *x, t_atom_long a, t_atom_long b) {
  if (!x) return KEL_ERR_NONE;
  Guard g(x);
  t_llelem *na = node_at(x, a), *nb = node_at(x, b);
  if (!na || !nb) return KEL_ERR_NONE;
  // Only the elements change places; the nodes stay linked as they are, so walks need no
  // adjusting.
  t_object *t = na->thing;
  na->thing = nb->thing;
  nb->thing = t;
  return KEL_ERR_NONE;
}

// Null elements are never passed to cmpfn but still count towards the index returned.
t_atom_long linklist_findfirst(t_linklist *x, void **o, t_atom_long (*cmpfn)(void *, void *), void *cmpdata) {
  if (o) *o = nullptr;
  if (!x || !cmpfn) return -1;
  Guard g(x);
  long i = 0;
  for (t_llelem *n = x->head; n; n = n->next, i++) {
    if (n->thing && cmpfn(n->thing, cmpdata)) {
      if (o) *o = n->thing;
      return i;
    }
  }
  return -1;
}

t_max_err linklist_findall(t_linklist *x, t_linklist **out, t_atom_long (*cmpfn)(void *, void *), void *cmpdata) {
  if (!x || !out || !cmpfn) return KEL_ERR_NONE;
  Guard g(x);
  for (t_llelem *n = x->head; n; n = n->next) {
    if (!n->thing || !cmpfn(n->thing, cmpdata)) continue;
    // The result list is made at the first match, so without one *out stays as the caller set it,
    // and a list passed in is added to. The elements are shared with x: drop the result with
    // linklist_chuck, since linklist_free would free them.
    if (!*out) *out = linklist_new();
    if (*out) linklist_append(*out, n->thing);
  }
  return KEL_ERR_NONE;
}

t_max_err(linklist_methodall)(t_linklist *x, t_symbol *s, ...) {
  if (!x) return KEL_ERR_NONE;
  void *w[16];
  va_list ap;
  va_start(ap, s);
  words_read(ap, w);
  va_end(ap);
  // The arguments were read once into w, so each element gets the same words.
  walk(x, [&](t_object *o) {
    if (o) send16(o, s, w);
  });
  return KEL_ERR_NONE;
}

void *(linklist_methodindex)(t_linklist *x, t_atom_long i, t_symbol *s, ...) {
  void *o = linklist_getindex(x, i);
  if (!o) return nullptr;
  void *w[16];
  va_list ap;
  va_start(ap, s);
  words_read(ap, w);
  va_end(ap);
  return send16(o, s, w);
}

t_max_err linklist_funall(t_linklist *x, method fun, void *arg) {
  if (!x || !fun) return KEL_ERR_NONE;
  // Unlike linklist_methodall, this passes null elements on to fun.
  walk(x, [&](t_object *o) { fun(o, arg); });
  return KEL_ERR_NONE;
}

void *linklist_funindex(t_linklist *x, t_atom_long i, method fun, void *arg) {
  if (!x || !fun) return nullptr;
  t_object *o;
  {
    Guard g(x);
    t_llelem *n = node_at(x, i);
    if (!n) return nullptr;
    o = n->thing;
  }
  // Called with the lock left, so fun may change the list.
  return fun(o, arg);
}

void linklist_sort(t_linklist *x, t_atom_long (*cmpfn)(void *, void *)) {
  if (!x || !cmpfn) return;
  Guard g(x);
  // Insertion into a second chain: each node goes before the first node r of the sorted
  // chain with cmpfn(r, node) == 0, or at the end.
  // The chain is taken whole, so walks in progress keep their next node.
  t_linklist sorted{};
  t_llelem *chain = x->head;
  x->head = x->tail = nullptr;
  x->count = 0;
  while (t_llelem *n = chain) {
    // Saved first, because link_before overwrites n->next.
    chain = n->next;
    t_llelem *r = sorted.head;
    while (r && cmpfn(r->thing, n->thing)) r = r->next;
    link_before(&sorted, n, r);
  }
  x->head = sorted.head;
  x->tail = sorted.tail;
  x->count = sorted.count;
}

void *linklist_substitute(t_linklist *x, void *p, void *newp) {
  if (!x) return nullptr;
  Guard g(x);
  // Replaces the first match only, and the old element is not freed.
  if (t_llelem *n = node_of(x, p)) n->thing = (t_object *)newp;
  return nullptr;
}

// The answer comes through *next, null at the end or when p is not found; the return value is
// always null. The first node holding p counts: in A B A C, the one after A is always B.
void *linklist_next(t_linklist *x, void *p, void **next) {
  if (next) *next = nullptr;
  if (!x || !next) return nullptr;
  Guard g(x);
  t_llelem *n = node_of(x, p);
  if (n && n->next) *next = n->next->thing;
  return nullptr;
}

void *linklist_prev(t_linklist *x, void *p, void **prev) {
  if (prev) *prev = nullptr;
  if (!x || !prev) return nullptr;
  Guard g(x);
  t_llelem *n = node_of(x, p);
  if (n && n->prev) *prev = n->prev->thing;
  return nullptr;
}

void *linklist_last(t_linklist *x, void **item) {
  if (item) *item = nullptr;
  if (!x || !item) return nullptr;
  Guard g(x);
  if (x->tail) *item = x->tail->thing;
  return nullptr;
}

void linklist_readonly(t_linklist *x, t_atom_long readonly) {
  if (!x) return;
  Guard g(x);
  // The flag turns locking off for later operations; it does not make them refuse changes.
  x->readonly = (t_atom_long)readonly;
}

// Serves as a cmpfn for linklist_findfirst, with the pointer sought as cmpdata.
t_atom_long linklist_match(void *a, void *b) { return a == b; }

// Returns 1 if the name was recorded before, otherwise records it and returns 0. Symbols are
// unique per name, so comparing pointers is enough.
t_atom_long linklist_loadguard(t_linklist *guard, const char *name) {
  if (!guard || !name) return 0;
  t_symbol *s = gensym(name);
  Guard g(guard);
  if (node_of(guard, s)) return 1;
  // The guard is held across the test and the append, so two threads cannot both record a name.
  // linklist_append enters the same lock again, so the lock must admit its owner twice.
  linklist_append(guard, s);
  return 0;
}

}  // extern "C"

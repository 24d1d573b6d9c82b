// Inlet proxies: an extra inlet whose messages go to the owner's own methods, while the owner
// can ask, per thread, which inlet the message came through.
#include <atomic>
#include <cstring>
#include <mutex>

#include "kernel_internal.h"
#include "inout_internal.h"
#include "kel/kel_class.h"
#include "kel/kel_console.h"
#include "kel/kel_dispatch.h"
#include "kel/kel_obex.h"
#include "kel/kel_pool.h"
#include "kel/kel_symbol.h"

namespace {

// Each message handler builds an Entered on its stack, which writes the proxy's number into the
// owner's cell and records the calling thread, then calls the owner's method; leaving the handler
// undoes both. While that method runs, proxy_getinlet walks the owner's inlets and looks for its
// own thread in the proxies' records. One lock guards the cells and the thread records of all
// proxies. proxy_new creates the class on first use, looks up the owner's methods and attaches the
// inlet.
struct t_proxy {
  t_tinyobject ob;
  // Storage supplied by the caller of proxy_new, possibly shared by several proxies; may be null.
  t_atom_long *cell;
  t_object *owner;
  t_atom_long id;
  // Looked up once in proxy_new; null where the owner has no such method.
  method m_int, m_bang, m_float, m_list;
  // The threads delivering through this proxy, innermost last; grown when a delivery nests
  // deeper than its room.
  uint32_t *threads;
  int32_t capacity;
  int32_t count;
};

t_class *proxy_class = nullptr;
std::mutex proxy_lock;
std::atomic<uint32_t> thread_counter{0};
// 0 means not numbered yet; the counter hands out numbers from 1.
thread_local uint32_t thread_id = 0;

uint32_t this_thread() {
  if (!thread_id) thread_id = ++thread_counter;
  return thread_id;
}

struct Entered {
  t_proxy *x;
  t_atom_long previous = 0;
  explicit Entered(t_proxy *p) : x(p) {
    std::lock_guard<std::mutex> lock(proxy_lock);
    if (x->cell) {
      previous = *x->cell;
      *x->cell = x->id;
    }
    if (x->count == x->capacity) {
      int32_t cap = x->capacity ? x->capacity * 2 : 8;
      auto *grown = (uint32_t *)kel_getbytes(sizeof(uint32_t) * (size_t)cap);
      if (!grown) return;
      if (x->count) std::memcpy(grown, x->threads, sizeof(uint32_t) * (size_t)x->count);
      if (x->threads) kel_freebytes(x->threads, sizeof(uint32_t) * (size_t)x->capacity);
      x->threads = grown;
      x->capacity = cap;
    }
    x->threads[x->count++] = this_thread();
  }
  ~Entered() {
    std::lock_guard<std::mutex> lock(proxy_lock);
    uint32_t me = this_thread();
    // Searched from the end to drop this thread's innermost entry, as other threads may have
    // entered since. With threads {1, 2, 1}, thread 2 leaving gives {1, 1}.
    for (int32_t i = x->count - 1; i >= 0; i--)
      if (x->threads[i] == me) {
        std::memmove(x->threads + i, x->threads + i + 1, sizeof(uint32_t) * (size_t)(x->count - i - 1));
        x->count--;
        break;
      }
    if (x->cell) *x->cell = previous;
  }
};

void missing(t_proxy *x, t_symbol *s) { error("%s doesn't understand \"%s\"", object_classname(x->owner)->s_name, s->s_name); }

void proxy_bang(t_proxy *x) {
  // The lock is held only while e is built and destroyed, not during the owner's method, which can
  // therefore call proxy_getinlet without deadlocking on it.
  Entered e(x);
  if (x->m_bang) ((void *(*)(void *))x->m_bang)(x->owner);
  else missing(x, _sym_bang);
}

void proxy_int(t_proxy *x, t_atom_long n) {
  Entered e(x);
  if (x->m_int) ((void *(*)(void *, intptr_t))x->m_int)(x->owner, (intptr_t)n);
  else missing(x, _sym_int);
}

void proxy_float(t_proxy *x, double f) {
  Entered e(x);
  if (x->m_float) ((void *(*)(void *, double))x->m_float)(x->owner, f);
  else missing(x, _sym_float);
}

// Without a list method the message is dispatched by its selector instead of being reported here
// as missing.
void proxy_list(t_proxy *x, t_symbol *s, long argc, t_atom *argv) {
  Entered e(x);
  if (x->m_list) ((method_gimme)x->m_list)(x->owner, s, argc, argv);
  else typedmess(x->owner, s, (short)argc, argv);
}

void proxy_anything(t_proxy *x, t_symbol *s, long argc, t_atom *argv) {
  Entered e(x);
  typedmess(x->owner, s, (short)argc, argv);
}

void proxy_free(t_proxy *x) {
  if (x->threads) kel_freebytes(x->threads, sizeof(uint32_t) * (size_t)x->capacity);
  x->threads = nullptr;
}

}  // namespace

void proxy_init() {
  static std::once_flag once;
  std::call_once(once, [] {
    t_class *c = class_new("proxy", nullptr, (method)proxy_free, sizeof(t_proxy), nullptr, 0);
    c->c_noheader = 1;
    c->c_flags |= CLASS_FLAG_NOATTRIBUTES;
    class_addmethod(c, (method)proxy_bang, "bang", A_NOTHING);
    class_addmethod(c, (method)proxy_int, "int", A_LONG, 0);
    class_addmethod(c, (method)proxy_float, "float", A_FLOAT, 0);
    class_addmethod(c, (method)proxy_list, "list", A_GIMME, 0);
    class_addmethod(c, (method)proxy_anything, "anything", A_GIMME, 0);
    class_register(_sym_nobox, c);
    proxy_class = c;
  });
}

void proxy_publish() { gensym("__proxy_getinlet__")->s_thing = (t_object *)(void *)proxy_getinlet; }

extern "C" {

void *proxy_new(void *owner, t_atom_long id, t_atom_long *stuffloc) {
  proxy_init();
  auto *x = (t_proxy *)object_alloc(proxy_class);
  if (!x) return nullptr;
  x->cell = stuffloc;
  x->owner = (t_object *)owner;
  x->id = id;
  x->m_int = zgetfn(owner, _sym_int);
  x->m_bang = zgetfn(owner, _sym_bang);
  x->m_float = zgetfn(owner, _sym_float);
  x->m_list = zgetfn(owner, _sym_list);
  // The proxy becomes the new inlet's receiver, which is how proxy_getinlet finds it again from
  // the owner.
  if (!inlet_make(owner, nullptr, x, nullptr)) {
    freeobject(x);
    return nullptr;
  }
  // Reached only on success, so a failed call leaves the caller's cell untouched.
  if (stuffloc) *stuffloc = 0;
  return x;
}

t_atom_long proxy_getinlet(t_object *owner) {
  if (!owner) return 0;
  std::lock_guard<std::mutex> lock(proxy_lock);
  uint32_t me = this_thread();
  t_atom_long answer = 0;
  bool found = false;
  for (t_inlet *in = owner->o_inlet; in; in = in->i_next) {
    void *r = in->i_receiver;
    // Inlets whose receiver is not a proxy are skipped before the cast below.
    if (!r || !proxy_class || messlist_class(((t_object *)r)->o_messlist) != proxy_class) continue;
    auto *p = (t_proxy *)r;
    // Say proxies 1 and 2 share a cell, are listed in that order, and this thread entered 2, then
    // 1. Proxy 1 answers 1, then proxy 2 reads the cell, which also holds 1. Without a cell the
    // first match stands.
    for (int32_t i = p->count - 1; i >= 0; i--) {
      if (p->threads[i] != me) continue;
      // The first proxy found answers its number; a later one the inlet entered last.
      answer = found && p->cell ? *p->cell : (found ? answer : p->id);
      found = true;
    }
  }
  return answer;
}

}  // extern "C"

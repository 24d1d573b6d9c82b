// Inlet and outlet records, connection nodes and the delivery internals shared by the kernel,
// the patcher (cords, ordering, inlet and outlet boxes) and the grab object.
#pragma once

#include "kel/kel_inout.h"
#include "kel/kel_obex.h"

struct outletconn {
  outletconn *next;
  outletconn *prev;
  void *receiver;
  method cached;  // the receiver's method for a typed outlet's type, taken when connected
};

struct inletconn {
  inletconn *next;
  inletconn *prev;
  outletconn *node;  // the outlet's node that ends here
  t_outlet *outlet;
};

struct inlet {
  t_tinyobject i_ob;
  void *i_receiver;
  t_object *i_owner;
  t_symbol *i_message;  // the declared message, or null: any message to the receiver
  method i_method;      // the receiver's method for the inlet's selector
  struct inlet *i_next;
  inletconn *i_connections;
  int16_t i_position;
  char i_byte;
};

// A copy of an outlet's one-cord cache kept in its owner's record, for an owner whose own
// delivery loop is hot: it reads the receiver and method without loading the outlet. The
// outlet fills it only while its type is the cell's type, so a filled cell always holds the
// receiver's method for that type.
struct outletmirror {
  void *receiver;
  method fn;    // null: deliver through the outlet, unless idle
  bool idle;    // no connection at all (and the outlet's type is the cell's): nothing to send
  t_symbol *type;
};

struct outlet {
  t_tinyobject o_ob;
  outletconn *o_connections;
  t_object *o_owner;
  t_symbol *o_type;        // declared type, or null for an untyped outlet
  struct inlet *o_feeding; // the kernel inlet whose receiver this outlet is, or null
  struct outlet *o_next;
  int16_t o_position;
  char o_flags;
  void *o_cache[2];        // with exactly one connection: its receiver and typed method
  outletmirror *o_mirror;  // the owner's copy of the cache, or null
};

// An owner's inlet or outlet list: pushed at the head, appended at the end, unlinked.
template <typename T>
void chain_push(T **head, T *x, T *T::*next) {
  x->*next = *head;
  *head = x;
}
template <typename T>
void chain_append(T **head, T *x, T *T::*next) {
  while (*head) head = &((*head)->*next);
  *head = x;
}
template <typename T>
bool chain_remove(T **head, T *x, T *T::*next) {
  for (; *head; head = &((*head)->*next))
    if (*head == x) {
      *head = x->*next;
      return true;
    }
  return false;
}

t_inlet *inlet_make(void *owner, t_symbol *selector, void *receiver, t_symbol *message);
t_inlet *inlet_append(void *owner, t_symbol *selector, void *receiver, t_symbol *message);
t_outlet *outlet_make(void *owner, t_symbol *type);
t_outlet *outlet_append(void *owner, t_symbol *type);
bool object_isinlet(const void *x);
bool object_isoutlet(const void *x);

// A connection step of chainapply: (outlet, receiver) -> 0 or 1.
typedef short (*chain_step)(t_outlet *x, void *receiver);
short chainapply(void *x, void *receiver, chain_step step);
short outlet_canconnect(void *receiver, t_outlet *x);
short outlet_isconnectedto(t_outlet *x, void *object);
void *outlet_userconnect(t_outlet *x);
short outlet_chain_typeis(t_outlet *x, t_symbol *type);
void stdfloat(void *x, double f);

// Grab: what the receiver sends out of its outlets goes to the grabbing outlets' receivers.
void *outlet_grab(t_outlet *x, t_outlet *grabbers, t_symbol *s, short argc, t_atom *argv);
void outlet_grab_deliver(void *receiver, t_outlet *grabbers, t_outlet *stop, t_symbol *s, short argc, t_atom *argv);
void *outlet_grab_through(t_outlet *hub, t_outlet *grabbers, t_symbol *s, short argc, t_atom *argv);
void *varmess(void *x, t_symbol *s, void *a, void *b, short kind, void *c);
void outlet_varmess_toclass(t_outlet *x, void *b, t_symbol *classname, t_symbol *s, short kind, void *a, void *c);

// The stack guard of every delivery, per thread: the depth counter and, from depth 24 on, the
// stack check. Inline, since every delivery passes it.
constexpr uint32_t kDeliveryCheckDepth = 24;
// Added to the count after a stack overflow: every delivery then takes the slow path and is
// refused, and every return takes the settling path, until the outermost delivery has returned.
constexpr uint32_t kDeliveryRefusing = 0x80000000u;
struct DeliveryGuard {
  uint32_t depth;        // deliveries running on this thread (plus kDeliveryRefusing)
  uintptr_t limit;       // the stack position below which nothing is delivered; the highest
                         // address until the thread first checks, and while refusing
  uintptr_t stacklimit;  // the thread's own limit, 0 until computed
  outletconn *removed;   // connections removed during a delivery (linked by prev), freed when
                         // the outermost delivery returns
  bool unsettled;        // an overflow or a removed connection waits for the outermost return
};
// Initial-exec: the kernel is linked into programs, never loaded later, so the guard costs a
// plain thread-pointer access.
extern constinit thread_local DeliveryGuard delivery_guard [[gnu::tls_model("initial-exec")]];
// The slow part: computes the limit on first use, refuses every delivery after an overflow, and
// on an overflow raises the alert and stops the scheduler; false when the delivery must not run
// (the count is then as it was before delivery_enter).
bool delivery_checkstack();
// Called on a return to depth 0, and on every return while refusing, when something waits:
// ends the refusal once the outermost delivery has returned and frees the connections removed
// meanwhile.
void delivery_settle();

inline bool delivery_enter() {
  DeliveryGuard &g = delivery_guard;
  if (++g.depth < kDeliveryCheckDepth) return true;
  if ((uintptr_t)__builtin_frame_address(0) >= g.limit) return true;
  return delivery_checkstack();
}
// Whether an overflow on this thread has stopped delivery: a walk under way visits no further
// receiver.
inline bool delivery_refusing() { return delivery_guard.depth & kDeliveryRefusing; }
inline void delivery_leave() {
  DeliveryGuard &g = delivery_guard;
  if ((int32_t)--g.depth <= 0) [[unlikely]]
    if (g.unsettled) delivery_settle();
}
t_atom_long delivery_depth();
// A connection taken out of its outlet's list while a delivery runs on this thread: a walk may
// be at it or about to step to it, so it is kept until the outermost delivery returns. Its next
// still leads to a connection in the list (or to the end), so a walk that stands on it goes on
// with what is connected.
void delivery_keepremoved(outletconn *c);

// An outlet with exactly one connection keeps that connection's receiver and method in its
// cache, so a delivery saves a load; any other list leaves the cache empty. Every change of
// the connection list sets it anew, under the same lock as the change, and deliveries only
// read it.
inline void outlet_recache(t_outlet *x) {
  outletconn *c = x->o_connections;
  const bool one = c && !c->next;
  x->o_cache[0] = one ? c->receiver : nullptr;
  x->o_cache[1] = one ? (void *)c->cached : nullptr;
  if (outletmirror *m = x->o_mirror) {
    const bool typed = x->o_type == m->type;
    m->receiver = typed && one ? c->receiver : nullptr;
    m->fn = typed && one ? c->cached : nullptr;
    m->idle = typed && !c;
  }
}
// Empties the cache and its copy: for a grab, which lends the outlet other connections of
// another type while the receiver runs.
inline void outlet_uncache(t_outlet *x) {
  x->o_cache[0] = x->o_cache[1] = nullptr;
  if (outletmirror *m = x->o_mirror) *m = outletmirror{nullptr, nullptr, false, m->type};
}
// Binds an owner's copy of the cache (filled at once) for the outlet's present type, or with
// null unbinds it; an owner unbinds its cells before it frees them.
inline void outlet_setmirror(t_outlet *x, outletmirror *m) {
  if (!x) return;
  if (m) *m = outletmirror{nullptr, nullptr, false, x->o_type};
  x->o_mirror = m;
  outlet_recache(x);
}

// The typed bang delivery, for callers in the runtime that send bang on their hot path: the
// same walk as outlet_bang, inlined into the caller so that a chain of bangs costs one
// indirect call per cord. An untyped outlet takes outlet_bang's general path.
inline void *outlet_bang_inline(t_outlet *x) {
  typedef void *(*fn_0)(void *);
  if (x->o_type != _sym_bang) [[unlikely]]
    return outlet_bang(x);
  if (!delivery_enter()) [[unlikely]]
    return nullptr;
  if (void *m = x->o_cache[1]) [[likely]] {
    ((fn_0)m)(x->o_cache[0]);
  } else {
    // A connection removed while its receiver runs stays readable until the outermost
    // delivery returns, and leads on to what is still connected.
    for (outletconn *c = x->o_connections; c; c = c->next) {
      ((fn_0)c->cached)(c->receiver);
      if (delivery_refusing()) [[unlikely]]
        break;
    }
  }
  delivery_leave();
  return (void *)1;
}

void inout_init();
void inlet_classinit();
// The free function of class "outlet": disconnects everything, then leaves the owner's list.
void outlet_free(t_outlet *x);
void proxy_init();
void proxy_publish();

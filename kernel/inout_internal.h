// Inlet and outlet records, connection nodes and the delivery internals shared by the kernel,
// the patcher (cords, ordering, inlet and outlet boxes) and the grab object.
#pragma once

#include "kel/kel_inout.h"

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

struct outlet {
  t_tinyobject o_ob;
  outletconn *o_connections;
  t_object *o_owner;
  t_symbol *o_type;        // declared type, or null for an untyped outlet
  struct inlet *o_feeding; // the kernel inlet whose receiver this outlet is, or null
  struct outlet *o_next;
  int16_t o_position;
  char o_flags;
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
constexpr int kDeliveryCheckDepth = 24;
struct DeliveryGuard {
  int32_t depth;
  uintptr_t limit;  // 0 until the thread first reaches the checking depth
};
// Initial-exec: the kernel is linked into programs, never loaded later, so the guard costs a
// plain thread-pointer access.
extern constinit thread_local DeliveryGuard delivery_guard [[gnu::tls_model("initial-exec")]];
// The slow part: computes the limit on first use, and on overflow raises the alert, stops the
// scheduler and resets the count; false when the delivery must not run.
bool delivery_checkstack();

inline bool delivery_enter() {
  DeliveryGuard &g = delivery_guard;
  if (++g.depth < kDeliveryCheckDepth) return true;
  if (g.limit && (uintptr_t)__builtin_frame_address(0) >= g.limit) return true;
  return delivery_checkstack();
}
inline void delivery_leave() {
  DeliveryGuard &g = delivery_guard;
  if (g.depth > 0) g.depth--;
}
t_atom_long delivery_depth();

void inout_init();
void inlet_classinit();
// The free function of class "outlet": disconnects everything, then leaves the owner's list.
void outlet_free(t_outlet *x);
void proxy_init();
void proxy_publish();

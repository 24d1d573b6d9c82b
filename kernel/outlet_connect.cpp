// Making and breaking connections: the check, connect and disconnect steps, the questions the
// editor asks about connections, and freeing an outlet.
#include <string>

#include "kernel_internal.h"
#include "inout_internal.h"
#include "kel/kel_class.h"
#include "kel/kel_console.h"
#include "kel/kel_critical.h"
#include "kel/kel_dispatch.h"
#include "kel/kel_obex.h"
#include "kel/kel_pool.h"
#include "kel/kel_symbol.h"

namespace {

// Matches the receiver pointer exactly, so an inlet and its owner count as different receivers.
// With duplicate connections it returns the one nearest the head, which is the newest, as
// connect_step pushes at the head.
outletconn *find_node(t_outlet *x, void *receiver) {
  for (outletconn *c = x->o_connections; c; c = c->next)
    if (c->receiver == receiver) return c;
  return nullptr;
}

// The class name shown for a receiver: an inlet stands for its owner.
const char *receiver_name(void *r) {
  if (object_isinlet(r)) r = ((t_inlet *)r)->i_owner;
  return r ? object_classname(r)->s_name : "";
}

// Pushes the inlet's own record of a connection, holding both the outlet and its node. An earlier
// record from the same outlet is only reported: a duplicate connection has a node of its own, and
// disconnect_step uses the node to tell the records apart.
void inlet_notify(t_inlet *in, t_outlet *o, outletconn *node) {
  if (!object_isoutlet(o)) {
    error("inlet: can only be connected to outlets");
    return;
  }
  for (inletconn *r = in->i_connections; r; r = r->next)
    if (r->outlet == o) {
      post_checkfailed("inlet_notify: already in table");
      break;
    }
  auto *r = (inletconn *)kel_getbytes(sizeof(inletconn));
  if (!r) return;
  *r = inletconn{in->i_connections, nullptr, node, o};
  if (r->next) r->next->prev = r;
  in->i_connections = r;
}

// Returns 1 to refuse and 0 to go on. A duplicate only draws a warning, so the receiver then has
// two nodes and is called twice per delivery. An untyped outlet skips the checkin question, having
// no type to ask about.
short check_step(t_outlet *x, void *receiver) {
  if (!receiver) return 1;
  if (find_node(x, receiver)) post_warning("outlet_add: already in table");
  if (!x->o_type) return 0;
  method checkin = zgetfn(receiver, gensym("checkin"));
  if (!checkin) return 0;
  if (((void *(*)(void *, t_symbol *))checkin)(receiver, x->o_type)) {
    error("can't connect (%s) to (%s)", x->o_owner ? object_classname(x->o_owner)->s_name : "", receiver_name(receiver));
    post("(doesn't match '%s)", x->o_type->s_name);
    return 1;
  }
  return 0;
}

// Typed outlets resolve the method here because delivery calls the cached pointer without a
// lookup; an untyped outlet stores null and looks the method up for each message.
short connect_step(t_outlet *x, void *receiver) {
  auto *c = (outletconn *)kel_getbytes(sizeof(outletconn));
  if (!c) return 1;
  *c = outletconn{x->o_connections, nullptr, receiver, x->o_type ? egetfn(receiver, x->o_type) : nullptr};
  if (c->next) c->next->prev = c;
  x->o_connections = c;
  outlet_recache(x);
  if (object_isinlet(receiver)) inlet_notify((t_inlet *)receiver, x, c);
  return 0;
}

short disconnect_step(t_outlet *x, void *receiver) {
  outletconn *c = find_node(x, receiver);
  if (!c) {
    post_checkfailed("outlet_rm: wasn't in table");
    return 1;
  }
  if (object_isinlet(receiver)) {
    auto *in = (t_inlet *)receiver;
    inletconn *r = in->i_connections;
    while (r && !(r->outlet == x && r->node == c)) r = r->next;
    // With no record for this exact node, any record from the same outlet is taken instead.
    if (!r)
      for (r = in->i_connections; r && r->outlet != x;) r = r->next;
    if (r) {
      if (r->prev) r->prev->next = r->next;
      else in->i_connections = r->next;
      if (r->next) r->next->prev = r->prev;
      kel_freebytes(r, sizeof *r);
    } else {
      post_checkfailed("disconnect: not in inlet");
      std::string names = "inlet:";
      for (inletconn *o = in->i_connections; o; o = o->next)
        names += std::string(" ") + (o->outlet->o_owner ? object_classname(o->outlet->o_owner)->s_name : "");
      post("%s", names.c_str());
    }
  }
  if (c->prev) c->prev->next = c->next;
  else x->o_connections = c->next;
  if (c->next) c->next->prev = c->prev;
  // Runs once the node is off the list, so it sees only the connections that remain.
  outlet_recache(x);
  // Inside a delivery a walk may stand on the node or step to it next.
  if (delivery_depth() > 0) delivery_keepremoved(c);
  else kel_freebytes(c, sizeof *c);
  return 0;
}

}  // namespace

// Checks that x is an outlet before the cast, and reports failure as 1, just as the steps do.
short chainapply(void *x, void *receiver, chain_step step) {
  if (!object_isoutlet(x)) {
    post_checkfailed("chainapply");
    return 1;
  }
  return step((t_outlet *)x, receiver);
}

// Each turn removes the head node, since find_node meets it first. The owner's chain is left last,
// after the connections are gone.
void outlet_free(t_outlet *x) {
  while (x->o_connections) {
    outletconn *head = x->o_connections;
    outlet_rm(x, head->receiver);
    // An unchanged head means the removal was refused; without this test the loop would never end.
    if (x->o_connections == head) break;
  }
  t_object *owner = x->o_owner;
  if (owner && !chain_remove(&owner->o_outlet, x, &outlet::o_next))
    post_checkfailed("outlet: %s: didn't find it", object_classname(owner)->s_name);
}

// Answers without changing or posting anything here. A checkin result of zero accepts at once; a
// nonzero one leaves the decision to the method tests below.
short outlet_canconnect(void *receiver, t_outlet *x) {
  if (find_node(x, receiver)) return 0;
  t_symbol *t = x->o_type;
  if (!t) return 1;
  if (method checkin = zgetfn(receiver, gensym("checkin")))
    if (!((void *(*)(void *, t_symbol *))checkin)(receiver, t)) return 1;
  if (zgetfn(receiver, t) || zgetfn(receiver, _sym_anything)) return 1;
  // Numbers and lists may convert: a float outlet can go to a receiver that has only an int
  // method, while a bang outlet cannot.
  if ((t == _sym_list || t == _sym_float || t == _sym_int) && (zgetfn(receiver, _sym_int) || zgetfn(receiver, _sym_float)))
    return 1;
  return 0;
}

// Unlike find_node, this counts a connection to any inlet of the object as a connection to the
// object.
short outlet_isconnectedto(t_outlet *x, void *object) {
  for (outletconn *c = x->o_connections; c; c = c->next) {
    void *r = c->receiver;
    if (object_isinlet(r) ? ((t_inlet *)r)->i_owner == object : r == object) return 1;
  }
  return 0;
}

// Climbs from an inlet to the outlets feeding it. An outlet with o_feeding set is passed through
// to that inlet; one without it is an end point, whose owner gets the userconnect call.
static void userconnect_walk(t_inlet *in, int depth) {
  if (depth > 64) return;  // inlet and outlet boxes never nest this deep; a loop stops here
  for (inletconn *r = in->i_connections; r; r = r->next) {
    t_outlet *o = r->outlet;
    if (o->o_feeding) {
      if (object_isinlet(o->o_feeding)) userconnect_walk(o->o_feeding, depth + 1);
    } else if (o->o_owner) {
      if (method m = zgetfn(o->o_owner, gensym("userconnect"))) ((void *(*)(void *, void *))m)(o->o_owner, o);
    }
  }
}

void *outlet_userconnect(t_outlet *x) {
  if (!x->o_feeding) {
    if (!x->o_owner) return nullptr;
    method m = zgetfn(x->o_owner, gensym("userconnect"));
    return m ? ((void *(*)(void *, void *))m)(x->o_owner, x) : nullptr;
  }
  if (object_isinlet(x->o_feeding)) userconnect_walk(x->o_feeding, 0);
  return nullptr;
}

// Returns 1 for a match, 0 for a mismatch and -1 when nothing was settled. The first record whose
// outlet has no o_feeding decides its level; from deeper levels only a 1 ends the search, so 0 and
// -1 both move on to the next record.
static int chain_search(t_inlet *in, t_symbol *type, int depth) {
  if (depth > 64) return -1;
  for (inletconn *r = in->i_connections; r; r = r->next) {
    t_outlet *o = r->outlet;
    if (!o->o_feeding) return o->o_type == type ? 1 : 0;
    if (object_isinlet(o->o_feeding) && chain_search(o->o_feeding, type, depth + 1) == 1) return 1;
  }
  return -1;
}

short outlet_chain_typeis(t_outlet *x, t_symbol *type) {
  if (!x->o_feeding || !object_isinlet(x->o_feeding)) return 0;
  return chain_search(x->o_feeding, type, 0) == 1 ? 1 : 0;
}

extern "C" {

// Returns 0 once connected and nonzero on refusal. One lock spans both steps, so the check still
// holds when the node is linked.
t_atom_long outlet_add(t_outlet *x, void *receiver) {
  OverdriveLock lock;
  if (chainapply(x, receiver, check_step)) return 1;
  return chainapply(x, receiver, connect_step);
}

void outlet_rm(t_outlet *x, void *receiver) {
  OverdriveLock lock;
  chainapply(x, receiver, disconnect_step);
}

}  // extern "C"

// Grab: while a receiver handles one message, its outlets send to the grabbing outlets'
// receivers instead of their own; and varmess, the call with a chosen number of words.
#include "inout_internal.h"
#include "kel/kel_class.h"
#include "kel/kel_console.h"
#include "kel/kel_dispatch.h"

namespace {

// Redirection works by swapping fields: outlet_grab walks an outlet's connections, and for each
// usable receiver outlet_grab_deliver lends the grabbers' connections to the receiver's outlets,
// calls its method and puts the originals back. outlet_grab_through does this for the outlets
// wired to a hub. Both bracket their walk with delivery_enter and delivery_leave and stop once
// delivery is refused. The varmess calls stand apart and swap no connections.
constexpr int kMaxPairs = 60;

struct Saved {
  outletconn *connections;
  t_symbol *type;
};

}  // namespace

// The saved fields live in this call's own frame, so a grab nested inside another cannot
// overwrite what the outer one restores.
void outlet_grab_deliver(void *receiver, t_outlet *grabbers, t_outlet *stop, t_symbol *s, short argc, t_atom *argv) {
  Saved saved[kMaxPairs];
  int pairs = 0;
  t_outlet *mine = ((t_object *)receiver)->o_outlet;
  // Outlets pair up by position until either list ends or the grabbers reach stop. With grabbers
  // g1, g2, stop, the receiver's first two outlets are lent out and its third keeps its own
  // connections.
  for (t_outlet *g = grabbers; g && mine;) {
    if (pairs == kMaxPairs) {
      post_checkfailed("outlet_grab: more than %d outlets", kMaxPairs);
      break;
    }
    saved[pairs++] = Saved{mine->o_connections, mine->o_type};
    mine->o_connections = g->o_connections;
    mine->o_type = g->o_type;
    outlet_uncache(mine);
    g = g->o_next;
    if (!g || g == stop) break;
    mine = mine->o_next;
  }
  // A receiver with no method for s is passed over, but its outlets are still restored below.
  if (t_messlist *m = typedmess_lookup(receiver, s)) typedmess_call(receiver, m, s, argc, argv);
  mine = ((t_object *)receiver)->o_outlet;
  for (int i = 0; i < pairs && mine; i++, mine = mine->o_next) {
    mine->o_connections = saved[i].connections;
    mine->o_type = saved[i].type;
    outlet_recache(mine);
  }
}

void *outlet_grab(t_outlet *x, t_outlet *grabbers, t_symbol *s, short argc, t_atom *argv) {
  if (!delivery_enter()) return nullptr;
  for (outletconn *c = x->o_connections; c; c = c->next) {
    void *r = c->receiver;
    if (object_isinlet(r)) r = ((t_inlet *)r)->i_owner;
    if (!object_isvalid(r) || object_class(r)->c_noheader) error("grab: can only connect to leftmost inlet");
    else outlet_grab_deliver(r, grabbers, x, s, argc, argv);
    if (delivery_refusing()) break;
  }
  delivery_leave();
  return (void *)1;
}

void *outlet_grab_through(t_outlet *hub, t_outlet *grabbers, t_symbol *s, short argc, t_atom *argv) {
  if (!delivery_enter()) return nullptr;
  for (outletconn *c = hub->o_connections; c && !delivery_refusing(); c = c->next)
    if (object_isoutlet(c->receiver)) outlet_grab((t_outlet *)c->receiver, grabbers, s, argc, argv);
  delivery_leave();
  return (void *)1;
}

// kind is the number of words passed after x, 0 to 3, and picks the signature the method is cast
// to, so it must match what the method takes. Kind 2 calls m(x, a, b) and ignores c.
void *varmess(void *x, t_symbol *s, void *a, void *b, short kind, void *c) {
  method m = getfn(x, s);
  switch (kind) {
    case 0: return ((void *(*)(void *))m)(x);
    case 1: return ((void *(*)(void *, void *))m)(x, a);
    case 2: return ((void *(*)(void *, void *, void *))m)(x, a, b);
    case 3: return ((void *(*)(void *, void *, void *, void *))m)(x, a, b, c);
    default: post_checkfailed("varmess"); return nullptr;
  }
}

void outlet_varmess_toclass(t_outlet *x, void *b, t_symbol *classname, t_symbol *s, short kind, void *a, void *c) {
  for (outletconn *n = x->o_connections; n;) {
    // Read before the call, since the method may remove this connection.
    outletconn *next = n->next;
    if (object_isinlet(n->receiver)) {
      t_object *owner = ((t_inlet *)n->receiver)->i_owner;
      if (owner && object_classname(owner) == classname) varmess(owner, s, a, b, kind, c);
    }
    n = next;
  }
}

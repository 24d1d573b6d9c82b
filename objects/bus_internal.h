// The hubs of the named buses that send, receive and value share: one hub per name, bound to
// the name's symbol, alive while some object uses it.
#pragma once

#include "objects/objects_internal.h"

struct t_bushub {
  t_object ob;  // one untyped outlet, on which every receive of the name hangs
  t_symbol *name;
  int32_t refcount;
  t_atom *stored;  // the value objects' shared message
  int16_t count;
};

// The hub of a name, made and bound when the name is free; null (with the error of the kind
// of object asking) when the name is bound to something else.
t_bushub *bus_attach(t_symbol *name, const char *kind);
// Gives up one use of the hub; the last one frees it and unbinds the name.
void bus_detach(t_bushub *h);
// Stores a copy of the atoms (at most 32767) as the shared value.
void bus_setvalue(t_bushub *h, long n, const t_atom *argv);

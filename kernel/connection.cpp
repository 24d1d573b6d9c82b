// Named server and client connections: a record bound to "<name>.connect" holds the server and
// the first client; the clients keep their own chain through the function their class gives.
#include <mutex>
#include <string>

#include "kel/kel_class.h"
#include "kel/kel_connection.h"
#include "kel/kel_console.h"
#include "kel/kel_dispatch.h"
#include "kel/kel_obex.h"
#include "kel/kel_symbol.h"

namespace {

struct t_connection {
  t_tinyobject ob;
  t_symbol *name;
  void *server;
  void *first;
  connection_nextfn next;
};

t_class *connection_class = nullptr;

void connection_free(t_connection *x) {
  if (x->name && x->name->s_thing == (t_object *)x) x->name->s_thing = nullptr;
}

void classinit() {
  static std::once_flag once;
  std::call_once(once, [] {
    t_class *c = class_new("connection", nullptr, (method)connection_free, sizeof(t_connection), nullptr, 0);
    c->c_noheader = 1;
    c->c_flags |= CLASS_FLAG_NOATTRIBUTES;
    class_register(_sym_nobox, c);
    connection_class = c;
  });
}

// The name is joined whole: no length is cut off to fit a buffer.
t_symbol *connection_symbol(t_symbol *name) { return gensym((std::string(name->s_name) + ".connect").c_str()); }

t_connection *lookup(t_symbol *name) {
  classinit();
  t_object *thing = connection_symbol(name)->s_thing;
  if (!thing || !object_isvalid(thing) || object_class(thing) != connection_class) return nullptr;
  return (t_connection *)thing;
}

t_connection *make(t_symbol *name) {
  classinit();
  auto *x = (t_connection *)object_alloc(connection_class);
  if (!x) return nullptr;
  x->name = connection_symbol(name);
  x->name->s_thing = (t_object *)x;
  return x;
}

void sendall(void *value, t_connection *x, t_symbol *s) {
  if (!x->next) return;
  for (void *c = x->first; c;) {
    void **place = nullptr;
    void *after = x->next(c, &place);  // taken first: a client may leave while it is called
    ((void *(*)(void *, void *, void *))getfn(c, s))(c, x->server, value);
    c = after;
  }
}

}  // namespace

extern "C" {

void *connection_server(void *server, t_symbol *name) {
  t_connection *x = lookup(name);
  if (!x) {
    x = make(name);
    if (x) x->server = server;
    return x;
  }
  if (x->server) sendall(nullptr, x, gensym("freeserver"));
  x->server = server;
  sendall(nullptr, x, gensym("newserver"));
  return x;
}

void *connection_client(void *client, t_symbol *name, t_symbol *classname, connection_nextfn next) {
  t_connection *x = lookup(name);
  if (x && x->server && object_classname(x->server) != classname) return (void *)-1;
  if (!x && !(x = make(name))) return nullptr;
  x->next = next;
  if (!x->first) {
    x->first = client;
    return x->server;
  }
  if (!next) return x->server;
  // To the end of the chain; a client already in it is not added twice, which would close
  // the chain into a loop.
  for (void *c = x->first;;) {
    if (c == client) return x->server;
    void **place = nullptr;
    void *after = next(c, &place);
    if (!after) {
      if (place) *place = client;
      break;
    }
    c = after;
  }
  return x->server;
}

void connection_send(void *server, t_symbol *name, t_symbol *mess, void *value) {
  t_connection *x = lookup(name);
  if (x && x->server == server) sendall(value, x, mess);
}

void connection_delete(void *object, t_symbol *name) {
  t_connection *x = lookup(name);
  if (!x) return;
  if (object != x->server) {
    if (!x->next) {
      if (x->first == object) x->first = nullptr;
      return;
    }
    void **cell = &x->first;
    for (void *c = x->first; c;) {
      void **place = nullptr;
      void *after = x->next(c, &place);
      if (c == object) {
        // Its own cell is cleared too: a client that joins again goes to the end, and a cell
        // still naming its old successor would close the chain into a loop.
        *cell = after;
        if (place) *place = nullptr;
        return;
      }
      cell = place;
      c = after;
      if (!cell) return;
    }
    return;
  }
  if (x->first) {
    sendall(nullptr, x, gensym("freeserver"));
    x->server = nullptr;
  } else {
    freeobject(x);
  }
}

}  // extern "C"

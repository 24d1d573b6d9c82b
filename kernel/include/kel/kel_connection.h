/* Named connections: a server and its clients find each other by a name, without cords. */
#ifndef KEL_CONNECTION_H
#define KEL_CONNECTION_H
#include "kel_types.h"
KEL_BEGIN_C

/* The clients' chain: returns the client after the given one (null at the end) and stores in
   *place the address of the given client's next cell. */
typedef void *(*connection_nextfn)(void *client, void ***place);

/* Makes the object the server of the named connection; returns the connection. */
void *connection_server(void *server, t_symbol *name);
/* Joins a client: (void *)-1 when the server's class is not classname, else the server. */
void *connection_client(void *client, t_symbol *name, t_symbol *classname, connection_nextfn next);
/* The server sends the selector with (client, server, value) to every client. */
void connection_send(void *server, t_symbol *name, t_symbol *mess, void *value);
/* Takes the object out of the named connection. */
void connection_delete(void *object, t_symbol *name);

KEL_END_C
#endif

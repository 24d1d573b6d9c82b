/* The single-instance hand-over: the first instance listens on a Unix socket of the user's
   own, $XDG_RUNTIME_DIR/kel-<name>.sock (else in a folder of mode 0700 under the temporary
   folder); a second instance sends it its command line and ends. The socket is mode 0600 and
   a peer of another user is refused. A message is a 4-byte big-endian length, then at most
   4096 bytes. */
#ifndef PLATSYS_HANDOVER_H
#define PLATSYS_HANDOVER_H
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { kHandoverMaxMessage = 4096 };

/* The socket's path for an application name (sanitised); 0, or -1 when it does not fit. */
int syshandover_path(const char *appname, char *out, size_t size);
/* Listens: the listening descriptor (non-blocking), -2 when another instance already
   listens, or -1 on failure. A socket left by an instance that ended is replaced. */
int syshandover_listen(const char *appname);
/* Sends a command line to the listening instance: 0, or -1 when none listens or it failed. */
int syshandover_send(const char *appname, const char *message);
/* Accepts every waiting connection and hands each well-formed message of the same user to
   deliver; answers how many were delivered. Never blocks for long: a peer gets one second
   to send its message. */
int syshandover_poll(int fd, void (*deliver)(const char *message, void *ctx), void *ctx);
/* Waits until a connection waits to be accepted or syshandover_wake is called (0), or an
   error (-1). */
int syshandover_wait(int fd);
/* Ends every syshandover_wait on the descriptor, now and later: the listener is shutting. */
void syshandover_wake(int fd);
/* Stops listening and removes the socket. */
void syshandover_close(int fd, const char *appname);

#ifdef __cplusplus
}
#endif
#endif

/* The asynchronous file worker: file requests carried out in queue order on one background
   thread, the caller waiting for each or called back when it is done. */
#ifndef KEL_ASYNCFILE_H
#define KEL_ASYNCFILE_H
#include "kel_types.h"
#include "kel_path.h"
#include "kel_sysfile.h"
KEL_BEGIN_C

typedef struct asyncfile_handle {
  t_sysfile *file;       /* null once closed */
  t_atom_long user;      /* the caller's value */
  t_atom_long permission;
} t_asyncfile_handle;

/* Request types. */
enum {
  ASYNCFILE_READ = 1,
  ASYNCFILE_WRITE = 2,
  ASYNCFILE_CLOSE = 3,
  ASYNCFILE_GETEOF = 4,
  ASYNCFILE_SETEOF = 5,
  ASYNCFILE_QUIT = 116
};
/* Request flags. */
enum { ASYNCFILE_WAIT = 1 };

struct asyncfile_params;
typedef void (*asyncfile_callback)(struct asyncfile_params *p);

/* A request. The record and its buffer are the caller's and must stay valid until the
   request is done (the queuing call returned after waiting, or the callback ran). */
typedef struct asyncfile_params {
  t_asyncfile_handle *handle;
  t_atom_long type;
  t_atom_long flags;
  t_atom_long requestcount; /* bytes to read or write; on completion the count done */
  t_atom_long donecount;
  char *buffer;
  t_atom_long position;     /* of a read or write; the length of set and get end of file */
  t_atom_long reserved;
  asyncfile_callback callback; /* called on the worker thread when done (may be null) */
  void *userdata;
  t_atom_long result;       /* 0 or the operation's error; -1 for a missing file or type */
} t_asyncfile_params;

void asyncfile_init(void);
t_max_err asyncfile_create(const char *name, short path, t_atom_long permission, t_fourcc type,
                           t_asyncfile_handle **handle, t_atom_long user);
t_max_err asyncfile_close(t_asyncfile_handle *handle);
/* 0 when queued, -1 when refused (quitting, the queue full, or no worker). */
t_max_err asyncfile_read(t_asyncfile_params *p);
t_max_err asyncfile_write(t_asyncfile_params *p);
t_max_err asyncfile_seteof(t_asyncfile_handle *handle, t_atom_long length);
t_max_err asyncfile_geteof(t_asyncfile_handle *handle, t_atom_long *length);
t_asyncfile_params *asyncfile_params_new(void);
void asyncfile_params_free(t_asyncfile_params *p);
void asyncfile_params_default(t_asyncfile_params *p);
asyncfile_callback asyncfile_callback_new(asyncfile_callback fn);

KEL_END_C
#endif

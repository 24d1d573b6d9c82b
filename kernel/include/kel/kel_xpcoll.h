/* Collectives: one file bundling documents, externals, libraries and support files, opened as
   a folder of entries with a path id of its own (10 upward). */
#ifndef KEL_XPCOLL_H
#define KEL_XPCOLL_H
#include "kel_types.h"
#include "kel_atom.h"
#include "kel_path.h"
#include "kel_sysfile.h"
KEL_BEGIN_C

typedef struct xpcoll t_xpcoll;

/* Called for each document the collective opens while loading, with the new patcher (or
   null), in place of the default treatment. */
typedef void (*xpcoll_clientfn)(void *client, t_xpcoll *coll, void *patcher);

/* Opens the collective file name in folder path (only the type 'kl@c' is accepted); loads it
   when load is non-zero. Null, after a console error, when it cannot be opened or read. */
t_xpcoll *xpcoll_open(const char *name, short path, t_fourcc type, short load, short argc, t_atom *argv);
/* The same on an open sysfile, which the collective then owns; on failure the sysfile stays
   the caller's. */
t_xpcoll *xpcoll_opensysfile(const char *name, short unused, t_sysfile *f, short load, short argc,
                             t_atom *argv);
void xpcoll_load(t_xpcoll *coll, short argc, t_atom *argv);
void xpcoll_reference(t_xpcoll *coll);
void xpcoll_dereference(t_xpcoll *coll);
void xpcoll_setclientcallback(t_xpcoll *coll, void *client, xpcoll_clientfn fn);

KEL_END_C
#endif

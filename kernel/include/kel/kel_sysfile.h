/* File handles: one handle type over a disk file, a window on part of one, or a memory block. */
#ifndef KEL_SYSFILE_H
#define KEL_SYSFILE_H
#include "kel_types.h"
#include "toolbox/types.h"
KEL_BEGIN_C

/* Flags of a sysfile. */
enum {
  SYSFILE_WINDOW = 0x1,       /* covers only [winstart, winstart + length) */
  SYSFILE_RESOURCE = 0x4,     /* the block is a resource; not disposed of on close */
  SYSFILE_CALLERHANDLE = 0x20,/* the block is the caller's handle; left alone on close */
  SYSFILE_PTRCELL = 0x40      /* the block is a one-pointer cell over the caller's data */
};

/* Line breaks of text reading and writing (the flags argument). */
enum {
  TEXT_LB_NATIVE = 1,  /* CR LF */
  TEXT_LB_MAC = 2,     /* CR */
  TEXT_LB_PC = 4,      /* CR LF */
  TEXT_LB_UNIX = 8     /* LF */
};

/* Positioning modes of sysfile_setpos. */
enum { SYSFILE_ATMARK = 0, SYSFILE_FROMSTART = 1, SYSFILE_FROMLEOF = 2, SYSFILE_FROMMARK = 3 };

typedef struct sysfile {
  int32_t refnum;      /* the File Manager refnum of a disk sysfile */
  uint32_t flags;
  int32_t winstart;
  int32_t length;      /* of the window or of the memory data */
  int32_t position;    /* of a memory sysfile, from the window start */
  Handle block;        /* non-null: a memory sysfile */
  t_object *object;    /* gets "fclose" when the sysfile closes */
} t_sysfile;

/* Results: 0 for success, the File Manager error code of a failed system call (negative,
   e.g. -43 not found, -54 no permission, -51 not a file handle), -1 for the runtime's own
   refusals, -39 at the end of a window. */
t_max_err sysfile_close(t_sysfile *f);
void sysfile_setobject(t_sysfile *f, t_object *o);
t_max_err sysfile_read(t_sysfile *f, t_atom_long *count, void *buffer);
t_max_err sysfile_write(t_sysfile *f, t_atom_long *count, const void *buffer);
t_max_err sysfile_geteof(t_sysfile *f, t_atom_long *length);
t_max_err sysfile_seteof(t_sysfile *f, t_atom_long length);
t_max_err sysfile_getpos(t_sysfile *f, t_atom_long *position);
t_max_err sysfile_setpos(t_sysfile *f, t_atom_long mode, t_atom_long offset);
t_max_err sysfile_readtohandle(t_sysfile *f, Handle *h);
t_max_err sysfile_readtoptr(t_sysfile *f, char **p);
t_max_err sysfile_spoolcopy(t_sysfile *src, t_sysfile *dst, t_atom_long count);
t_max_err sysfile_readtextfile(t_sysfile *f, Handle h, t_atom_long maxlen, t_atom_long flags);
t_max_err sysfile_writetextfile(t_sysfile *f, Handle h, t_atom_long flags);
t_max_err sysfile_openhandle(Handle h, t_atom_long flags, t_sysfile **f);
t_max_err sysfile_openptrsize(char *p, t_atom_long size, t_atom_long flags, t_sysfile **f);

KEL_END_C
#endif

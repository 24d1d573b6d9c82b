/* toolfile: a buffered byte reader and writer over a file or over a memory handle. */
#ifndef KEL_TOOLFILE_H
#define KEL_TOOLFILE_H
#include "kel_types.h"
#include "kel_sysfile.h"
KEL_BEGIN_C

#define TOOLFILE_BUFSIZE 512

typedef struct toolfile {
  t_object ob;
  t_sysfile *file;        /* null for a memory toolfile */
  int16_t atend;          /* reading met the end of the data or a read error */
  int16_t writing;
  int16_t path;
  unsigned char *cursor;  /* next byte in the buffer (or in the memory block) */
  unsigned char *limit;   /* end of the valid bytes */
  unsigned char *wlimit;  /* end of the buffer for writing; null for memory toolfiles */
  unsigned char buffer[TOOLFILE_BUFSIZE];
  int16_t writeerr;       /* code of the last failed write */
  int16_t readerr;
  Handle memory;          /* read instead of the file; null for file toolfiles */
  int8_t memstate;        /* the handle's lock state on entry */
  int16_t ismemory;
  int32_t version;        /* header of the binary stream read through it */
} t_toolfile;

/* type 0: opens for reading; otherwise opens or creates for reading and writing with that
   type and truncates it. Null when the file cannot be had. */
t_toolfile *toolfile_new(const char *name, short path, uint32_t type);
t_toolfile *toolfile_newfromhandle(Handle h, t_atom_long length);
t_atom_long toolfile_getc(t_toolfile *x);
t_atom_long toolfile_fread(t_toolfile *x, void *buffer, t_atom_long n);
t_atom_long toolfile_readlongs(t_atom_long n, t_toolfile *x, int32_t *values);
t_atom_long toolfile_readshorts(t_atom_long n, t_toolfile *x, int16_t *values);
t_atom_long toolfile_putc(t_toolfile *x, t_atom_long c);
t_atom_long toolfile_fwrite(t_toolfile *x, const void *data, t_atom_long n);
void toolfile_flush(t_toolfile *x);
void toolfile_seek(t_toolfile *x, t_atom_long position);
t_atom_long toolfile_tell(t_toolfile *x);
t_max_err toolfile_slurp(t_toolfile *x);
t_atom_long toolfile_checkversion(int32_t version, t_toolfile *x);
void toolfile_close(t_toolfile *x);

KEL_END_C
#endif

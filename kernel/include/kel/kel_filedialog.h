/* File dialogs, file watchers, file usage and preference files. */
#ifndef KEL_FILEDIALOG_H
#define KEL_FILEDIALOG_H
#include "kel_types.h"
#include "kel_binbuf.h"
#include "kel_path.h"
KEL_BEGIN_C

void open_promptset(const char *text);
void saveas_promptset(const char *text);
void open_messageset(const char *text);
/* Name buffers hold KEL_MAX_FILENAME bytes. 0 when a file was chosen, 1 when cancelled. */
short open_dialog(char *name, short *path, t_fourcc *type, const t_fourcc *typelist, short count);
short saveasdialog_extended(char *name, short *path, t_fourcc *type, const t_fourcc *typelist, short count);
/* binflag (may be null) becomes 2 when the chosen file is a binary document, else 0. */
short saveas_dialog(char *name, short *path, short *binflag);
/* 0 with the chosen folder's id; 1 and -1 when cancelled. */
short getfolder(short *path);

/* A file watcher calls its owner's "filechanged" method (owner, file name, path id) on the
   main thread when the file's modification date moves on. */
typedef struct filewatcher t_filewatcher;
t_filewatcher *filewatcher_new(void *owner, short path, const char *name);
void filewatcher_start(t_filewatcher *x);
void filewatcher_stop(t_filewatcher *x);

/* The per-user preferences folder (created when missing) and its subfolders. */
short preferences_path(const char *name, short unused, short *path);
short preferences_subpath(const char *name, short path, short create, short *outpath);
/* Reads a preference file of the preferences folder (path must be 0; any other path reads
   nothing and answers 0): its messages go to their receivers as it is read. When the folder
   or the file is missing, the 'PREF' resource of that id (0: none) is evaluated instead. */
short preferences_read(const char *name, short path, short prefid);
/* Evaluates the text of the 'PREF' resource of that id: 0 (also when there is none), -1 when
   its text does not parse. */
short preferences_default(short prefid);
/* A preference file is built in a message buffer and written by preferences_close. Each add
   appends one message: "kel" (and "setoption" for addoption) followed by atoms made from the
   format letters ('l' t_atom_long, 'f' double, 's' symbol, 'o' object) and the values, at
   most 32; addraw appends the formatted atoms alone; addrect appends "kel", the name and
   four 16-bit numbers. */
t_binbuf *preferences_open(void);
short preferences_add(t_binbuf *b, const char *fmt, ...);
short preferences_addoption(t_binbuf *b, const char *fmt, ...);
short preferences_addraw(t_binbuf *b, const char *fmt, ...);
short preferences_addrect(t_binbuf *b, const char *name, t_atom_long a, t_atom_long bb, t_atom_long c,
                          t_atom_long d);
/* Writes the buffer's text as the file (replacing it whole only once the new text is written)
   and frees the buffer: 0, or non-zero after a console error. */
short preferences_close(t_binbuf *b, const char *name, short path);
/* File usage: messages "#CX" keyword arguments... appended to a buffer, describing the files
   an external needs (m is taken as a 16-bit number). */
void fileusage_addfile(t_binbuf *b, t_atom_long n, const char *name, t_atom_long m);
void fileusage_addfilename(t_binbuf *b, t_atom_long n, const char *name);
void fileusage_addpathname(t_binbuf *b, t_atom_long n, const char *name);
void fileusage_copyfolder(t_binbuf *b, const char *name, t_atom_long n);
void fileusage_makefolder(t_binbuf *b, const char *name);

KEL_END_C
#endif

/* File dialogs, file watchers and the preferences folder. */
#ifndef KEL_FILEDIALOG_H
#define KEL_FILEDIALOG_H
#include "kel_types.h"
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

KEL_END_C
#endif

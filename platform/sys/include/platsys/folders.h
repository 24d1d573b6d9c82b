/* The platform's folders: the program's own file, the user's folders and the temporary folder. */
#ifndef PLATSYS_FOLDERS_H
#define PLATSYS_FOLDERS_H
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Each writes a NUL-terminated absolute name into out (size bytes, the NUL included) and
   returns 0, or -1 when it cannot be had or does not fit. */
int sysfolders_program(char *out, size_t size);   /* the running program's file */
int sysfolders_appdata(char *out, size_t size);   /* $XDG_CONFIG_HOME, else ~/.config */
int sysfolders_userdata(char *out, size_t size);  /* $XDG_DATA_HOME, else ~/.local/share */
int sysfolders_temp(char *out, size_t size);      /* $TMPDIR, else /tmp */
int sysfolders_current(char *out, size_t size);   /* the process's current folder */
/* A folder of this process's own inside the temporary folder, made on first use with mode
   0700, so that names in it cannot be taken or planted by anyone else. Removed with the
   files in it by sysfolders_removeprivatetemp, or only when empty. */
int sysfolders_privatetemp(char *out, size_t size);
void sysfolders_removeprivatetemp(int only_if_empty);
/* Removes the private temporary folders that processes which ended without removing theirs
   (a crash, a kill) left behind: only this user's, only of processes that no longer exist.
   Answers how many went. */
int sysfolders_removestaletemp(void);
/* A new folder inside the temporary folder named prefix followed by six random characters,
   made with mode 0700 by mkdtemp, so that no one else can have made or linked it. */
int sysfolders_maketempfolder(const char *prefix, char *out, size_t size);
/* Deletes the files directly inside a folder (through its descriptor, never following a link,
   subfolders left alone) and then the folder itself when it is empty. 0, or -1 when the
   folder could not be opened or removed. */
int sysfolders_emptyandremove(const char *folder);

#ifdef __cplusplus
}
#endif
#endif

/* Temporary copies: new files with unpredictable names in a folder, made exclusively. */
#ifndef PLATSYS_TEMPFILE_H
#define PLATSYS_TEMPFILE_H
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Writes size bytes into a new file in folder named prefix, six characters chosen by mkstemps
   and suffix (mode 0600, created exclusively, so no existing file or link is ever opened or
   replaced). Its absolute name goes into out (size outsize). 0, or -1 (the file is then
   removed). */
int systemp_writefile(const char *folder, const char *prefix, const char *suffix, const void *data, size_t size,
                      char *out, size_t outsize);

#ifdef __cplusplus
}
#endif
#endif

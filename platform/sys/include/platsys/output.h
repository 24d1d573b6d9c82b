/* The process's standard output and standard error, written through unbuffered: what is
   written is out when the call returns, so a pipe sees each line as it is written. */
#ifndef PLATSYS_OUTPUT_H
#define PLATSYS_OUTPUT_H
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif
/* Write all n bytes (retried after interruptions and partial writes); 0, or -1 on an error. */
int platsys_writeout(const char *data, size_t n);
int platsys_writeerr(const char *data, size_t n);
#ifdef __cplusplus
}
#endif
#endif

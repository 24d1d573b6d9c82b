/* The helper library's entry that the plug-in shell calls, and what the stand-in helper built
   here answers with. */
#ifndef SEMBRO_H
#define SEMBRO_H
#include <stdint.h>
#ifdef __cplusplus
extern "C" {
#endif
/* The host's callback and the shell's own file name: the host's plug-in object, or null. */
typedef void *(*sembro_load_fn)(void *callback, const char *path, intptr_t a, intptr_t b);

/* The stand-in's answer: what it was given, and the sizes of the shell's resources as it found
   them through the shell's accessor (0 when not found). */
typedef struct sembro_answer {
  char magic[8]; /* "SEMBRO" */
  void *callback;
  char path[4096];
  intptr_t a, b;
  uint32_t mpf2_size, klc_size;
} t_sembro_answer;

/* The shell's resource accessor, found by name on the shell's file. */
typedef const void *(*kel_resource_get_fn)(uint32_t type, const char *name, uint32_t *size);
#ifdef __cplusplus
}
#endif
#endif

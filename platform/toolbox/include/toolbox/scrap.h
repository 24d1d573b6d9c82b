/* Scrap Manager: the clipboard of the program, one entry per type. The display layer, when
   there is one, exchanges its text with the system's clipboard. */
#ifndef TOOLBOX_SCRAP_H
#define TOOLBOX_SCRAP_H

#include "toolbox/types.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { noScrapErr = -100, noTypeErr = -102 };

/* Empties the scrap. */
OSStatus ZeroScrap(void);
/* Puts length bytes of the type on the scrap, replacing what it held of that type. */
OSStatus PutScrap(int32_t length, ResType type, const void *source);
/* Resizes the handle to the scrap's bytes of the type and copies them in; returns their
   length, or noTypeErr when the scrap holds none. A null handle only asks for the length.
   The offset (when asked) is always 0. */
int32_t GetScrap(Handle dest, ResType type, int32_t *offset);

#ifdef __cplusplus
}
#endif
#endif

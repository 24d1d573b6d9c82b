/* The Scrap Manager: the desk scrap, typed entries ('TEXT', 'PICT' ...) shared with the host
   clipboard when the display has one ('TEXT' as UTF-8 with line feeds there). */
#ifndef TOOLBOX_SCRAP_H
#define TOOLBOX_SCRAP_H

#include <stdint.h>

#include "toolbox/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ScrapStuff {
  int32_t scrapSize;
  Handle scrapHandle;
  int16_t scrapCount; /* changes with every ZeroScrap */
  int16_t scrapState;
  StringPtr scrapName;
} ScrapStuff, *PScrapStuff;

enum { noScrapErr = -100, noTypeErr = -102 };

int32_t ZeroScrap(void);
/* Adds an entry; a second entry of a type already present is refused (noErr is 0). */
int32_t PutScrap(int32_t length, ResType type, const void *source);
/* Copies the entry of type into dst (resized; null only asks) and answers its length, with the
   entry's offset in the scrap; noTypeErr when there is none. */
int32_t GetScrap(Handle dst, ResType type, int32_t *offset);
int32_t LoadScrap(void);
int32_t UnloadScrap(void);
PScrapStuff InfoScrap(void);

#ifdef __cplusplus
}
#endif
#endif

/* The Gestalt Manager: what the system answers about itself, by four-character selector. */
#ifndef TOOLBOX_GESTALT_H
#define TOOLBOX_GESTALT_H

#include <stdint.h>

#include "toolbox/types.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { gestaltUndefSelectorErr = -5551 };
/* 'sysv': the system version, as BCD in the low word. */
#define gestaltSystemVersion TB_FOURCC('s', 'y', 's', 'v')
/* The version the layer reports: high enough that no window manager needs starting by hand. */
enum { kGestaltSystemVersion = 0x0860 };

/* Stores the answer to the selector in *response and answers noErr; an unknown selector
   stores 0 and answers gestaltUndefSelectorErr. */
OSErr Gestalt(OSType selector, int32_t *response);

#ifdef __cplusplus
}
#endif
#endif

/* Writing what a port or pixel map holds to a PNG file, for tests and for anyone checking
   what the runtime draws. Not Toolbox calls. */
#ifndef TOOLBOX_PNG_WRITE_H
#define TOOLBOX_PNG_WRITE_H

#include "toolbox/quickdraw.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Writes a 32-bit pixel map as an 8-bit RGB PNG; noErr, or an error when the map is not
   32-bit or the file cannot be written. */
OSErr tb_pixmap_write_png(const PixMap *pm, const char *path);
/* Writes the port's pixels (a window's or an offscreen world's). */
OSErr tb_port_write_png(GrafPtr port, const char *path);

#ifdef __cplusplus
}
#endif
#endif

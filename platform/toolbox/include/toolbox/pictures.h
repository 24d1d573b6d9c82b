/* Pictures: recorded QuickDraw drawings in the PICT format (versions 1 and 2), played by a
   bounds-checked interpreter, since pictures also come from documents.

   In memory a picture's 10-byte header (size, frame) is in the processor's order, so callers
   read picFrame directly; the opcodes after it stay big-endian, as in files. Picture
   resources and ASI_ByteSwap of type 'PICT' convert the header between the two orders. */
#ifndef TOOLBOX_PICTURES_H
#define TOOLBOX_PICTURES_H

#include "toolbox/quickdraw.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Picture {
  uint16_t picSize; /* the low 16 bits of the size; the handle's size is what counts */
  Rect picFrame;
} Picture, *PicPtr, **PicHandle;

/* 'PICT' id from the resource chain, or null (also when it is too short for its header). */
PicHandle GetPicture(int16_t id);
/* Plays the picture into the current port, scaled from its frame to dstRect and clipped to
   the port. Damaged pictures stop playing where the damage begins. A handle marked with
   HSetCBit holds a device-independent bitmap after its header (bitmaps from other
   programs' clipboards) and is drawn as that bitmap. */
void DrawPicture(PicHandle pic, const Rect *dstRect);
/* Disposes a picture that is not a resource. */
void KillPicture(PicHandle pic);

/* Plays picture bytes whose header is big-endian (as in a file); noErr when the whole
   picture played, else the error that stopped it. Not a Toolbox call. */
OSErr tb_picture_play(const void *data, Size size, const Rect *dstRect);

#ifdef __cplusplus
}
#endif
#endif

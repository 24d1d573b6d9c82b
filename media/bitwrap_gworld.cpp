// bitwrap_wrap_gworld: a graphics world's pixels inside a rectangle described for the rescaler.
#include "kel/kel_bitwrap.h"
#include "media/media_internal.h"

// Fills a descriptor that points straight into the world's pixels, copying none, so it is usable
// only while they stay in place; a failure returns 1 before anything is written to it.
extern "C" t_atom_long bitwrap_wrap_gworld(bitwrap_bitmap *out, GWorldPtr world, const Rect *rect) {
  if (!out || !world || !rect) return 1;
  PixMapHandle pm = XQT_GetGWorldPixMap(world);
  if (!pm || !*pm) return 1;
  LockPixels(pm);
  Rect bounds = (*pm)->bounds;
  ASI_SetCurrentPixMapType(pm, 1);
  ASI_UnfoldPixMap(pm, pm, &bounds, &bounds, 0);
  XQT_LockPixels(pm);
  const Ptr base = XQT_GetPixBaseAddr(pm);
  if (!base) return 1;
  const int32_t rowbytes = XQT_GetPixRowBytes(pm);
  const int cmp = (*pm)->cmpSize > 0 ? (*pm)->cmpSize : 8;
  out->bitspercomponent = cmp;
  // 32-bit pixels with 8-bit components give 32 / 8 = 4, the only size bitwrap_interp accepts.
  out->bytesperpixel = (*pm)->pixelSize / cmp;
  out->rowbytes = rowbytes;
  // With 400-byte rows and 4-byte pixels, top 2 and left 3 start 2 * 400 + 3 * 4 = 812 bytes in.
  out->base = reinterpret_cast<unsigned char *>(base) + ptrdiff_t(rect->top) * rowbytes +
              ptrdiff_t(rect->left) * out->bytesperpixel;
  out->width = rect->right - rect->left;
  out->height = rect->bottom - rect->top;
  out->reserved[0] = out->reserved[1] = 0;
  return 0;
}

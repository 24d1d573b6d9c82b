// Offscreen buffers: a graphics world the size of a window's port that graphic windows and
// sprites draw into and copy from. Shared by reference count.
#include <cstdlib>

#include "kel/kel.h"
#include "kel/kel_offscreen.h"
#include "shell/shell_internal.h"
#include "toolbox/quickdraw.h"

namespace {

void (*copy_hook)(const Rect *r) = nullptr;

// The buffer's window while its port lives: a window hidden or closed behind its owner's back
// is forgotten rather than drawn into.
GrafPtr live_window(t_offscreen *x) {
  if (x->offwindow && !IsValidPort((GrafPtr)x->offwindow)) x->offwindow = nullptr;
  return (GrafPtr)x->offwindow;
}

// The depth of the deepest device under the current port's rectangle.
int16_t depth_for(const Rect &local) {
  Point tl{local.top, local.left}, br{local.bottom, local.right};
  LocalToGlobal(&tl);
  LocalToGlobal(&br);
  const Rect global{tl.v, tl.h, br.v, br.h};
  GDHandle dev = GetMaxDevice(&global);
  if (!dev || !*dev || !(*dev)->gdPMap || !*(*dev)->gdPMap) return 32;
  return (*(*dev)->gdPMap)->pixelSize;
}

// Copies src to dst of the window's port in source-copy mode; the window must be the current
// port. Black on white so that nothing is colourised.
void copy_to_window(t_offscreen *x, const Rect &src, const Rect &dst) {
  if (copy_hook) copy_hook(&dst);
  RGBColor fore, back;
  GetForeColor(&fore);
  GetBackColor(&back);
  const RGBColor black{0, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF};
  RGBForeColor(&black);
  RGBBackColor(&white);
  CopyBits(GetPortBitMapForCopyBits(x->offworld), GetPortBitMapForCopyBits((CGrafPtr)x->offwindow), &src, &dst,
           srcCopy, nullptr);
  RGBForeColor(&fore);
  RGBBackColor(&back);
}

}  // namespace

void off_setcopyhook(void (*fn)(const Rect *r)) { copy_hook = fn; }

t_offscreen *off_new(void *window) {
  if (!window) return nullptr;
  auto *x = static_cast<t_offscreen *>(std::calloc(1, sizeof(t_offscreen)));
  if (!x) {
    error("out of memory!");
    return nullptr;
  }
  GrafPtr saved;
  GetPort(&saved);
  MacSetPort((GrafPtr)window);
  x->offwindow = window;
  x->offrect = ((GrafPtr)window)->portRect;
  const QDErr err = NewGWorld(&x->offworld, depth_for(x->offrect), &x->offrect, nullptr, nullptr, 0);
  MacSetPort(saved);
  if (err != noErr || !x->offworld) {
    error("NewGWorld err %d", int(err));
    std::free(x);
    return nullptr;
  }
  CGrafPtr port;
  GDHandle device;
  GetGWorld(&port, &device);
  SetGWorld(x->offworld, nullptr);
  EraseRect(&x->offworld->portRect);
  SetGWorld(port, device);
  x->offrefs = 1;
  return x;
}

void off_free(t_offscreen *x) {
  if (!x || --x->offrefs > 0) return;
  if (x->offworld) DisposeGWorld(x->offworld);
  std::free(x);
}

void off_size(t_offscreen *x) {
  if (!x || !x->offworld || !live_window(x)) return;
  GrafPtr saved;
  GetPort(&saved);
  MacSetPort((GrafPtr)x->offwindow);
  const Rect r = ((GrafPtr)x->offwindow)->portRect;
  const int16_t depth = depth_for(r);
  MacSetPort(saved);
  const GWorldFlags result = UpdateGWorld(&x->offworld, depth, &r, nullptr, GetMainDevice(), 0);
  if (result & gwFlagErr) error("UpdateGWorld err %d", int(QDError()));
}

void off_copy(t_offscreen *x) {
  if (!x || !x->offworld || !live_window(x)) return;
  GrafPtr saved;
  GetPort(&saved);
  MacSetPort((GrafPtr)x->offwindow);
  copy_to_window(x, x->offworld->portRect, ((GrafPtr)x->offwindow)->portRect);
  MacSetPort(saved);
}

void off_copyrect(t_offscreen *x, const Rect *r) {
  if (!x || !r || !x->offworld || !live_window(x)) return;
  GrafPtr saved;
  GetPort(&saved);
  MacSetPort((GrafPtr)x->offwindow);
  copy_to_window(x, *r, *r);
  MacSetPort(saved);
}

void off_tooff(t_offscreen *x, const PixMap *src, const Rect *srcrect, const Rect *dstrect) {
  if (!x || !src || !srcrect || !dstrect || !x->offworld) return;
  CGrafPtr port;
  GDHandle device;
  GetGWorld(&port, &device);
  SetGWorld(x->offworld, nullptr);
  RGBColor fore, back;
  GetForeColor(&fore);
  GetBackColor(&back);
  const RGBColor black{0, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF};
  RGBForeColor(&black);
  RGBBackColor(&white);
  CopyBits(reinterpret_cast<const BitMap *>(src), GetPortBitMapForCopyBits(x->offworld), srcrect, dstrect, srcCopy,
           nullptr);
  RGBForeColor(&fore);
  RGBBackColor(&back);
  SetGWorld(port, device);
}

void off_maxrect(t_offscreen *x, const Rect *r1, const Rect *r2, Rect *result) {
  if (!x || !r1 || !r2 || !result) return;
  Rect u;
  UnionRect(r1, r2, &u);
  if (!SectRect(&u, &x->offrect, result)) *result = Rect{0, 0, 0, 0};
}

// Drawing images: pictures by resource id, one-bit cells, offscreen world copies, the hilite
// and the runtime's patterns.
#include "kel/kel_draw.h"
#include "patcher/patcher_internal.h"
#include "toolbox/pictures.h"

namespace {
// Holds usable values from the start; patterns_init overwrites them in place, so a pointer handed
// out earlier by draw_patterns sees the loaded ones.
t_drawpatterns patterns = {{{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}},
                           {{0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22}},
                           {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}};

// A null port stands for the current one, so both world copies accept null as their destination
// port.
const BitMap *bits_of(GrafPtr port) {
  if (!port) GetPort(&port);
  return port ? GetPortBitMapForCopyBits(port) : nullptr;
}
}  // namespace

extern "C" {

void draw_pictureid(int16_t id, int16_t x, int16_t y, int16_t inset, int16_t erase) {
  PicHandle pic = GetPicture(id);
  if (!pic) return;
  Rect r = (*pic)->picFrame;
  // The frame is moved, not resized: with frame left 10, x 50 and inset 2 it shifts by 38 and
  // lands at 48.
  MacOffsetRect(&r, int16_t(x - inset - r.left), int16_t(y - inset - r.top));
  if (erase) EraseRect(&r);
  DrawPicture(pic, &r);
}

void draw_copyoffscreen(const Rect *r, const unsigned char *bits, int16_t mode) {
  GrafPtr port;
  GetPort(&port);
  if (!r || !bits || !port) return;
  // Two bytes a row and nine rows, so the caller's bits must hold 18 bytes; the last seven bits of
  // each row are not drawn.
  BitMap bm{reinterpret_cast<Ptr>(const_cast<unsigned char *>(bits)), 2, Rect{0, 0, 9, 9}};
  Rect dst = *r;
  // An 11 by 11 rectangle leaves exactly 9 by 9 for the cell; other sizes make CopyBits scale it.
  MacInsetRect(&dst, 1, 1);
  CopyBits(&bm, GetPortBitMapForCopyBits(port), &bm.bounds, &dst, mode, nullptr);
}

void CopyFromGWorld(GWorldPtr world, GrafPtr port, const Rect *src, const Rect *dst) {
  const BitMap *to = bits_of(port);
  if (!world || !to || !src || !dst) return;
  LockPixels(GetGWorldPixMap(world));
  CopyBits(GetPortBitMapForCopyBits(world), to, src, dst, srcCopy, nullptr);
  UnlockPixels(GetGWorldPixMap(world));
}

void draw_copygworld(GWorldPtr world, const Rect *r, GrafPtr port, int16_t mode) {
  const BitMap *to = bits_of(port);
  if (!world || !to || !r) return;
  Rect all;
  GetPortBounds(world, &all);
  CopyBits(GetPortBitMapForCopyBits(world), to, &all, r, mode, nullptr);
}

// On failure *out stays null; on success the caller owns the world.
void GWorldFromPict(GWorldPtr *out, int16_t id) {
  if (!out) return;
  *out = nullptr;
  PicHandle pic = GetPicture(id);
  if (!pic) return;
  Rect bounds = (*pic)->picFrame;
  // The world's coordinates start at 0, 0 whatever origin the picture's frame has.
  MacOffsetRect(&bounds, int16_t(-bounds.left), int16_t(-bounds.top));
  GWorldPtr world = nullptr;
  if (NewGWorld(&world, 0, &bounds, nullptr, nullptr, 0) != noErr) return;
  CGrafPtr saved;
  GDHandle device;
  GetGWorld(&saved, &device);
  SetGWorld(world, nullptr);
  LockPixels(GetGWorldPixMap(world));
  // A picture need not paint its whole frame, so the background is cleared first.
  EraseRect(&bounds);
  DrawPicture(pic, &bounds);
  UnlockPixels(GetGWorldPixMap(world));
  SetGWorld(saved, device);
  *out = world;
}

void draw_hiliterect(const Rect *r, int16_t mode) {
  GrafPtr port;
  GetPort(&port);
  if (!r || !port) return;
  if (mode == 0) {
    MacInvertRect(r);
    return;
  }
  // adMin keeps the smaller of each colour component: white drops to 0x8000, black stays black.
  // Unlike the inversion, a second call does not undo it.
  RGBColor saved = port->rgbFgColor, grey{0x8000, 0x8000, 0x8000};
  int16_t pen_mode = port->pnMode;
  RGBForeColor(&grey);
  PenMode(adMin);
  PaintRect(r);
  PenMode(pen_mode);
  RGBForeColor(&saved);
}

int16_t rect_isempty(const Rect *r) { return !r || r->left >= r->right || r->top >= r->bottom; }

int16_t rect_near(int16_t tolerance, const Rect *a, const Rect *b) {
  // The comparison is strict: tolerance 1 demands equal edges, and 0 matches nothing.
  auto near = [&](int x, int y) { return (x > y ? x - y : y - x) < tolerance; };
  return a && b && near(a->top, b->top) && near(a->left, b->left) && near(a->bottom, b->bottom) &&
         near(a->right, b->right);
}

void patterns_init(void) {
  GetIndPattern(&patterns.grey, 0, 4);
  GetIndPattern(&patterns.second, 0, 20);
  GetIndPattern(&patterns.black, 0, 1);
}

const t_drawpatterns *draw_patterns(void) { return &patterns; }

}  // extern "C"

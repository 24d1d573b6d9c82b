// Places a dialog beside a rectangle of a patcher window, so that the dialog a box opens leaves
// the box in view: the dialog template's rectangle is moved to the right of the rectangle when
// the frame's client area leaves room there, else to its left, centred on it vertically.
#include <algorithm>

#include "kel/kel.h"
#include "patcher/patcher_internal.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw.h"
#include "toolbox/resources.h"
#include "toolbox/windows.h"

namespace {

// The gap between the rectangle and the dialog, and the margins kept inside the client area:
// room for the dialog's title bar above, a small border elsewhere.
constexpr int kGap = 10, kMargin = 10, kTitleMargin = 40;

// A dialog template begins with its rectangle: top, left, bottom, right, big-endian as in the
// resource file (the template type is not swapped when it is read).
int16_t read16(const uint8_t *p) { return int16_t(uint16_t(p[0]) << 8 | p[1]); }
void write16(uint8_t *p, int v) {
  p[0] = uint8_t(uint16_t(v) >> 8);
  p[1] = uint8_t(v);
}

}  // namespace

extern "C" void patcher_avoidrect(t_patcher *p, const Rect *r, int16_t id) {
  if (!p || !r) return;
  Handle h = GetResource(TB_FOURCC('D', 'L', 'O', 'G'), id);
  if (!h || !*h || GetHandleSize(h) < 8) return;
  // The rectangle in global coordinates, through the patcher's port.
  GrafPtr saved;
  if (!patcher_port(p, &saved)) {
    MacSetPort(saved);
    return;
  }
  Point tl{r->top, r->left}, br{r->bottom, r->right};
  LocalToGlobal(&tl);
  LocalToGlobal(&br);
  MacSetPort(saved);
  Rect client;
  GetRegionBounds(GetGrayRgn(), &client);
  auto *t = reinterpret_cast<uint8_t *>(*h);
  const int width = read16(t + 6) - read16(t + 2), height = read16(t + 4) - read16(t);
  if (width <= 0 || height <= 0) return;
  int left = br.h + kGap;
  if (left + width > client.right - kMargin) left = tl.h - kGap - width;
  int top = (tl.v + br.v) / 2 - height / 2;
  left = std::max(std::min(left, client.right - kMargin - width), client.left + kMargin);
  top = std::max(std::min(top, client.bottom - kMargin - height), client.top + kTitleMargin);
  write16(t, top);
  write16(t + 2, left);
  write16(t + 4, top + height);
  write16(t + 6, left + width);
}

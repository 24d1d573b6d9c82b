// Number fields: an integer that another object draws in its view and the user drags.
#include <cstdio>
#include <cstring>

#include "kel/kel.h"
#include "kel/kel_draw.h"
#include "kel/kel_num.h"
#include "kel/kel_wind.h"
#include "toolbox/cursors.h"
#include "toolbox/events.h"
#include "toolbox/fonts.h"

namespace {

// Shows an integer in a rectangle and changes it while the pointer is dragged up or down. The
// owner makes a field with num_new, draws it with num_draw and starts a drag with num_track, which
// hands num_step to wind_drag; num_step turns pointer moves into values, redraws and reports
// through n_change. The cursor state and the drag area are shared by all fields, so they serve one
// drag at a time. Setting a value with num_setvalue does not call n_change.
constexpr int32_t kFormatSize = 256;
constexpr int16_t kSrcOr = 1, kSrcXor = 2;

t_class *num_class = nullptr;
bool cursor_hidden = false;
Rect confine{};  // screen coordinates

Rect rect_of(const t_num *x) { return Rect{x->n_top, x->n_left, x->n_bottom, x->n_right}; }

// Takes 64 bits because the old value plus the delta can pass the 32-bit range: 2147483647 + 5
// still compares correctly with n_max here.
int32_t clamp(const t_num *x, int64_t v) {
  if (v < x->n_min) return x->n_min;
  if (v > x->n_max) return x->n_max;
  return (int32_t)v;
}

void invert(t_num *x) {
  const Rect r = rect_of(x);
  MacInvertRect(&r);
}

// The drag area: the desktop the frame shows, in screen coordinates, inset by 4.
void set_confinement() {
  GDHandle device = GetMainDevice();
  confine = device ? (*device)->gdRect : Rect{0, 0, 768, 1024};
  MacInsetRect(&confine, 4, 4);
}

void num_step(void *object, Point pt, int16_t down) {
  auto *x = (t_num *)object;
  // Moving up counts as positive: from v 100 to v 97 gives 3. In a small range 3 >> 2 is 0, and
  // the early return leaves n_last alone, so the pixels add up until the fourth makes a step.
  int32_t delta = (int16_t)(x->n_last.v - pt.v);
  if ((int64_t)x->n_max - x->n_min <= 35) delta >>= 2;  // small ranges: four pixels a step up
  if (down && !delta) return;
  x->n_last = pt;
  const int32_t old = x->n_value;
  // n_incr replaces the clamp as well as the sum, so a field with its own step function has to
  // keep the range there.
  x->n_value = x->n_incr ? x->n_incr(x, old, delta) : clamp(x, (int64_t)old + delta);
  if (down) {
    if (!(x->n_flags & NUM_ATEND) && x->n_change) x->n_change(x->n_arg, x, x->n_value);
    if (x->n_value != old) num_draw(x);
    Point g = pt;
    LocalToGlobal(&g);
    // Outside the area the pointer goes back to the middle, v 384 and h 512 on the 768 by 1024
    // default, so a drag can go on past the screen's edge. n_last is read again, or the jump
    // itself would count as movement.
    if (!PtInRect(g, &confine)) {
      const Point centre{int16_t((confine.top + confine.bottom) / 2), int16_t((confine.left + confine.right) / 2)};
      tb_warp_pointer(centre);
      GetMouse(&x->n_last);
    }
    return;
  }
  if (x->n_change) x->n_change(x->n_arg, x, x->n_value);
  // Drawn while n_hilite is still set, so it comes out inverted and the invert below restores the
  // plain look. Clearing n_hilite first would leave the field inverted.
  num_draw(x);
  if (x->n_hilite) {
    x->n_hilite = 0;
    invert(x);
  }
  Point centre{int16_t((x->n_top + x->n_bottom) / 2), int16_t((x->n_left + x->n_right) / 2)};
  LocalToGlobal(&centre);
  tb_warp_pointer(centre);
  if (cursor_hidden) {
    cursor_hidden = false;
    MacShowCursor();
  }
  // Must stay last: the steps above still read x, and with NUM_FREE the owner's pointer is dead
  // after the release.
  if (x->n_flags & NUM_FREE) freeobject(x);
}

}  // namespace

extern "C" {

t_num *num_new(int16_t top, int16_t left, int16_t bottom, int16_t right, t_numformatfn format, t_numincrfn incr,
               int32_t flags, int32_t min, int32_t max, int32_t value, int16_t font, int16_t size) {
  if (!num_class) {
    num_class = class_new("num", nullptr, nullptr, sizeof(t_num), nullptr, 0);
    class_register(_sym_nobox, num_class);
  }
  auto *x = (t_num *)object_alloc(num_class);
  if (!x) return nullptr;
  x->n_max = max;
  x->n_min = min;
  x->n_value = value;
  x->n_format = format;
  x->n_change = nullptr;
  x->n_incr = incr;
  x->n_top = top;
  x->n_left = left;
  x->n_bottom = bottom;
  x->n_right = right;
  x->n_last = Point{0, 0};
  x->n_hilite = 0;
  x->n_font = font;
  x->n_size = size;
  x->n_flags = flags;
  x->n_arg = nullptr;
  GetPort(&x->n_port);
  return x;
}

void num_draw(t_num *x) {
  if (!x) return;
  char text[kFormatSize];
  text[0] = 0;
  if (x->n_format)
    x->n_format(x, x->n_value, text, kFormatSize);
  else
    std::snprintf(text, sizeof text, "%d", (int)x->n_value);
  text[kFormatSize - 1] = 0;
  const Rect r = rect_of(x);
  if (x->n_hilite & 1) {
    PaintRect(&r);
    TextMode(kSrcXor);
  } else {
    EraseRect(&r);
    TextMode(kSrcOr);
  }
  TextFont(x->n_font);
  TextSize(x->n_size);
  if (x->n_flags & NUM_BOLD) TextFace(1);
  unsigned char p[256];
  const size_t n = std::strlen(text) > 255 ? 255 : std::strlen(text);
  p[0] = (unsigned char)n;
  std::memcpy(p + 1, text, n);
  if (x->n_flags & (NUM_RIGHT | NUM_LEFT)) {
    const int16_t height = (int16_t)(x->n_bottom - x->n_top);
    // The text sits 4 above the bottom of a 16-pixel band centred in the field: at height 20 the
    // margin is 2, so the baseline is 6 above n_bottom.
    const int16_t baseline = (int16_t)(x->n_bottom - (height - 16) / 2 - 4);
    const int16_t h = (x->n_flags & NUM_RIGHT) ? (int16_t)(x->n_right - StringWidth(p) - 2) : (int16_t)(x->n_left + 3);
    MoveTo(h, baseline);
    DrawString(p);
  } else {
    drawstr_center(p, &r);
  }
  PenNormal();
  if (x->n_flags & NUM_FRAME) MacFrameRect(&r);
  if (x->n_flags & NUM_BOLD) TextFace(0);
  TextMode(kSrcOr);
}

void num_hilite(t_num *x, int16_t state) {
  if (!x || x->n_hilite == state) return;
  x->n_hilite = state;
  if (state == 0 || state == 1) invert(x);
}

int16_t num_test(t_num *x, Point pt) {
  if (!x) return 0;
  const Rect r = rect_of(x);
  return MacPtInRect(pt, &r) ? 1 : 0;
}

void num_track(t_num *x, Point pt, t_numchangefn fn, void *arg) {
  if (!x) return;
  x->n_change = fn;
  x->n_arg = arg;
  x->n_last = pt;
  if (x->n_hilite != 1) {
    x->n_hilite = 1;
    invert(x);
  }
  set_confinement();
  if (!cursor_hidden) {
    HideCursor();
    cursor_hidden = true;
  }
  wind_drag(num_step, x, pt);
}

void num_setvalue(t_num *x, int32_t value, int16_t redraw) {
  if (!x) return;
  const int32_t old = x->n_value;
  x->n_value = clamp(x, value);
  if (redraw && x->n_value != old) num_draw(x);
}

}  // extern "C"

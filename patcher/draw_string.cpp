// Drawing strings at the pen: in pieces, centred, and cut to a width with the ellipsis.
#include <algorithm>
#include <cstring>

#include "kel/kel_draw.h"
#include "toolbox/fonts.h"

namespace {

// Draws a length-prefixed string cut to width; small: 4 pixels kept free and the ellipsis
// in font 4 size 9.
void ellipsis(const unsigned char *s, int16_t width, bool small) {
  if (!s) return;
  int n = s[0];
  const unsigned char *text = s + 1;
  if (StringWidth(s) <= width) {
    DrawText(text, 0, int16_t(n));
    return;
  }
  int sum = 0, keep = n;
  if (small) {
    for (keep = 0; keep < n && sum + CharWidth(text[keep]) + 4 <= width; ++keep) sum += CharWidth(text[keep]);
  } else {
    int ew = CharWidth(KEL_ELLIPSIS);
    for (int i = 0; i < n; ++i) {
      sum += CharWidth(text[i]);
      if (width < sum + ew) {
        keep = i;
        break;
      }
    }
  }
  DrawText(text, 0, int16_t(keep));
  if (!small) {
    DrawChar(KEL_ELLIPSIS);
    return;
  }
  GrafPtr port;
  GetPort(&port);
  if (!port) return;
  int16_t font = port->txFont, size = port->txSize, face = port->txFace;
  TextFont(4);
  TextSize(9);
  TextFace(0);
  DrawChar(KEL_ELLIPSIS);
  TextFont(font);
  TextSize(size);
  TextFace(face);
}

// A C string as a length-prefixed copy of at most 255 characters.
void to_pstr(const char *s, unsigned char out[256]) {
  size_t n = s ? std::min<size_t>(std::strlen(s), 255) : 0;
  out[0] = uint8_t(n);
  if (n) std::memcpy(out + 1, s, n);
}

}  // namespace

extern "C" {

void drawstr(const char *s) {
  if (!s) return;
  for (size_t n = std::strlen(s); n > 0;) {
    int16_t piece = int16_t(std::min<size_t>(n, 255));
    DrawText(s, 0, piece);
    s += piece;
    n -= size_t(piece);
  }
}

void drawpstr_ellipsis(const unsigned char *s, int16_t width) { ellipsis(s, width, false); }

void drawstr_ellipsis(const char *s, int16_t width) {
  unsigned char p[256];
  to_pstr(s, p);
  ellipsis(p, width, false);
}

void drawpstr_ellipsissmall(const unsigned char *s, int16_t width) { ellipsis(s, width, true); }

void drawstr_ellipsissmall(const char *s, int16_t width) {
  unsigned char p[256];
  to_pstr(s, p);
  ellipsis(p, width, true);
}

void drawstr_center(const unsigned char *s, const Rect *r) {
  if (!s || !r) return;
  int w = StringWidth(s);
  MoveTo(int16_t(r->left + (r->right - r->left - w) / 2), int16_t(r->bottom - (r->bottom - r->top - 16) / 2 - 4));
  DrawString(s);
}

void draw_eraserect(int16_t left, int16_t right, int16_t top, int16_t bottom) {
  Rect r{top, left, bottom, right};
  EraseRect(&r);
}

}  // extern "C"

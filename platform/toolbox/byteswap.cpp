// Byte-order helpers for big-endian Toolbox data.
#include "toolbox/resources.h"

extern "C" {

// Reverses the bytes of 16-bit and 32-bit values in place, working bytewise so the data needs no
// alignment; null is ignored.
void ASI_ByteSwapWORD(void *word) {
  if (!word) return;
  auto *p = static_cast<uint8_t *>(word);
  uint8_t t = p[0];
  p[0] = p[1];
  p[1] = t;
}

void ASI_ByteSwapLONG(void *longword) {
  if (!longword) return;
  auto *p = static_cast<uint8_t *>(longword);
  uint8_t a = p[0], b = p[1];
  p[0] = p[3];
  p[1] = p[2];
  p[2] = b;
  p[3] = a;
}

void ASI_ByteSwapWORDS(void *words, int32_t count) {
  auto *p = static_cast<uint8_t *>(words);
  for (int32_t i = 0; p && i < count; ++i) ASI_ByteSwapWORD(p + 2 * i);
}

// A rectangle is swapped as four consecutive 16-bit values, 8 bytes in all.
void ASI_ByteSwapRect(void *rect) { ASI_ByteSwapWORDS(rect, 4); }

}  // extern "C"

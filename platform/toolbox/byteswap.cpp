// Byte-order helpers for big-endian Toolbox data, string conversion and debugger output.
#include <cstdio>
#include <cstring>

#include "toolbox/resources.h"

extern "C" {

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

void ASI_ByteSwapRect(void *rect) { ASI_ByteSwapWORDS(rect, 4); }

void ASI_CopyCtoP(char *s) {
  if (!s) return;
  size_t n = std::strlen(s);
  if (n > 255) n = 255;
  std::memmove(s + 1, s, n);
  s[0] = char(n);
}

void DebugStr(ConstStr255Param message) {
  if (!message) return;
  std::fputs("DebugStr: ", stderr);
  std::fwrite(message + 1, 1, message[0], stderr);
  std::fputc('\n', stderr);
}

}  // extern "C"

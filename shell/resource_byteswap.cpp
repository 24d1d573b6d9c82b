// Swapping the program's own resource types. Counts inside the data (of 'Pinf' and 'CNCT')
// decide how far to walk, so every step is bounded by the resource's size: a corrupt count
// stops the walk at the end of the data instead of running past it.
#include "shell/resource_byteswap.h"

#include <cstring>

extern "C" const OSType resource_swaptypes[29] = {
    TB_FOURCC('B', 'C', 't', 'b'), TB_FOURCC('C', 'N', 'C', 'T'), TB_FOURCC('D', 'L', 'G', 'X'),
    TB_FOURCC('M', 'I', 'P', 'O'), TB_FOURCC('M', 'I', 'e', 'd'), TB_FOURCC('M', 'k', 't', 'g'),
    TB_FOURCC('O', 'm', 's', 'X'), TB_FOURCC('O', 'p', 'c', 'k'), TB_FOURCC('P', 'i', 'n', 'f'),
    TB_FOURCC('P', 'i', 'n', 'v'), TB_FOURCC('R', 'e', 'c', 't'), TB_FOURCC('T', 'm', 'g', 'r'),
    TB_FOURCC('h', 'd', 'l', 'g'), TB_FOURCC('h', 'f', 'd', 'r'), TB_FOURCC('i', 'c', 'l', '4'),
    TB_FOURCC('i', 'c', 's', '#'), TB_FOURCC('i', 'c', 's', '4'), TB_FOURCC('i', 'c', 's', '8'),
    TB_FOURCC('k', 'i', 'n', 'd'), TB_FOURCC('k', 'E', 'l', 'L'), TB_FOURCC('k', 'e', 'l', '2'),
    TB_FOURCC('o', 'p', 'e', 'n'), TB_FOURCC('a', 'P', 'r', 'f'), TB_FOURCC('a', 'd', 'N', 'm'),
    TB_FOURCC('a', 'd', 'P', 'f'), TB_FOURCC('L', 'e', 'd', 'i'), TB_FOURCC('a', 'l', 'i', 's'),
    TB_FOURCC('W', 'O', 'p', 't'), 0};

namespace {

// A cursor over the resource's bytes that swaps fields only while they fit.
struct Walker {
  uint8_t *p;
  int32_t size;
  int32_t at = 0;

  bool fits(int32_t n) const { return n >= 0 && at <= size - n; }
  bool words(int32_t n) {
    if (!fits(2 * n)) return false;
    ASI_ByteSwapWORDS(p + at, n);
    at += 2 * n;
    return true;
  }
  bool longs(int32_t n) {
    if (!fits(4 * n)) return false;
    for (int32_t i = 0; i < n; ++i) ASI_ByteSwapLONG(p + at + 4 * i);
    at += 4 * n;
    return true;
  }
  // A count word, read in the order the data arrives in, then swapped.
  bool count(int16_t direction, int32_t *n) {
    if (!fits(2)) return false;
    uint16_t v;
    if (direction)
      v = uint16_t(p[at] << 8 | p[at + 1]);
    else
      std::memcpy(&v, p + at, 2);
    *n = v;
    return words(1);
  }
  // word; long; long; word n; n x (long, long)
  bool pinf(int16_t direction) {
    int32_t n;
    return words(1) && longs(2) && count(direction, &n) && longs(2 * n);
  }
};

void debug_code(const uint8_t code[4]) {
  uint8_t s[5] = {4, code[0], code[1], code[2], code[3]};
  DebugStr(s);
}

}  // namespace

extern "C" int32_t resource_byteswap(int16_t direction, int32_t typeIndex, int32_t size, void *data) {
  if (!data || size <= 0) return 1;
  if (typeIndex < 0 || typeIndex >= 28) {
    // No type at that index: report the four bytes the table holds past its end, its zero.
    const uint8_t none[4] = {0, 0, 0, 0};
    debug_code(none);
    return 1;
  }
  OSType type = resource_swaptypes[typeIndex];
  Walker w{static_cast<uint8_t *>(data), size};
  switch (type) {
    case TB_FOURCC('B', 'C', 't', 'b'): w.words(48); break;
    case TB_FOURCC('P', 'i', 'n', 'f'): w.pinf(direction); break;
    case TB_FOURCC('C', 'N', 'C', 'T'): {
      int32_t m;
      if (!w.count(direction, &m)) break;
      for (int32_t i = 0; i < m; ++i)
        if (!w.longs(1) || !w.pinf(direction)) break;
      break;
    }
    case TB_FOURCC('L', 'e', 'd', 'i'): w.words(2); break;
    case TB_FOURCC('a', 'l', 'i', 's'): w.longs(1) && w.words(1); break;
    case TB_FOURCC('a', 'P', 'r', 'f'): w.longs(8); break;
    case TB_FOURCC('O', 'p', 'c', 'k'): w.words(64); break;
    case TB_FOURCC('R', 'e', 'c', 't'):
      if (w.fits(8)) ASI_ByteSwapRect(w.p);
      break;
    case TB_FOURCC('W', 'O', 'p', 't'):
    case TB_FOURCC('a', 'd', 'N', 'm'):
    case TB_FOURCC('a', 'd', 'P', 'f'):
      break;
    default: {
      const uint8_t code[4] = {uint8_t(type >> 24), uint8_t(type >> 16), uint8_t(type >> 8), uint8_t(type)};
      debug_code(code);
      break;
    }
  }
  return 1;
}

// Mac Roman <-> UTF-8: standard output, the display, the keyboard and the clipboard speak UTF-8,
// the system's symbols, documents and console lines keep Mac Roman.
#include "platsys/macroman.h"

#include <array>
#include <cstring>

namespace {

// Converts between one-byte Mac Roman and UTF-8 and compares Mac Roman text without regard to
// case, all from this one table. It holds the code points of the bytes 0x80 to 0xFF, indexed by
// the byte less 0x80; lower bytes are ASCII and stand for themselves. Conversion to UTF-8 indexes
// the table, conversion back searches it, and macroman_lower derives its own table from the same
// mapping.
const uint16_t kHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

void put_utf8(std::string &out, uint32_t c) {
  if (c < 0x80) {
    out += (char)c;
  } else if (c < 0x800) {
    out += (char)(0xC0 | (c >> 6));
    out += (char)(0x80 | (c & 0x3F));
  } else {
    // Three bytes are enough because the table's entries are 16 bits wide: 0x2022 becomes E2 80
    // A2.
    out += (char)(0xE0 | (c >> 12));
    out += (char)(0x80 | ((c >> 6) & 0x3F));
    out += (char)(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string macroman_to_utf8(const char *text, size_t length) {
  std::string out;
  // Only a lower bound, since a high character grows to two or three bytes.
  out.reserve(length);
  for (size_t i = 0; i < length; i++) {
    auto c = (unsigned char)text[i];
    if (c < 0x80)
      out += (char)c;
    else
      put_utf8(out, kHigh[c - 0x80]);
  }
  return out;
}

uint32_t macroman_codepoint(unsigned char c) { return c < 0x80 ? c : kHigh[c - 0x80]; }

std::string macroman_to_utf8(const char *text) { return macroman_to_utf8(text, std::strlen(text)); }

std::string utf8_to_macroman(const char *text, size_t length) {
  std::string out;
  size_t i = 0;
  while (i < length) {
    auto c = (unsigned char)text[i];
    uint32_t code;
    size_t n;
    if (c < 0x80) {
      code = c, n = 1;
    } else if ((c & 0xE0) == 0xC0 && i + 1 < length) {
      // The masks also drop the sign bits of a negative char. C3 A9 gives 0xE9, found at index 14
      // of the table, so the result is the byte 0x8E.
      code = ((c & 0x1F) << 6) | (text[i + 1] & 0x3F), n = 2;
    } else if ((c & 0xF0) == 0xE0 && i + 2 < length) {
      code = ((c & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F), n = 3;
    } else if ((c & 0xF8) == 0xF0 && i + 3 < length) {
      code = 0x110000, n = 4;  // outside the Basic Multilingual Plane: no Mac Roman form
    } else {
      // A stray or cut-off byte is consumed alone, so the loop always advances. 0x110000 lies
      // above every table entry and therefore ends as '?'.
      code = 0x110000, n = 1;
    }
    i += n;
    if (code < 0x80) {
      out += (char)code;
      continue;
    }
    char mapped = '?';
    for (int k = 0; k < 128; k++)
      if (kHigh[k] == code) mapped = (char)(0x80 + k);
    out += mapped;
  }
  return out;
}

unsigned char macroman_lower(unsigned char c) {
  // Built once, on the first call; C++ makes the initialisation of a local static thread-safe.
  static const auto table = [] {
    std::array<unsigned char, 256> t{};
    for (int i = 0; i < 256; i++) {
      uint32_t u = macroman_codepoint((unsigned char)i), l = u;
      // In these ranges the lower-case letter lies 0x20 higher; 0xD7 is the multiplication sign,
      // not a letter. Byte 0x80 is 0xC4, its lower case 0xE4 sits at index 10, so the table gives
      // 0x8A.
      if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7))
        l = u + 0x20;
      else if (u == 0x152)
        l = 0x153;  // OE
      else if (u == 0x178)
        l = 0xFF;  // Y with diaeresis
      // Each byte starts as itself, so one without a lower-case form comes back unchanged.
      t[i] = (unsigned char)i;
      if (l == u) continue;
      for (int k = 0; k < 256; k++)
        if (macroman_codepoint((unsigned char)k) == l) t[i] = (unsigned char)k;
    }
    return t;
  }();
  return table[c];
}

bool macroman_equal_ignoring_case(const std::string &a, const std::string &b) {
  // Each character is one byte and folding keeps it so, which means texts of different lengths
  // cannot match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (macroman_lower((unsigned char)a[i]) != macroman_lower((unsigned char)b[i])) return false;
  return true;
}

// Length-prefixed strings: conversions from and to C strings and C++ strings.
#include "pstring.h"

#include <algorithm>
#include <cstring>

#include "toolbox/files.h"
#include "toolbox/resources.h"

namespace tbx {

// Converts between strings led by a length byte and C or C++ strings. That byte limits the text to
// 255 bytes, so longer input is either cut or refused, depending on the call.
std::string pstr_string(ConstStr255Param p) {
  return p ? std::string(reinterpret_cast<const char *>(p + 1), p[0]) : std::string();
}

void pstr_assign(StringPtr out, const std::string &s) {
  if (!out) return;
  size_t n = std::min<size_t>(s.size(), 255);
  out[0] = static_cast<uint8_t>(n);
  if (n) std::memcpy(out + 1, s.data(), n);
}

}  // namespace tbx

extern "C" {

OSErr tb_cstr_to_pstr(const char *s, Str255 out) {
  size_t n = s ? std::strlen(s) : 0;
  if (n > 255) {
    out[0] = 0;
    return bdNamErr;
  }
  out[0] = (uint8_t)n;
  if (n) std::memcpy(out + 1, s, n);
  return noErr;
}

// The caller's buffer needs room for the length plus the terminator, up to 256 bytes.
void tb_pstr_to_cstr(ConstStr255Param p, char *out) {
  size_t n = p ? p[0] : 0;
  if (n) std::memcpy(out, p + 1, n);
  out[n] = 0;
}

void ASI_CopyCtoP(char *s) {
  if (!s) return;
  size_t n = std::strlen(s);
  if (n > 255) n = 255;
  // Source and destination overlap, hence memmove; the length byte goes in afterwards because s[0]
  // still holds the first character.
  std::memmove(s + 1, s, n);
  s[0] = char(n);
}

}  // extern "C"

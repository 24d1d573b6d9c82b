// The text of a float in the text form: six fraction digits, trailing zeros dropped, and the
// float's representation error rounded away where the digits show it.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "atom_internal.h"

void float_totext(double value, char *out, size_t size) {
  // "%f" without the C library's locale: a document's numbers never take a decimal comma.
  char buf[512];
  auto r = std::to_chars(buf, buf + sizeof buf - 1, value, std::chars_format::fixed, 6);
  *r.ptr = 0;
  char *point = std::strchr(buf, '.');
  if (point) {
    size_t len = std::strlen(buf);
    while (len > (size_t)(point - buf) + 1 && buf[len - 1] == '0') buf[--len] = 0;
    char *f = point + 1;
    double whole = std::trunc(value);
    if ((whole > 1 || whole < -1) && std::strlen(f) >= 5) {
      if (f[1] == '9' && f[2] == '9') {
        if (f[0] == '9') {
          long long w = (long long)whole + (value < 0 ? -1 : 1);
          std::snprintf(buf, sizeof buf, "%lld.", w);
        } else {
          f[0]++;
          f[1] = 0;
        }
      } else if (f[2] == '9' && f[3] == '9') {
        f[1]++;
        f[2] = 0;
      } else if ((f[2] == '0' && f[3] == '0') || (f[1] == '0' && f[2] == '0')) {
        if (f[1] != '0') f[2] = 0;
        else if (f[0] != '0') f[1] = 0;
        else f[0] = 0;
      }
    }
  }
  std::snprintf(out, size, "%s", buf);
}

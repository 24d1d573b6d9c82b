// Number conversions shared by atoms and typed dispatch.
#include <cmath>

#include "kel/kel_atom.h"

extern "C" t_atom_long atom_float2long(double f) {
  if (!std::isfinite(f)) return 0;  // not-a-number and the infinities
  double t = std::trunc(f);
  if (t >= -9.2e18 && t <= 9.2e18) return (t_atom_long)(uint32_t)(uint64_t)(int64_t)t;
  // Past the 64-bit range: the low 32 bits of the truncated value, taken modulo 2^32.
  double m = std::fmod(t, 4294967296.0);
  if (m < 0) m += 4294967296.0;
  return (t_atom_long)(uint32_t)m;
}

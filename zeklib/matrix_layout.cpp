// Matrix layouts and the conversion of cells between types.
//
// Conversion rules: char cells stand for 0..1 in 255 steps, so char to float divides by 255
// and float to char clamps to 0..1, multiplies by 255 and rounds to nearest; long to char
// clamps to 0..255 and char to long keeps the value; float to long truncates toward zero,
// clamped to the int32_t range; not-a-number becomes 0 in every integer type; long to float
// and float32 to float64 (and back) keep the value as closely as the type allows.
#include <cmath>
#include <cstring>
#include <type_traits>

#include "zeklib_internal.h"

namespace {

enum Type { T_CHAR, T_LONG, T_FLOAT32, T_FLOAT64, T_NONE };

Type type_of(t_symbol *s) {
  if (!s) return T_NONE;
  if (s == _sym_char) return T_CHAR;
  if (s == _sym_long) return T_LONG;
  if (s == _sym_float32) return T_FLOAT32;
  if (s == _sym_float64) return T_FLOAT64;
  return T_NONE;
}

template <typename S, typename D>
D convert(S v) {
  constexpr bool from_float = std::is_floating_point_v<S>, to_float = std::is_floating_point_v<D>;
  if constexpr (std::is_same_v<S, D>) {
    return v;
  } else if constexpr (std::is_same_v<D, uint8_t>) {
    if constexpr (from_float) {
      if (std::isnan(v)) return 0;
      return (uint8_t)std::nearbyint((v < 0 ? 0 : v > 1 ? 1 : v) * 255);
    } else {
      return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  } else if constexpr (std::is_same_v<D, int32_t>) {
    if constexpr (from_float) {
      if (std::isnan(v)) return 0;
      const double t = std::trunc((double)v);
      return t <= -2147483648.0 ? INT32_MIN : t >= 2147483647.0 ? INT32_MAX : (int32_t)t;
    } else {
      return (int32_t)v;
    }
  } else {
    static_assert(to_float);
    if constexpr (std::is_same_v<S, uint8_t>) return (D)v / (D)255;
    return (D)v;
  }
}

// One run of cells along dimension 0, each converted plane by plane.
template <typename S, typename D>
void convert_run(const uint8_t *s, int64_t sstep, uint8_t *d, int64_t dstep, int32_t cells, int32_t planes) {
  for (int32_t j = 0; j < cells; j++, s += sstep, d += dstep)
    for (int32_t p = 0; p < planes; p++) {
      S v;
      std::memcpy(&v, s + p * sizeof(S), sizeof v);
      D w = convert<S, D>(v);
      std::memcpy(d + p * sizeof(D), &w, sizeof w);
    }
}

using RunFn = void (*)(const uint8_t *, int64_t, uint8_t *, int64_t, int32_t, int32_t);

template <typename S>
RunFn run_to(Type to) {
  switch (to) {
    case T_CHAR: return convert_run<S, uint8_t>;
    case T_LONG: return convert_run<S, int32_t>;
    case T_FLOAT32: return convert_run<S, float>;
    default: return convert_run<S, double>;
  }
}

RunFn run_for(Type from, Type to) {
  switch (from) {
    case T_CHAR: return run_to<uint8_t>(to);
    case T_LONG: return run_to<int32_t>(to);
    case T_FLOAT32: return run_to<float>(to);
    default: return run_to<double>(to);
  }
}

}  // namespace

extern "C" {

size_t zek_matrix_info_typesize(t_symbol *type) {
  switch (type_of(type)) {
    case T_CHAR: return 1;
    case T_LONG: case T_FLOAT32: return 4;
    case T_FLOAT64: return 8;
    default: return 0;
  }
}

void zek_matrix_info_default(t_zek_matrix_info *info) {
  if (!info) return;
  std::memset(info, 0, sizeof *info);
  info->type = _sym_char;
  info->planecount = 4;
  info->dimcount = 2;
  info->dim[0] = info->dim[1] = 1;
  zek_matrix_info_layout(info);
}

t_max_err zek_matrix_info_layout(t_zek_matrix_info *info) {
  if (!info) return ZEK_ERR_GENERIC;
  size_t cell = zek_matrix_info_typesize(info->type);
  if (!cell) {
    error("zek_matrix: unknown type %s", info->type ? info->type->s_name : "(none)");
    return ZEK_ERR_GENERIC;
  }
  if (info->planecount < 1 || info->planecount > ZEK_MATRIX_MAXPLANES) {
    error("zek_matrix: plane count %d out of range 1 to %d", (int)info->planecount, ZEK_MATRIX_MAXPLANES);
    return ZEK_ERR_GENERIC;
  }
  if (info->dimcount < 1 || info->dimcount > ZEK_MATRIX_MAXDIMS) {
    error("zek_matrix: dimension count %d out of range 1 to %d", (int)info->dimcount, ZEK_MATRIX_MAXDIMS);
    return ZEK_ERR_GENERIC;
  }
  // Every size is checked in size_t and must also fit the signed strides, before anything
  // is allocated.
  size_t bytes = cell * (size_t)info->planecount;
  int64_t strides[ZEK_MATRIX_MAXDIMS] = {};
  for (int32_t i = 0; i < info->dimcount; i++) {
    if (info->dim[i] < 1) {
      error("zek_matrix: dimension %d of size %d", (int)i, (int)info->dim[i]);
      return ZEK_ERR_GENERIC;
    }
    strides[i] = (int64_t)bytes;
    if (__builtin_mul_overflow(bytes, (size_t)info->dim[i], &bytes) || bytes > (size_t)INT64_MAX) {
      error("zek_matrix: dimensions too large");
      return ZEK_ERR_GENERIC;
    }
  }
  for (int32_t i = 0; i < ZEK_MATRIX_MAXDIMS; i++) {
    info->dimstride[i] = strides[i];
    if (i >= info->dimcount) info->dim[i] = 0;
  }
  info->size = bytes;
  return KEL_ERR_NONE;
}

}  // extern "C"

void zek_matrix_convert(const t_zek_matrix *src, t_zek_matrix *dst) {
  const t_zek_matrix_info &si = src->info, &di = dst->info;
  if (!src->data || !dst->data) return;
  const Type st = type_of(si.type), dt = type_of(di.type);
  const int32_t planes = si.planecount < di.planecount ? si.planecount : di.planecount;
  // The region both hold; a dimension one of them lacks counts as 1.
  const int32_t dims = si.dimcount > di.dimcount ? si.dimcount : di.dimcount;
  int32_t extent[ZEK_MATRIX_MAXDIMS];
  for (int32_t i = 0; i < dims; i++) {
    int32_t a = i < si.dimcount ? si.dim[i] : 1, b = i < di.dimcount ? di.dim[i] : 1;
    extent[i] = a < b ? a : b;
  }
  const RunFn run = run_for(st, dt);
  const bool same = st == dt && si.planecount == di.planecount;
  int32_t at[ZEK_MATRIX_MAXDIMS] = {};
  for (;;) {
    const uint8_t *s = src->data;
    uint8_t *d = dst->data;
    for (int32_t i = 1; i < dims; i++) {
      if (i < si.dimcount) s += at[i] * si.dimstride[i];
      if (i < di.dimcount) d += at[i] * di.dimstride[i];
    }
    if (same) {
      std::memcpy(d, s, (size_t)extent[0] * (size_t)si.dimstride[0]);
    } else {
      run(s, si.dimstride[0], d, di.dimstride[0], extent[0], planes);
    }
    int32_t i = 1;
    for (; i < dims; i++) {
      if (++at[i] < extent[i]) break;
      at[i] = 0;
    }
    if (i >= dims) break;
  }
}

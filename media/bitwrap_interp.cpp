// bitwrap_interp: rescales a 32-bit pixel area with a separable filter, rows first into a
// float image of the destination's width, then columns into the destination.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "kel/kel_bitwrap.h"
#include "media/bitwrap_internal.h"

namespace media {

int32_t bitwrap_mirror(int64_t j, int32_t n) {
  // The edge rule (-j before the start, 2n - j - 1 past the end) applied until the index is
  // inside: a filter wider than a small source reaches past both edges, and one reflection
  // would land outside the other one.
  while (j < 0 || j >= n) j = j < 0 ? -j : 2 * int64_t(n) - j - 1;
  return int32_t(j);
}

bool bitwrap_contributors(int32_t n, int32_t m, bitwrap_filter_fn filter, double support,
                          std::vector<std::vector<Contributor>> *out) {
  try {
    out->assign(size_t(m), {});
    if (n == 1) {
      // One source pixel: every destination pixel is that pixel.
      for (auto &list : *out) list.push_back({0, 1.0});
      return true;
    }
    // Destination pixel i sits at source position i / s, so the first and last pixels meet.
    // A one-pixel destination sits at the source's centre and covers all of it.
    const double s = m == 1 ? 1.0 / n : double(m - 1) / double(n - 1);
    const bool shrinking = s < 1.0;
    const double w = shrinking ? support / s : support;
    for (int32_t i = 0; i < m; ++i) {
      const double center = m == 1 ? (n - 1) / 2.0 : i * (1.0 / s);
      const int64_t lo = int64_t(std::ceil(center - w)), hi = int64_t(std::floor(center + w));
      auto &list = (*out)[size_t(i)];
      list.reserve(size_t(std::max<int64_t>(hi - lo + 1, 0)));
      for (int64_t j = lo; j <= hi; ++j) {
        const double weight = shrinking ? filter((center - double(j)) * s) * s : filter(center - double(j));
        // A zero weight adds nothing to any sum; leaving it out saves its pass over the pixels.
        if (weight != 0.0) list.push_back({bitwrap_mirror(j, n), weight});
      }
    }
    return true;
  } catch (const std::bad_alloc &) {
    return false;
  }
}

uint8_t bitwrap_round(double v) {
  const double r = v + 0.5;
  if (!(r > 0.0)) return 0;
  if (r >= 255.0) return 255;
  return uint8_t(r);
}

namespace {

// The two passes' inner loops, written once and built twice: for AVX2 and for any x86-64.
// Multiplies and adds as written, no fused operations, so both builds give the same sums. The
// build is chosen by a test of the processor, not by the loader (an indirect function would be
// resolved before the sanitizers' run-time is ready).
#define BITWRAP_PASSES(suffix, attributes)                                                              \
  attributes void row_pass_##suffix(const uint8_t *p, int32_t sw, double *line,                      \
                                    const std::vector<std::vector<Contributor>> &cols, float *out) {  \
    typedef double v4d __attribute__((vector_size(32)));                                             \
    for (size_t k = 0; k < size_t(sw) * 4; ++k) line[k] = p[k];                                     \
    const size_t dw = cols.size();                                                                   \
    for (size_t x = 0; x < dw; ++x) {                                                                \
      v4d acc = {0, 0, 0, 0};                                                                        \
      for (const Contributor &c : cols[x]) {                                                         \
        v4d q;                                                                                       \
        std::memcpy(&q, line + size_t(c.index) * 4, sizeof q);                                       \
        const v4d w = {c.weight, c.weight, c.weight, c.weight};                                      \
        acc += w * q;                                                                                \
      }                                                                                              \
      out[x * 4 + 0] = float(acc[0]);                                                                \
      out[x * 4 + 1] = float(acc[1]);                                                                \
      out[x * 4 + 2] = float(acc[2]);                                                                \
      out[x * 4 + 3] = float(acc[3]);                                                                \
    }                                                                                                \
  }                                                                                                  \
  attributes void column_pass_##suffix(const float *inter, size_t n, const std::vector<Contributor> &rows, \
                                       double *acc, uint8_t *out) {                                  \
    std::fill(acc, acc + n, 0.0);                                                                    \
    for (const Contributor &c : rows) {                                                              \
      const float *q = inter + size_t(c.index) * n;                                                  \
      const double w = c.weight;                                                                     \
      for (size_t k = 0; k < n; ++k) acc[k] += w * q[k];                                             \
    }                                                                                                \
    for (size_t k = 0; k < n; ++k) out[k] = bitwrap_round(acc[k]);                                   \
  }

BITWRAP_PASSES(avx2, __attribute__((target("avx2"))))
BITWRAP_PASSES(plain, )

const bool have_avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));

void row_pass(const uint8_t *p, int32_t sw, double *line, const std::vector<std::vector<Contributor>> &cols,
              float *out) {
  if (have_avx2) row_pass_avx2(p, sw, line, cols, out);
  else row_pass_plain(p, sw, line, cols, out);
}

void column_pass(const float *inter, size_t n, const std::vector<Contributor> &rows, double *acc, uint8_t *out) {
  if (have_avx2) column_pass_avx2(inter, n, rows, acc, out);
  else column_pass_plain(inter, n, rows, acc, out);
}

}  // namespace
}  // namespace media

using namespace media;

extern "C" t_atom_long bitwrap_interp(const bitwrap_bitmap *src, bitwrap_bitmap *dst, bitwrap_filter_fn filter,
                                      double support) {
  if (!src || !dst || !filter || src->bytesperpixel != 4 || dst->bytesperpixel != 4 ||
      src->bitspercomponent != dst->bitspercomponent)
    return -1;
  if (!src->base || !dst->base || src->width <= 0 || src->height <= 0 || dst->width <= 0 || dst->height <= 0)
    return -1;
  bool tabulated = false;
  if (bitwrap_builtin(filter, &support, &tabulated)) {
    if (!tabulated) return -1;
  } else if (!(support >= 0.0 && support <= kBitwrapMaxSupport)) {
    return -1;
  }
  const int32_t sw = src->width, sh = src->height, dw = dst->width, dh = dst->height;
  std::vector<std::vector<Contributor>> cols, rows;
  std::vector<float> inter;
  std::vector<double> acc;
  try {
    // dst width x src height pixels of four floats: sized in size_t, since a large photo's
    // intermediate image alone exceeds 32 bits of bytes.
    inter.resize(size_t(dw) * size_t(sh) * 4);
    acc.resize(size_t(dw) * 4);
  } catch (const std::bad_alloc &) {
    return -1;
  }
  if (!bitwrap_contributors(sw, dw, filter, support, &cols)) return -1;

  // Rows: each source row, read once into doubles, gives one row of the intermediate image.
  std::vector<double> dline(size_t(sw) * 4);
  for (int32_t y = 0; y < sh; ++y)
    row_pass(src->base + ptrdiff_t(y) * src->rowbytes, sw, dline.data(), cols,
             inter.data() + size_t(y) * size_t(dw) * 4);
  cols.clear();
  cols.shrink_to_fit();
  if (!bitwrap_contributors(sh, dh, filter, support, &rows)) return -1;

  // Columns: each destination row sums its contributing intermediate rows, whole rows at a
  // time, then rounds once.
  for (int32_t y = 0; y < dh; ++y)
    column_pass(inter.data(), size_t(dw) * 4, rows[size_t(y)], acc.data(), dst->base + ptrdiff_t(y) * dst->rowbytes);
  return 0;
}

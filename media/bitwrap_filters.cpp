// The rescaler's seven filters and their tables: each filter tabulated over its support at
// start-up, which is how a built-in filter is recognised and its support found.
#include <cmath>
#include <mutex>
#include <new>
#include <vector>

#include "kel/kel_bitwrap.h"
#include "media/bitwrap_internal.h"

extern "C" {

double bitwrap_box_filter(double t) { return t > -0.5 && t <= 0.5 ? 1.0 : 0.0; }

double bitwrap_triangle_filter(double t) {
  const double x = std::fabs(t);
  return x < 1.0 ? 1.0 - x : 0.0;
}

double bitwrap_filter_filter(double t) {
  const double x = std::fabs(t);
  return x < 1.0 ? (2.0 * x - 3.0) * x * x + 1.0 : 0.0;
}

double bitwrap_bell_filter(double t) {
  const double x = std::fabs(t);
  if (x < 0.5) return 0.75 - x * x;
  if (x < 1.5) return 0.5 * (x - 1.5) * (x - 1.5);
  return 0.0;
}

double bitwrap_bspline_filter(double t) {
  const double x = std::fabs(t);
  if (x < 1.0) return 0.5 * x * x * x - x * x + 2.0 / 3.0;
  if (x < 2.0) return (2.0 - x) * (2.0 - x) * (2.0 - x) / 6.0;
  return 0.0;
}

double bitwrap_mitchell_filter(double t) {
  const double x = std::fabs(t);
  if (x < 1.0) return (7.0 * x * x * x - 12.0 * x * x + 16.0 / 3.0) / 6.0;
  if (x < 2.0) return (-(7.0 / 3.0) * x * x * x + 12.0 * x * x - 20.0 * x + 32.0 / 3.0) / 6.0;
  return 0.0;
}

static double sinc(double y) {
  if (y == 0.0) return 1.0;
  y *= M_PI;
  return std::sin(y) / y;
}

double bitwrap_lanczos3_filter(double t) {
  const double x = std::fabs(t);
  return x < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0;
}

bitwrap_filter_fn bitwrap_filter_default(void) { return bitwrap_mitchell_filter; }

}  // extern "C"

namespace media {
namespace {

struct Builtin {
  bitwrap_filter_fn fn;
  double support;
  std::once_flag once;  // tabulated on the filter's first use
  bool tabulated;       // false when its table could not be made
};

// In the order start-up names them. The weights come from the filter functions themselves;
// a table only shows that the filter could be tabulated, so each one is made on its first
// use and dropped once that is known, which keeps 1.4 MB of tables and their 11 ms of sine
// evaluations out of start-up.
Builtin builtins[] = {{bitwrap_lanczos3_filter, 3.0, {}, false}, {bitwrap_mitchell_filter, 2.0, {}, false},
                      {bitwrap_bspline_filter, 2.0, {}, false},  {bitwrap_bell_filter, 1.5, {}, false},
                      {bitwrap_triangle_filter, 1.0, {}, false}, {bitwrap_box_filter, 0.5, {}, false},
                      {bitwrap_filter_filter, 1.0, {}, false}};

}  // namespace

bool bitwrap_tabulate(bitwrap_filter_fn fn, double support, std::vector<double> *out) {
  const double count = std::trunc(support * 16384.0) + 1.0;
  if (!(count >= 1.0) || support > kBitwrapMaxSupport) return false;
  const size_t n = size_t(count);
  try {
    out->resize(n);
  } catch (const std::bad_alloc &) {
    return false;
  }
  for (size_t k = 0; k < n; ++k) (*out)[k] = n > 1 ? fn(double(k) * support / double(n - 1)) : fn(0.0);
  return true;
}

bool bitwrap_builtin(bitwrap_filter_fn fn, double *support, bool *tabulated) {
  for (Builtin &b : builtins) {
    if (b.fn != fn) continue;
    std::call_once(b.once, [&b] {
      std::vector<double> table;
      b.tabulated = bitwrap_tabulate(b.fn, b.support, &table);
    });
    *support = b.support;
    *tabulated = b.tabulated;
    return true;
  }
  return false;
}

}  // namespace media

extern "C" void bitwrap_init(void) {
  // The built-in filters are known from here on; each is tabulated on its first use, once for
  // the process, from whichever thread uses it first.
}

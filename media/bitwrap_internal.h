// The rescaler's internals: filter recognition and the contributor lists the tests check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kel/kel_bitwrap.h"

namespace media {

// The widest support a filter of the caller's may have; far beyond any real filter, and small
// enough that contributor lists stay countable.
constexpr double kBitwrapMaxSupport = 1024.0;

// Tabulates a filter over [0, support] in trunc(support * 16384) + 1 values; false when the
// table cannot be made. Only the built-in filters are tabulated: a table serves to recognise
// a filter, and the weights always come from the filter itself.
bool bitwrap_tabulate(bitwrap_filter_fn fn, double support, std::vector<double> *out);
// True for a built-in filter, with its support and whether its start-up table exists.
bool bitwrap_builtin(bitwrap_filter_fn fn, double *support, bool *tabulated);

// One source pixel's share of a destination pixel.
struct Contributor {
  int32_t index;  // always inside the source
  double weight;
};

// The contributors of each of m destination pixels from n source pixels along one axis.
// Every index lies in 0..n-1: indices past an edge are mirrored, as often as it takes.
bool bitwrap_contributors(int32_t n, int32_t m, bitwrap_filter_fn filter, double support,
                          std::vector<std::vector<Contributor>> *out);

// A summed component as a byte: trunc(v + 0.5), 0 for v + 0.5 of 0 or less, 255 for 255 or more.
uint8_t bitwrap_round(double v);

// Mirrors an index past either edge of 0..n-1 back inside: -1 reads 1, n reads n - 1.
int32_t bitwrap_mirror(int64_t j, int32_t n);

}  // namespace media

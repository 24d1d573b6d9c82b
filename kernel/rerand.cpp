// The runtime's pseudo-random generator: the minimal standard multiplicative generator
// (modulus 2^31 - 1, multiplier 16807, Schrage's factorisation) behind a 32-entry shuffle.
#include <cstdint>
#include <mutex>

#include "kel/kel_utils.h"

namespace {

struct Generator {
  int32_t seed = 1;
  int32_t table[RERAND_TABLESIZE] = {};
  int32_t last = 0;
};

Generator &global() {
  static Generator g;
  return g;
}

// The main thread and the timer thread (in overdrive) both draw from the global state.
std::mutex &global_lock() {
  static std::mutex m;
  return m;
}

int32_t step(int32_t s) {
  int32_t k = s / 127773;
  s = 16807 * (s - k * 127773) - 2836 * k;
  if (s < 0) s += 2147483647;
  return s;
}

}  // namespace

extern "C" {

t_atom_long rerand_nextstate(int32_t *seed, int32_t *table, int32_t *last) {
  if (!seed || !table || !last) return 0;
  if (*seed <= 0 || !*last) {
    // Starts again from minus the seed, at least 1 (the smallest int has no negation).
    const int32_t s = *seed == INT32_MIN ? INT32_MAX : -*seed;
    *seed = s < 1 ? 1 : s;
    for (int n = 39; n >= 0; n--) {
      *seed = step(*seed);
      if (n < RERAND_TABLESIZE) table[n] = *seed;
    }
    *last = table[0];
  }
  *seed = step(*seed);
  int j = *last / 67108864;
  *last = table[j];
  table[j] = *seed;
  return *last;
}

t_atom_long rerand(void) {
  std::lock_guard<std::mutex> hold(global_lock());
  Generator &g = global();
  return rerand_nextstate(&g.seed, g.table, &g.last);
}

void rerand_seed(t_atom_long seed) {
  std::lock_guard<std::mutex> hold(global_lock());
  Generator &g = global();
  g.seed = seed;
  g.last = 0;
  rerand_nextstate(&g.seed, g.table, &g.last);
}

}  // extern "C"

// The monotonic clock, counted from the process's first look at it.
#include "platsys/clock.h"

#include <time.h>

namespace {

uint64_t now_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

const uint64_t start_ns = now_ns();

}  // namespace

extern "C" {

uint64_t sysclock_ns(void) { return now_ns() - start_ns; }

uint32_t sysclock_ticks(void) { return uint32_t(sysclock_ns() * 60 / 1000000000u); }

}  // extern "C"

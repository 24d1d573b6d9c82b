// The system's clocks: CLOCK_MONOTONIC for timers, ticks and sleeping, the wall clock for dates.
#include "platsys/clock.h"

#include <time.h>

#include <cerrno>
#include <cmath>

namespace {

int64_t now_ns() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

// The process's first look at the monotonic clock, from which ticks count.
const int64_t start_ns = now_ns();

}  // namespace

extern "C" {

int64_t platsys_monotonic_ns(void) { return now_ns(); }

uint64_t sysclock_ns(void) { return (uint64_t)(now_ns() - start_ns); }

uint32_t sysclock_ticks(void) { return (uint32_t)(sysclock_ns() * 60 / 1000000000u); }

void platsys_sleep_until_ns(int64_t deadline) {
  struct timespec ts;
  ts.tv_sec = (time_t)(deadline / 1000000000);
  ts.tv_nsec = (long)(deadline % 1000000000);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

void platsys_sleep_ms(double ms) {
  if (!(ms > 0)) return;
  platsys_sleep_until_ns(platsys_monotonic_ns() + (int64_t)std::llround(ms * 1e6));
}

int64_t platsys_wallclock_seconds(void) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return (int64_t)ts.tv_sec;
}

int64_t platsys_utcoffset(int64_t posix_seconds) {
  time_t t = (time_t)posix_seconds;
  struct tm lt;
  return localtime_r(&t, &lt) ? (int64_t)lt.tm_gmtoff : 0;
}

}  // extern "C"

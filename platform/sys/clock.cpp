// The system's clocks: CLOCK_MONOTONIC for timers and sleeping, the wall clock for dates.
#include "platsys/clock.h"

#include <time.h>

#include <cerrno>
#include <cmath>

extern "C" {

int64_t platsys_monotonic_ns(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

void platsys_sleep_until_ns(int64_t deadline) {
  struct timespec ts;
  ts.tv_sec = (time_t)(deadline / 1000000000);
  ts.tv_nsec = (long)(deadline % 1000000000);
  // The deadline is absolute, so a sleep interrupted by a signal resumes without running longer;
  // clock_nanosleep returns its error directly, not through errno.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

void platsys_sleep_ms(double ms) {
  // Negated so that NaN returns here too, before it reaches llround.
  if (!(ms > 0)) return;
  platsys_sleep_until_ns(platsys_monotonic_ns() + (int64_t)std::llround(ms * 1e6));
}

int64_t platsys_wallclock_seconds(void) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return (int64_t)ts.tv_sec;
}

// Seconds east of UTC at that moment, daylight saving included: 3600 for UTC+1, and 0 also when
// the conversion fails.
int64_t platsys_utcoffset(int64_t posix_seconds) {
  time_t t = (time_t)posix_seconds;
  struct tm lt;
  return localtime_r(&t, &lt) ? (int64_t)lt.tm_gmtoff : 0;
}

}  // extern "C"

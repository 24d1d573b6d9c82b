// The event clock: ticks of 1/60 second from the monotonic clock, replaceable by a test clock;
// and the date in Toolbox seconds (unsigned, since 1904-01-01 local time).
#include <atomic>
#include <ctime>

#include "toolbox/files.h"

#include "platsys/clock.h"
#include "toolbox/events.h"
#include "ui_internal.h"

namespace tbx {
namespace {
std::atomic<uint32_t (*)(void)> tick_source{nullptr};
}

uint32_t ticks_now() {
  uint32_t (*fn)(void) = tick_source.load(std::memory_order_acquire);
  return fn ? fn() : sysclock_ticks();
}

void set_tick_source(uint32_t (*fn)(void)) { tick_source.store(fn, std::memory_order_release); }

}  // namespace tbx

extern "C" {

uint32_t TickCount(void) { return tbx::ticks_now(); }

// Toolbox seconds count local time as if it were universal time, so the fields follow from
// them without any zone.
static const int64_t kSeconds1904 = 2082844800;

void GetDateTime(uint32_t *secs) {
  if (secs) *secs = tb_seconds_from_time(time(nullptr));
}

void SecondsToDate(uint32_t secs, DateTimeRec *d) {
  if (!d) return;
  time_t t = time_t(int64_t(secs) - kSeconds1904);
  struct tm tm {};
  gmtime_r(&t, &tm);
  d->year = int16_t(tm.tm_year + 1900);
  d->month = int16_t(tm.tm_mon + 1);
  d->day = int16_t(tm.tm_mday);
  d->hour = int16_t(tm.tm_hour);
  d->minute = int16_t(tm.tm_min);
  d->second = int16_t(tm.tm_sec);
  d->dayOfWeek = int16_t(tm.tm_wday + 1);
}

void DateToSeconds(const DateTimeRec *d, uint32_t *secs) {
  if (!d || !secs) return;
  struct tm tm {};
  tm.tm_year = d->year - 1900;
  tm.tm_mon = d->month - 1;
  tm.tm_mday = d->day;
  tm.tm_hour = d->hour;
  tm.tm_min = d->minute;
  tm.tm_sec = d->second;
  *secs = uint32_t(int64_t(timegm(&tm)) + kSeconds1904);
}

}  // extern "C"

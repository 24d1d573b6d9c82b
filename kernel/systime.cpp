// Time of the system in the Toolbox's units: ticks of 1/60 s, and local seconds since 1904.
#include "kel/kel_systime.h"
#include "platsys/clock.h"
#include "toolbox/events.h"

extern "C" {

uint32_t systime_ticks(void) { return (uint32_t)(platsys_monotonic_ns() * 60 / 1000000000); }

uint32_t systime_ms(void) { return (uint32_t)(int64_t)((double)systime_ticks() * 16.666666666666668); }

uint32_t systime_seconds(void) {
  uint32_t secs = 0;
  GetDateTime(&secs);
  return secs;
}

void systime_datetime(t_datetime *d) {
  if (!d) return;
  systime_secondstodate(systime_seconds(), d);
  d->reserved = 0;
}

void systime_secondstodate(uint32_t secs, t_datetime *d) {
  if (!d) return;
  DateTimeRec r{};
  SecondsToDate(secs, &r);
  *d = t_datetime{r.year, r.month, r.day, r.hour, r.minute, r.second, d->reserved};
}

// Fields out of their range carry into the next larger one, as the Toolbox call does.
uint32_t systime_datetoseconds(t_datetime *d) {
  if (!d) return 0;
  const DateTimeRec r{(int16_t)d->year,   (int16_t)d->month,  (int16_t)d->day, (int16_t)d->hour,
                      (int16_t)d->minute, (int16_t)d->second, 0};
  uint32_t secs = 0;
  DateToSeconds(&r, &secs);
  return secs;
}

}  // extern "C"

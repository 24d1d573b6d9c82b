// Time of the system in the Toolbox's units: ticks of 1/60 s, and local seconds since 1904.
#include "kel/kel_systime.h"
#include "platsys/clock.h"

namespace {

constexpr int64_t kSeconds1904To1970 = 2082844800;

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar, and back.
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civil_from_days(int64_t z, int64_t &y, int64_t &m, int64_t &d) {
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp + (mp < 10 ? 3 : -9);
  y = yoe + era * 400 + (m <= 2);
}

int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

extern "C" {

uint32_t systime_ticks(void) { return (uint32_t)(platsys_monotonic_ns() * 60 / 1000000000); }

uint32_t systime_ms(void) { return (uint32_t)(int64_t)((double)systime_ticks() * 16.666666666666668); }

uint32_t systime_seconds(void) {
  int64_t now = platsys_wallclock_seconds();
  return (uint32_t)(now + platsys_utcoffset(now) + kSeconds1904To1970);
}

void systime_datetime(t_datetime *d) {
  if (!d) return;
  systime_secondstodate(systime_seconds(), d);
  d->reserved = 0;
}

// The seconds count local time, so a date is plain calendar arithmetic on them.
void systime_secondstodate(uint32_t secs, t_datetime *d) {
  if (!d) return;
  int64_t s = (int64_t)secs - kSeconds1904To1970;
  int64_t days = floor_div(s, 86400);
  int64_t rest = s - days * 86400;
  int64_t y, m, day;
  civil_from_days(days, y, m, day);
  d->year = (t_atom_long)y;
  d->month = (t_atom_long)m;
  d->day = (t_atom_long)day;
  d->hour = (t_atom_long)(rest / 3600);
  d->minute = (t_atom_long)(rest / 60 % 60);
  d->second = (t_atom_long)(rest % 60);
}

// Fields out of their range carry into the next larger one, as the Toolbox call does.
uint32_t systime_datetoseconds(t_datetime *d) {
  if (!d) return 0;
  int64_t y = (int16_t)d->year, m = (int16_t)d->month;
  int64_t months = y * 12 + (m - 1);
  y = floor_div(months, 12);
  m = months - y * 12 + 1;
  int64_t days = days_from_civil(y, m, 1) + (int16_t)d->day - 1;
  int64_t s = days * 86400 + (int64_t)(int16_t)d->hour * 3600 + (int64_t)(int16_t)d->minute * 60 +
              (int16_t)d->second;
  return (uint32_t)(s + kSeconds1904To1970);
}

}  // extern "C"

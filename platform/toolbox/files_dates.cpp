// File Manager dates: the Toolbox's seconds from 1904 in local time, from and to POSIX times.
#include "files_internal.h"
#include "platsys/clock.h"

namespace {

constexpr uint32_t kTimeOffset1904 = 2082844800u;  // seconds from 1904 to 1970

}  // namespace

namespace tbx {

// The offset from UTC in force at that date is taken (not today's, which differs across a
// daylight-saving change).
time_t fm_time_from_seconds(uint32_t secs) {
  int64_t local = (int64_t)secs - kTimeOffset1904;
  time_t t = (time_t)local;
  for (int i = 0; i < 2; i++) t = (time_t)(local - platsys_utcoffset(t));
  return t;
}

}  // namespace tbx

extern "C" uint32_t tb_seconds_from_time(time_t t) {
  return (uint32_t)((int64_t)t + platsys_utcoffset(t) + kTimeOffset1904);
}

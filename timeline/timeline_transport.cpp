// Transport and display settings of a timeline: play, loop play, stop, locate (carried out
// after a running step), following a setclock, zoom, time format and the time texts, and the
// mapping between times and window x positions.
#include <cmath>
#include <cstdio>

#include "objects/objects_internal.h"
#include "timeline/timeline_internal.h"

namespace {

// Keeps a timeline's play state, current time and display scale, and converts between
// milliseconds, window positions and text. Starting play sets the state and records the setclock's
// time before the first step runs; a locate moves the tracks first, then the stored time, and
// leaves scrolling to a deferred call. A locate asked for during a step waits on a clock. Zoom
// level, pixel scale and visible span are set together, and both position mappings depend on them.
// The table gives the milliseconds per 20 pixels for levels 1 to 10.
constexpr int32_t kZoomMs[10] = {10000, 5000, 2500, 1000, 500, 250, 100, 50, 25, 10};

void *locate_clockfn(t_timeline *tl) {
  timeline_locate(tl, tl->tl_locateto);
  return nullptr;
}

// The mode of the named setclock, -1 when the name names none.
int32_t setclock_modeof(t_symbol *name) {
  t_atom list[256];
  t_atom_long count = 256;
  setclock_listall(list, &count);
  // The list holds pairs of name and mode, so the loop moves by two and stops before a name
  // without its mode.
  for (t_atom_long i = 0; i + 1 < count; i += 2)
    if (list[i].a_w.w_sym == name) return (int32_t)list[i + 1].a_w.w_long;
  return -1;
}

// After a locate, on the main thread: the new time in the middle of the view.
void *locate_intoview(t_timeline *tl, t_symbol *, short, t_atom *) {
  if (!timeline_visible(tl)) return nullptr;
  const int64_t start = int64_t(tl->tl_time) - tl->tl_visiblespan / 2;
  timeline_scrollto(tl, start < 0 ? 0 : int32_t(start), 0x40E);
  return nullptr;
}

void record_setclock(t_timeline *tl) {
  void *s = clocksource_find(tl->tl_clockname);
  tl->tl_setclocktime = (int32_t)std::trunc(setclock_time(s));
}

}  // namespace

// At 1000 ms per 20 pixels, a display start of 0 and a divider at 110, 2500 ms lands at 50 + 110 =
// 160. Times far outside the view are held at the 16-bit limits instead of wrapping to a visible
// position.
int16_t timeline_MSToPos(t_timeline *tl, int32_t ms) {
  const double x = (double)((int64_t)ms - tl->tl_displaystart) * tl->tl_zoompix / tl->tl_zoomms;
  const double p = std::trunc(x) + tl->tl_divider;
  return (int16_t)(p > 32767 ? 32767 : p < -32768 ? -32768 : p);
}

// Left of the divider the result can be negative, so callers that need a real time clamp it to 0.
int32_t timeline_posToMS(t_timeline *tl, int16_t x) {
  // The largest table value, 10000, times the widest 16-bit distance, 65535, still fits 32 bits.
  const int32_t product = (int32_t)((int64_t)(x - tl->tl_divider) * tl->tl_zoomms);
  const double t = (double)product / tl->tl_zoompix + tl->tl_displaystart;
  return (int32_t)std::trunc(t);
}

// Measures the last event in each track's list and skips empty tracks; with no events at all the
// result is 0.
int32_t timeline_lastend(t_timeline *tl) {
  int32_t end = 0;
  for (t_track *t = tl->tl_first; t; t = t->t_next) {
    t_tlevent *last = t->t_first;
    if (!last) continue;
    while (last->e_next) last = last->e_next;
    if (last->e_start + last->e_duration > end) end = last->e_start + last->e_duration;
  }
  return end;
}

void timeline_play(t_timeline *tl) {
  // Cleared even when already playing, so a plain play during a loop lets it run on past the
  // loop's end.
  tl->tl_loopstoptime = 0;
  if (tl->tl_playstate == TL_PLAYING) return;
  tl->tl_playstate = TL_PLAYING;
  timeline_status(tl, "Play");
  tl->tl_endtime = timeline_lastend(tl);
  record_setclock(tl);
  timeline_playstep(tl);
}

void timeline_playloop(t_timeline *tl) {
  // An empty or reversed loop range is ignored and leaves the play state as it was.
  if (tl->tl_loopstart >= tl->tl_loopend) return;
  tl->tl_playstate = TL_PLAYING;
  timeline_status(tl, "Play");
  timeline_locaterequest(tl, tl->tl_loopstart);
  timeline_playstep(tl);
  tl->tl_loopstoptime = tl->tl_loopend;
}

void timeline_stop(t_timeline *tl) {
  clock_unset(tl->tl_playclock);
  // The play clock may be waiting on the ordinary scheduler or on the named setclock, so it is
  // removed from both.
  if (void *s = clocksource_find(tl->tl_clockname)) setclock_unset(s, tl->tl_playclock);
  if (tl->tl_playstate == TL_PLAYING) {
    tl->tl_playstate = 0;
    timeline_status(tl, "Idle");
    for (t_track *t = tl->tl_first; t; t = t->t_next) track_stop(t);
  }
  tl->tl_loopstoptime = 0;
}

// Outside a step the locate happens at once. Inside one it is put on a clock with no delay, made
// on first use and then kept. A second request before it fires replaces the target, so the last
// one wins.
void timeline_locaterequest(t_timeline *tl, int32_t ms) {
  if (!tl->tl_instep) {
    timeline_locate(tl, ms);
    return;
  }
  if (!tl->tl_locateclock) tl->tl_locateclock = clock_new(tl, (method)locate_clockfn);
  tl->tl_locateto = ms;
  double now = 0;
  clock_getftime(&now);
  clock_insert(tl->tl_locateclock, now, 0);
}

void timeline_locate(t_timeline *tl, int32_t ms) {
  record_setclock(tl);
  // The time offset is taken off once: the request is a time on the shown axis.
  int64_t t = (int64_t)ms - tl->tl_offset;
  if (t < 0) t = 0;
  if ((int32_t)t == tl->tl_time) return;
  for (t_track *tr = tl->tl_first; tr; tr = tr->t_next) track_locate(tr, (int32_t)t + tl->tl_offset);
  tl->tl_time = (int32_t)t;
  timeline_setredraw(tl, 0x40A);
  defer(tl, (method)locate_intoview, nullptr, 0, nullptr);
}

// Returns the previous mode so that a drag can put it back when it ends. Mode 0 also does the work
// of mode 1, and modes 4 and 5 leave the status text alone.
int16_t timeline_setmode(t_timeline *tl, int16_t mode) {
  const int16_t old = tl->tl_wmode;
  switch (mode) {
    case 0:
      timeline_zoomtext(tl, tl->tl_zoomlevel);
      [[fallthrough]];
    case 1:
      timeline_deselectall(tl);
      break;
    case 2: timeline_status(tl, "Set Time"); break;
    case 3: timeline_status(tl, "Drag Time"); break;
    case 6: timeline_status(tl, "Select Time For Looping"); break;
    case 4:
    case 5: break;
    default: timeline_status(tl, ""); break;
  }
  tl->tl_wmode = mode;
  return old;
}

void timeline_setzoom(t_timeline *tl, int32_t level) {
  tl->tl_zoompix = 20.0f;
  tl->tl_zoomlevel = level < 1 ? 1 : level > 10 ? 10 : level;
  tl->tl_zoomms = kZoomMs[tl->tl_zoomlevel - 1];
  // One step is 40 pixels' worth of time, 2000 ms at level 4.
  tl->tl_step = 2 * tl->tl_zoomms;
  if (tl->tl_wind) {
    const int32_t width = tl->tl_wind->w_right - tl->tl_wind->w_left - 15 - tl->tl_divider;
    // Must come before the new display start, which centres the time by this span. At level 4, 500
    // pixels show 25000 ms.
    tl->tl_visiblespan = (int32_t)((double)width * tl->tl_zoomms / tl->tl_zoompix);
  }
  int64_t start = (int64_t)tl->tl_time - tl->tl_visiblespan / 2 - tl->tl_offset;
  if (start < 0) start = 0;
  tl->tl_displaystart = (int32_t)start;
  for (t_track *t = tl->tl_first; t; t = t->t_next) t->t_redraw = 0xFFFF;
  timeline_setredraw(tl, 0xFFFF);
}

void timeline_setclock(t_timeline *tl, t_symbol *name) {
  if (!name) name = gensym("");
  void *s = nullptr;
  if (*name->s_name) {
    s = clocksource_find(name);
    // An unknown name changes nothing: the old setclock stays in use.
    if (!s) return;
  }
  // The play clock must leave the old setclock before the name is replaced, as the name is the
  // only way to find it.
  if (void *old = clocksource_find(tl->tl_clockname)) setclock_unset(old, tl->tl_playclock);
  tl->tl_clockname = name;
  const int32_t mode = s ? setclock_modeof(name) : 0;
  tl->tl_followsabs = mode == 1 || mode == 4 || mode == 7;
  if (tl->tl_playstate == TL_PLAYING) {
    // The new setclock has its own time, so the reference is taken again and a step is scheduled
    // at once.
    record_setclock(tl);
    double now = 0;
    clock_getftime(&now);
    clock_insert(tl->tl_playclock, now, 0);
  }
}

void timeline_timeformat(t_timeline *tl, t_atom_long mode, t_atom_long rate) {
  tl->tl_format = (int32_t)mode;
  if (mode == 2 && (int32_t)rate != 0) tl->tl_rate = (int32_t)rate;
  else tl->tl_rate = mode == 1 ? 120 : mode == 2 ? 24 : 1000;
  timeline_setredraw(tl, 0x0A);
}

// Expects a time of 0 or more. At 25 frames a second each frame is 40 ms, so 3725480 gives 1 hour,
// 2 minutes, 5 seconds and 480 / 40 = 12 frames.
t_smpte timeline_smpte(int32_t ms, int32_t rate) {
  // Rates above 1000 frames a second have no whole milliseconds per frame: shown as 1000.
  if (rate > 1000) rate = 1000;
  if (rate < 1) rate = 1;
  t_smpte s;
  s.frames = (ms % 1000) / (1000 / rate);
  s.seconds = ms / 1000 % 60;
  s.minutes = ms / 60000 % 60;
  s.hours = ms / 3600000;
  return s;
}

// The buffer must hold 32 bytes. Negative times show as 0. Format 1 counts beats at the given
// rate: 90000 ms at 120 gives 180, with the product in 64 bits so long times don't overflow.
void timeline_formattime_as(int32_t format, int32_t rate, int32_t ms, char *buf) {
  if (ms < 0) ms = 0;
  if (format == 1) {
    std::snprintf(buf, 32, "%-d", (int32_t)((int64_t)ms * rate / 60000));
  } else if (format == 2) {
    const t_smpte s = timeline_smpte(ms, rate);
    if (s.hours) std::snprintf(buf, 32, "%01d:%02d:%02d.%02d", s.hours, s.minutes, s.seconds, s.frames);
    else std::snprintf(buf, 32, "%02d:%02d.%02d", s.minutes, s.seconds, s.frames);
  } else {
    std::snprintf(buf, 32, "%-d", ms);
  }
}

void timeline_formattime(t_timeline *tl, int32_t ms, char *buf) { timeline_formattime_as(tl->tl_format, tl->tl_rate, ms, buf); }

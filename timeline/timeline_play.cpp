// The play engine (the timeline's step on its play clock and each track's step), the tracks'
// locate, flush and stop, the track list operations and the window's edit commands.
#include <cmath>

#include "objects/objects_internal.h"
#include "timeline/timeline_internal.h"

namespace {

// Handed to defer by timeline_playstep when nothing is left to play, so the step itself never
// calls timeline_stop.
void *defer_stop(t_timeline *tl) {
  timeline_stop(tl);
  return nullptr;
}

// The callback track_playstep schedules for the end of an event's duration. The handler is looked
// up by name on the event itself and is called once for each receiver node that has a receiver; an
// event without a type or an "eventEnd" method ends silently.
void track_eventend(t_tlevent *e, intptr_t, intptr_t) {
  if (!e->e_type) return;
  method fn = zgetfn(e, gensym("eventEnd"));
  if (!fn) return;
  for (t_tlrecvnode *r = e->e_receivers; r; r = r->next)
    if (r->receiver) ((void *(*)(void *, void *))fn)(e, r->receiver);
}

void mark_layout(t_timeline *tl, uint16_t flags) {
  for (t_track *t = tl->tl_first; t; t = t->t_next) t->t_redraw = 0xFFFF;
  timeline_setredraw(tl, flags);
}

// Once some track is soloed, the mute flags no longer count: a track both muted and soloed plays,
// and an unmuted one without solo does not.
bool audible(t_timeline *tl, t_track *t) { return tl->tl_solocount ? t->t_solo : !t->t_mute; }

}  // namespace

void track_eventstart(t_tlevent *e) {
  if (e->e_type == gensym("marker")) return;
  method fn = zgetfn(e, gensym("eventStart"));
  if (!fn) return;
  for (t_tlrecvnode *r = e->e_receivers; r; r = r->next)
    if (r->receiver) ((void *(*)(void *, void *))fn)(e, r->receiver);
}

// Starts the events that are due and returns the milliseconds to the next one, or -1 when the
// track has nothing more to do. With now at 1000 and events at 980, 1000 and 1030, the first two
// start, the third becomes t_nextev and the result is 30. The list must be in order of start time,
// because the loop ends at the first later event.
int32_t track_playstep(t_track *t, int32_t now) {
  const bool had_next = t->t_nextev != nullptr;
  int32_t delay = 50;
  t_tlevent *e = t->t_nextev;
  while (e && e->e_start <= now) {
    track_eventstart(e);
    event_schedulenode(t, 0, e, track_eventend, 0, 0, e->e_duration);
    e = e->e_next;
  }
  if (e) delay = e->e_start - now;
  t->t_nextev = e;
  // The pending list is a ring through t_pending, empty when that node points to itself. A step
  // that began with a next event still returns a delay, so the end of the track is reported by a
  // later step at the earliest.
  if (t->t_pending.n_next != &t->t_pending || had_next) return delay;
  return -1;
}

void timeline_playstep(t_timeline *tl) {
  OverdriveLock lock;  // the lists the step walks are not changed under it
  const int32_t before = tl->tl_time;
  bool keep = false;
  int32_t now = tl->tl_time;
  void *s = clocksource_find(tl->tl_clockname);
  if (s) {
    const int32_t t = (int32_t)std::trunc(setclock_time(s));
    // A relative follower adds only what the setclock moved since the last step: with tl_time 500,
    // a stored reading of 2000 and a new one of 2040, now becomes 540. An absolute follower takes
    // the reading itself as its time.
    if (!tl->tl_followsabs) {
      now = tl->tl_time + (t - tl->tl_setclocktime);
      tl->tl_setclocktime = t;
    } else {
      now = t;
    }
    if (now > tl->tl_endtime) now = tl->tl_endtime;
    // Going back needs a locate, since each track's t_nextev is already past the earlier events.
    // Going forward does not: track_playstep catches up by itself.
    if (now < tl->tl_time) timeline_locate(tl, now);
    else tl->tl_time = now;
  } else if (tl->tl_loopstoptime) {
    if (now >= tl->tl_loopstoptime) {
      // The overshoot is carried into the loop: with a loop from 1000 to 3000, a step at 3012 goes
      // on at 1012.
      now = tl->tl_loopstart + (now - tl->tl_loopstoptime);
      timeline_locate(tl, now);
    } else {
      keep = true;
    }
  }
  tl->tl_instep = 1;
  int32_t delay = 50;
  for (t_track *t = tl->tl_first; t; t = t->t_next) {
    // A silent track is not stepped, so its t_nextev stays where it is and it cannot keep the
    // timeline running.
    if (!audible(tl, t)) continue;
    const int32_t d = track_playstep(t, now);
    if (d >= 0) {
      keep = true;
      if (d < delay) delay = d;
    }
  }
  tl->tl_instep = 0;
  // Returns without setting the play clock again, so the stepping ends here. An absolute follower
  // goes on even with nothing to play, as its clock may still jump back.
  if (!keep && !tl->tl_followsabs) {
    defer(tl, (method)defer_stop, nullptr, 0, nullptr);
    return;
  }
  // Steps are thus 5 to 50 ms apart: an event due in 2 ms waits for 5, and a distant one does not
  // stretch the step beyond 50.
  if (delay < 5) delay = 5;
  if (s) {
    setclock_fdelay(s, tl->tl_playclock, delay);
  } else {
    double base = 0;
    clock_getftime(&base);
    clock_insert(tl->tl_playclock, base + delay, 0);
  }
  if (keep) {
    if (tl->tl_updatedisplay && tl->tl_timeq && timeline_visible(tl)) qelem_set(tl->tl_timeq);
    // On the internal clock the time is set ahead to when the next step is due: now at 1000 with a
    // delay of 30 leaves 1030. With a setclock, the next step reads it instead.
    if (!s) tl->tl_time = now + delay;
  }
  if (tl->tl_time != before) timeline_setredraw(tl, 0x08);
}

// Makes the first event starting at or after the time the next to play; one that began earlier is
// not resumed. The offset is taken off in 64 bits so the subtraction cannot overflow, and a
// negative result becomes 0. Past the last event t_nextev stays null.
void track_locate(t_track *t, int32_t time) {
  int64_t from = (int64_t)time - t->t_tl->tl_offset;
  if (from < 0) from = 0;
  {
    OverdriveLock lock;
    t->t_nextev = nullptr;
    for (t_tlevent *e = t->t_first; e; e = e->e_next)
      if (e->e_start >= from) {
        t->t_nextev = e;
        break;
      }
    t->t_reset = 1;
  }
  track_flush(t);
}

// Empties the pending list from its tail after a jump: nodes flagged TLNODE_ALWAYS are fired ahead
// of their time, the others dropped. The loop ends only because either call takes the node off the
// list.
void track_flush(t_track *t) {
  OverdriveLock lock;
  const short saved = lockout_set(1);
  while (t->t_pending.n_prev != &t->t_pending) {
    t_tlnode *n = t->t_pending.n_prev;
    if (n->n_flags & TLNODE_ALWAYS) event_firenode(n, false);
    else event_dropnode(n);
  }
  lockout_set(saved);
}

// Like track_flush, but with the opposite default: here a node is fired unless its flag says to
// drop it.
void track_stop(t_track *t) {
  OverdriveLock lock;
  const short saved = lockout_set(1);
  while (t->t_pending.n_prev != &t->t_pending) {
    t_tlnode *n = t->t_pending.n_prev;
    if (n->n_flags & TLNODE_DROPATSTOP) {
      event_dropnode(n);
      continue;
    }
    // Stopped: the rule calls it or drops it, and it is freed either way (never set again).
    event_firenode(n, false);
  }
  lockout_set(saved);
}

// ---- Track list ------------------------------------------------------------------------------

void timeline_appendtrack(t_timeline *tl, t_track *t) {
  OverdriveLock lock;
  // Walking the links rather than the tracks lets an empty list and a tail be handled by the same
  // final assignment.
  t_track **p = &tl->tl_first;
  int32_t index = 0;
  while (*p) {
    index = (*p)->t_index + 1;
    p = &(*p)->t_next;
  }
  t->t_index = index;
  t->t_next = nullptr;
  *p = t;
}

// A null after puts the track first. Only the new track gets an index here; those behind it are
// not renumbered.
void timeline_inserttrack(t_timeline *tl, t_track *after, t_track *t) {
  OverdriveLock lock;
  if (!after) {
    t->t_index = 0;
    t->t_next = tl->tl_first;
    tl->tl_first = t;
    return;
  }
  t->t_index = after->t_index + 1;
  t->t_next = after->t_next;
  after->t_next = t;
}

// Takes the track off the track list and the redraw list and clears tl_current before freeing it,
// so none of them points to freed memory. tl_solocount has to match the soloed tracks, or audible
// would silence the rest.
void timeline_removetrack(t_timeline *tl, t_track *t) {
  {
    OverdriveLock lock;
    for (t_track **p = &tl->tl_first; *p; p = &(*p)->t_next)
      if (*p == t) {
        *p = t->t_next;
        break;
      }
    for (t_track **p = &tl->tl_redrawlist; *p; p = &(*p)->t_nextredraw)
      if (*p == t) {
        *p = t->t_nextredraw;
        break;
      }
    if (t->t_solo) tl->tl_solocount--;
    if (tl->tl_current == t) tl->tl_current = nullptr;
  }
  freeobject(t);
  mark_layout(tl, 0xC0);
}

void timeline_deleteselected(t_timeline *tl) {
  t_track *t = tl->tl_first;
  while (t) {
    // Read before the removal, which frees the track.
    t_track *next = t->t_next;
    if (t->t_mode == 1) timeline_removetrack(tl, t);
    t = next;
  }
}

// ---- Edit commands ---------------------------------------------------------------------------

namespace {
t_object *focused(t_timeline *tl) { return (t_object *)tl->tl_current; }
// Sends the message only if there is a current track and it has such a method; otherwise the
// command does nothing.
void track_call(t_timeline *tl, const char *sel) {
  if (t_object *t = focused(tl))
    if (zgetfn(t, gensym(sel))) object_method(t, gensym(sel));
}
}  // namespace

void timeline_clr(t_timeline *tl) {
  switch (tl->tl_wmode) {
    case TL_MODE_TRACKEDIT: track_call(tl, "t_clear"); break;
    case TL_MODE_TRACKSEL: timeline_deleteselected(tl); break;
    case TL_MODE_SETTIME: tl->tl_time = 0; break;
    default: break;
  }
}

void timeline_copy(t_timeline *tl) {
  if (tl->tl_wmode == TL_MODE_TRACKEDIT) {
    track_call(tl, "t_copy");
  } else if (tl->tl_wmode == TL_MODE_TRACKSEL) {
    binbuf_set(tl->tl_trackclip, nullptr, 0, nullptr);
    timeline_copytracks(tl, tl->tl_trackclip);
  }
}

void timeline_cut(t_timeline *tl) {
  if (tl->tl_wmode == TL_MODE_TRACKEDIT) {
    track_call(tl, "t_cut");
    mark_layout(tl, 0x40);
  } else if (tl->tl_wmode == TL_MODE_TRACKSEL) {
    // The copy must come first, as the deletion frees the tracks it reads.
    timeline_copy(tl);
    timeline_deleteselected(tl);
  }
}

void timeline_paste(t_timeline *tl) {
  if (tl->tl_wmode == TL_MODE_TRACKEDIT) track_call(tl, "t_paste");
  else if (tl->tl_wmode == TL_MODE_TRACKSEL || tl->tl_wmode == TL_MODE_NONE) timeline_pastetracks(tl);
}

void timeline_dup(t_timeline *tl) {
  if (tl->tl_wmode == TL_MODE_TRACKEDIT) {
    track_call(tl, "t_dup");
  } else if (tl->tl_wmode == TL_MODE_TRACKSEL) {
    // A buffer of its own leaves the clip of timeline_copy untouched.
    t_binbuf *b = binbuf_new();
    timeline_copytracks(tl, b);
    t_object *saved = sym_TL()->s_thing;
    // The symbol stands for this timeline only while the lines are evaluated; the former binding
    // is put back afterwards.
    sym_TL()->s_thing = (t_object *)tl;
    const short lock = lockout_set(1);
    timeline_evallines(b, 0, nullptr);
    lockout_set(lock);
    sym_TL()->s_thing = saved;
    freeobject(b);
  }
}

void timeline_selectall(t_timeline *tl) {
  const int16_t m = tl->tl_wmode;
  if (m == TL_MODE_TRACKEDIT) {
    track_call(tl, "t_selectall");
  } else if (m == TL_MODE_TRACKSEL || m == 0 || m == 2 || m == 3 || m == 5) {
    for (t_track *t = tl->tl_first; t; t = t->t_next) t->t_mode = 1;
    // From here on the edit commands act on the selected tracks.
    if (m != TL_MODE_TRACKSEL) tl->tl_wmode = TL_MODE_TRACKSEL;
  }
}

// Collapse: the selected tracks (or all) keep their height as the saved height and become 21
// pixels high. Expand: back to the saved height (42 when none), at least 21.
void timeline_collapse(t_timeline *tl, bool all) {
  for (t_track *t = tl->tl_first; t; t = t->t_next) {
    if (!all && t->t_mode != 1) continue;
    t->t_savedheight = t->t_height;
    if (t->t_height != 21) track_height(t, 21);
  }
  mark_layout(tl, 0x40);
}

void timeline_expand(t_timeline *tl, bool all) {
  for (t_track *t = tl->tl_first; t; t = t->t_next) {
    if (!all && t->t_mode != 1) continue;
    // A saved height of 60 gives 60, none gives 42, and 15 is raised to 21.
    int16_t h = t->t_savedheight ? t->t_savedheight : 42;
    if (h < 21) h = 21;
    if (h != t->t_height) track_height(t, h);
  }
  mark_layout(tl, 0x40);
}

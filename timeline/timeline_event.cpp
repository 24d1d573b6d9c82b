// The common head of timeline events (filled by event_new, placed by event_box, written by
// event_save) and the scheduled-event nodes with their firing rule tied to the play position.
#include <cmath>
#include <cstring>

#include "timeline/timeline_internal.h"

namespace {

// Builds the common part of an event, keeps its rectangle and redraw state, and runs calls
// scheduled against the timeline's position. A scheduled call becomes a node on its track's
// circular pending list with a clock of its own. When that clock fires, the node is called, set
// again or discarded according to the play position. Redraw requests climb from event to track to
// timeline, and flags at the first two levels prevent double linking.
t_class *node_class() {
  static t_class *c = kernel_smallclass("linkThing", nullptr, sizeof(t_tlnode));
  return c;
}

void node_clockfn(t_tlnode *n) { event_firenode(n, true); }

void node_unlink(t_tlnode *n) {
  n->n_prev->n_next = n->n_next;
  n->n_next->n_prev = n->n_prev;
  // Pointing the node at itself makes a second unlink harmless.
  n->n_next = n->n_prev = n;
}

void node_free(t_tlnode *n) {
  {
    // The lock covers only the list change; once unlinked, the node can no longer be reached
    // through the list, so its clock and memory are freed outside it.
    OverdriveLock lock;
    node_unlink(n);
  }
  if (n->n_clock) freeobject(n->n_clock);
  freeobject(n);
}

}  // namespace

extern "C" void event_new(t_tlevent *e, t_track *track, t_symbol *type, t_symbol *target, t_symbol *editor,
                          t_symbol *label, int32_t start, int32_t duration, int16_t flags, t_box *box) {
  // Clearing starts at e_box so that the object header in front of it, already set up by the
  // allocation, survives.
  std::memset((char *)e + offsetof(t_tlevent, e_box), 0, sizeof(t_tlevent) - offsetof(t_tlevent, e_box));
  if (box) {
    e->e_box = box;
    e->e_ownsbox = 0;
  } else {
    // A real, zeroed box part rather than a record shaped like one: its flag words and its
    // rectangle sit where every reader of a box expects them.
    e->e_box = (t_box *)sysmem_newptrclear(sizeof(t_box));
    e->e_ownsbox = 1;
  }
  if (e->e_box) {
    t_box *b = e->e_box;
    b->b_flagsa = (uint16_t)((flags & 0x02) ? (b->b_flagsa | 0x80) : (b->b_flagsa & ~0x80));
    b->b_flagsb = (uint16_t)((flags & 0x20) ? (b->b_flagsb | 0x01) : (b->b_flagsb & ~0x01));
    b->b_flagsb = (uint16_t)((flags & 0x80) ? (b->b_flagsb | 0x08) : (b->b_flagsb & ~0x08));
    // Bit 0x40 means "already queued for redraw"; left set in a box passed in, it would make
    // event_spool ignore the event.
    b->b_flagsa &= (uint16_t)~0x40;
    e->e_rect = &b->b_rect;
  }
  e->e_fixedwidth = (flags & 0x10) ? 1 : 0;
  e->e_takesinput = (zgetfn(e, gensym("click")) || zgetfn(e, gensym("key"))) ? 1 : 0;
  e->e_preview = track ? track->t_preview : 1;
  e->e_track = track;
  e->e_type = type;
  e->e_target = target;
  e->e_editorname = editor;
  e->e_label = label;
  e->e_start = start;
  e->e_duration = duration;
}

void event_release(t_tlevent *e) {
  if (e->e_ownsbox && e->e_box) sysmem_freeptr(e->e_box);
  e->e_box = nullptr;
  e->e_rect = nullptr;
}

extern "C" void event_box(t_tlevent *e, int16_t top, int16_t bottom) {
  if (!e->e_rect || !e->e_track) return;
  t_timeline *tl = e->e_track->t_tl;
  // Horizontal edges come from the time mapping, so they must be computed again after a zoom or
  // scroll.
  e->e_rect->left = timeline_MSToPos(tl, e->e_start);
  e->e_rect->right = timeline_MSToPos(tl, e->e_start + e->e_duration);
  e->e_rect->top = (int16_t)(e->e_track->t_top + top);
  e->e_rect->bottom = (int16_t)(e->e_track->t_top + bottom);
}

extern "C" void event_offsetRect(t_tlevent *e) {
  if (!e->e_rect || !e->e_track) return;
  // Adds the track's top in place, so call it once per track-relative rectangle; a second call
  // shifts it again.
  e->e_rect->top = (int16_t)(e->e_rect->top + e->e_track->t_top);
  e->e_rect->bottom = (int16_t)(e->e_rect->bottom + e->e_track->t_top);
}

extern "C" void event_save(t_tlevent *e, t_atom *a) {
  // Fills nine atoms, which the caller must provide.
  atom_setsym(a + 0, sym_TR());
  atom_setsym(a + 1, gensym("event"));
  atom_setsym(a + 2, e->e_type);
  atom_setsym(a + 3, e->e_editorname);
  atom_setsym(a + 4, e->e_target);
  atom_setlong(a + 5, e->e_start);
  atom_setlong(a + 6, e->e_duration);
  atom_setlong(a + 7, e->e_rect ? e->e_rect->top : 0);
  atom_setlong(a + 8, e->e_rect ? e->e_rect->bottom : 0);
}

extern "C" void event_spool(t_tlevent *e) {
  t_track *t = e->e_track;
  if (!t || !timeline_visible(t->t_tl) || !e->e_box || (e->e_box->b_flagsa & 0x40)) return;
  e->e_nextredraw = t->t_redrawlist;
  t->t_redrawlist = e;
  e->e_box->b_flagsa |= 0x40;
  t->t_redraw |= 0x40;
  t_timeline *tl = t->t_tl;
  // A track joins the timeline's list only once, however many of its events are queued.
  if (!t->t_onredraw) {
    t->t_onredraw = 1;
    t->t_nextredraw = tl->tl_redrawlist;
    tl->tl_redrawlist = t;
  }
  if (tl->tl_redrawq) qelem_set(tl->tl_redrawq);
}

extern "C" t_tlnode *event_schedule(t_tlevent *e, tl_nodefn fn, intptr_t a, intptr_t b, int32_t delay, int16_t flags) {
  if (!e || !e->e_track) return nullptr;
  return event_schedulenode(e->e_track, (uint16_t)flags, e, fn, a, b, delay);
}

extern "C" t_object *event_clock(t_tlevent *e) {
  if (!e || !e->e_track) return nullptr;
  t_symbol *name = e->e_track->t_tl->tl_clockname;
  return name && *name->s_name ? name->s_thing : nullptr;
}

int32_t event_rectToDuration(t_tlevent *e) {
  // Needs both a track and a rectangle. The right edge is held at time 0 or later before the start
  // is subtracted.
  int32_t right = timeline_posToMS(e->e_track->t_tl, e->e_rect->right);
  if (right < 0) right = 0;
  return e->e_duration = right - e->e_start;
}

bool event_growTest(t_tlevent *e, int16_t h, int16_t v) {
  if (!e->e_box || (e->e_box->b_flagsb & 0x08) || !e->e_rect) return false;
  const t_boxrect &r = *e->e_rect;
  // The grip is a few pixels around the bottom right corner: with right 200 and bottom 60, h 198
  // to 202 and v 57 to 62 hit.
  return h >= r.right - 2 && h <= r.right + 2 && v >= r.bottom - 3 && v <= r.bottom + 2;
}

t_tlnode *event_schedulenode(t_track *track, uint16_t flags, t_tlevent *e, tl_nodefn fn, intptr_t a, intptr_t b,
                             int32_t delay) {
  auto *n = (t_tlnode *)object_alloc(node_class());
  if (!n) return nullptr;
  t_timeline *tl = track->t_tl;
  n->n_event = e;
  n->n_timeline = tl;
  n->n_track = track;
  n->n_a = a;
  n->n_b = b;
  n->n_fn = fn;
  n->n_flags = flags;
  if (flags & TLNODE_ABSOLUTE) {
    double now = 0;
    clock_getftime(&now);
    // Absolute nodes count from the scheduler's time, others from the timeline's position.
    n->n_base = (int32_t)std::trunc(now);
  } else {
    n->n_base = tl->tl_time;
  }
  n->n_delay = delay;
  {
    OverdriveLock lock;
    // The sentinel must already be linked into a circle, which spares null checks here and in
    // node_unlink.
    t_tlnode *s = &track->t_pending;
    n->n_prev = s;
    n->n_next = s->n_next;
    s->n_next->n_prev = n;
    s->n_next = n;
  }
  n->n_clock = clock_new(n, (method)node_clockfn);
  clock_delay(n->n_clock, delay);
  return n;
}

void event_firenode(t_tlnode *n, bool from_clock) {
  t_timeline *tl = n->n_timeline;
  // Absolute nodes ignore the play position and transport state: they call and go.
  if (n->n_flags & TLNODE_ABSOLUTE) {
    if (n->n_fn) n->n_fn(n->n_event, n->n_a, n->n_b);
    node_free(n);
    return;
  }
  const int32_t now = tl->tl_time;
  const int32_t due = n->n_base + n->n_delay;
  if (now >= due || now >= tl->tl_endtime) {
    // The callback sees the time it was due, not the late one: base 1000 and delay 500 give 1500
    // even when fired at 1510. The real position is put back afterwards.
    tl->tl_time = due;
    if (n->n_fn) n->n_fn(n->n_event, n->n_a, n->n_b);
    tl->tl_time = now;
  } else if (now < n->n_base || tl->tl_playstate != TL_PLAYING) {
    // The position was moved before the base or playback is not running, so only TLNODE_ALWAYS
    // nodes still get their call.
    if ((n->n_flags & TLNODE_ALWAYS) && n->n_fn) n->n_fn(n->n_event, n->n_a, n->n_b);
  } else if (from_clock) {
    int32_t wait = due - now;
    // The clock came early against the timeline, so the node waits out the rest, at least 3 ms:
    // due 1500 at 1498 waits 3, not 2. Returning here keeps the node alive.
    clock_delay(n->n_clock, wait < 3 ? 3 : wait);
    return;
  }
  // A node flushed early during playback, not by its clock, arrives here without having been
  // called.
  node_free(n);
}

void event_dropnode(t_tlnode *n) { node_free(n); }

// The track object: its class and messages, making and freeing it, the event lines it reads,
// the block it writes, and the receiver registrations that connect its events to objects.
#include <cstring>
#include <vector>

#include "kernel/binbuf_internal.h"
#include "timeline/timeline_internal.h"

// Keeps a track's events in one list ordered by start time and moves them between memory and text
// lines. track_new builds a track and puts it behind sym_TR, so the lines read next reach it as
// messages; track_event turns an event line into an event, and TREnd gives sym_TR its former
// object back. track_psave and track_saveto write lines that these same messages read.
// Registrations own the receiver lists, while events only point into them, so a changed list has
// to be passed on to the events. The event list is linked and unlinked under OverdriveLock.
int32_t track_pastetime = 0, track_pastevert = 0;

namespace {

t_class *track_class = nullptr;

void mark_all_tracks(t_timeline *tl) {
  for (t_track *t = tl->tl_first; t; t = t->t_next) t->t_redraw = 0xFFFF;
  timeline_setredraw(tl, 0x40);
}

// Every event of the track that plays to the target gets the list and its first receiver.
void give_receivers(t_track *t, t_symbol *target, t_tlrecvnode *list) {
  for (t_tlevent *e = t->t_first; e; e = e->e_next) {
    if (e->e_target != target) continue;
    // The event borrows the registration's list and keeps its first receiver beside it. Both go
    // stale when the head of the list changes, so this has to run again after a node is put in
    // front.
    e->e_receivers = list;
    e->e_receiver = list ? list->receiver : nullptr;
  }
}

void free_registration(t_tlreceiver *r) {
  // The next node is read before the current one is deleted. Events that still point at this list
  // must be gone or redirected by now.
  while (r->list) {
    t_tlrecvnode *n = r->list->next;
    delete r->list;
    r->list = n;
  }
  delete r;
}

void *track_event(t_track *t, t_symbol *, long argc, t_atom *argv) {
  // The atoms are type, editor name, target, start, one value passed through unchanged, top and
  // bottom. A line that is too short, or whose type or target is no symbol, is dropped without a
  // message.
  if (argc < 7 || argv[0].a_type != A_SYM || argv[2].a_type != A_SYM) return nullptr;
  // The values are changed below, so the work is done on a copy and the caller's atoms stay as
  // they were.
  std::vector<t_atom> a(argv, argv + argc);
  t_timeline *tl = t->t_tl;
  // The sum is made in 64 bits so that it can't overflow, then held to 0..INT32_MAX. A start of
  // 100 with a paste offset of -300 gives 0.
  int64_t start = (int64_t)(int32_t)atom_getlong(&a[3]) + track_pastetime;
  if (start < 0) start = 0;
  if (start > INT32_MAX) start = INT32_MAX;
  int64_t top = (int64_t)(int32_t)atom_getlong(&a[5]) + track_pastevert;
  int64_t bottom = (int64_t)(int32_t)atom_getlong(&a[6]) + track_pastevert;
  if (top < 0) {
    // An event above the track is pushed down with its height kept: top -10 and bottom 30 become 0
    // and 40.
    bottom -= top;
    top = 0;
  }
  // Pixel places are 16-bit.
  if (top > 32767) top = 32767;
  if (bottom > 32767) bottom = 32767;
  if (bottom < -32768) bottom = -32768;
  atom_setlong(&a[3], (t_atom_long)start);
  atom_setlong(&a[5], (t_atom_long)top);
  atom_setlong(&a[6], (t_atom_long)bottom);
  t_symbol *type = a[0].a_w.w_sym;
  t_symbol *edname = a[1].a_type == A_SYM ? a[1].a_w.w_sym : gensym("");
  // The editor's make function gets the atoms from the second one on, so the track takes the place
  // of the editor name, which has already been saved in edname.
  atom_setobj(&a[1], t);
  t_symbol *target = a[2].a_w.w_sym;
  // The target must have been registered with this track before its events are read; the
  // registration supplies the receivers given to the event below.
  t_tlreceiver *reg = track_registration(t, target);
  if (!reg) {
    error("track \"%s\" does not know \"%s\"", t->t_name->s_name, target->s_name);
    return nullptr;
  }
  t_tldatatype *dt = datatype_find(type);
  t_tleditor *ed = editor_find(dt, edname);
  // An editor name that isn't found falls back to the first editor of the data type, so the event
  // is still made. Only a type that is unknown or has no editors gives up.
  if (!ed) {
    if (!dt || !dt->editors) return nullptr;
    if (kel_verbose) {
      error("Editor %s not known, searching for another editor", edname->s_name);
      post("%c Editor %s being used", (char)0xA5, dt->editors->name->s_name);
    }
    ed = dt->editors;
  }
  // The timeline stands behind sym_TP only while the editor makes the event. The earlier object is
  // put back before the result is tested, so a failed make restores it too.
  t_object *savedTP = sym_TP()->s_thing;
  sym_TP()->s_thing = (t_object *)tl;
  auto *e = (t_tlevent *)ed->make(type, (short)(a.size() - 1), a.data() + 1);
  sym_TP()->s_thing = savedTP;
  if (!e) return nullptr;
  if (e->e_rect) {
    // The rectangle comes back in window coordinates and is stored relative to the top of the
    // track: with t_top 60, a window top of 75 is kept as 15.
    e->e_rect->top = (int16_t)(e->e_rect->top - t->t_top);
    e->e_rect->bottom = (int16_t)(e->e_rect->bottom - t->t_top);
  }
  e->e_receivers = reg->list;
  e->e_receiver = reg->list ? reg->list->receiver : nullptr;
  e->e_editor = ed;
  {
    OverdriveLock lock;
    track_insertevent(t, e);
    // The first event not earlier than the current time: the new one when it stands before
    // the one that was.
    if (e->e_start >= tl->tl_time && (!t->t_nextev || e->e_start <= t->t_nextev->e_start)) t->t_nextev = e;
  }
  // The eventID line that may follow applies to this event, and track_insertevent starts its next
  // search from here.
  t->t_lastread = e;
  const int64_t end = (int64_t)e->e_start + e->e_duration;
  // The display grows to hold the event's end plus 100: an end of 5000 in a display of 4000 makes
  // it 5100. It doesn't shrink here.
  if (end > tl->tl_displaysize) tl->tl_displaysize = (int32_t)(end + 100);
  return nullptr;
}

void *track_eventid(t_track *t, t_atom_long n) {
  // The number goes to the event read last, so the line has to come directly after that event's
  // own line, as write_event puts it. Without such an event it is ignored.
  if (t->t_lastread) t->t_lastread->e_id = (int32_t)n;
  return nullptr;
}

void *track_mheight(t_track *t, t_atom_long n) {
  track_height(t, n);
  return nullptr;
}

void *track_mute(t_track *t, t_atom_long n) {
  t->t_mute = n != 0;
  t->t_redraw |= 0x100;
  return nullptr;
}

void *track_name(t_track *t, t_symbol *s) {
  t->t_name = s;
  t->t_redraw |= 0x0002;
  return nullptr;
}

void *track_preview(t_track *t, t_atom_long n) {
  t->t_preview = n != 0;
  for (t_tlevent *e = t->t_first; e; e = e->e_next) {
    // Events already in the track take the new setting at once, and each is spooled again with it.
    e->e_preview = t->t_preview;
    event_spool(e);
  }
  return nullptr;
}

void *track_minmax(t_track *t, t_atom_long lo, t_atom_long hi) {
  t->t_min = (int32_t)lo;
  t->t_max = (int32_t)hi;
  // The scale is the reciprocal of the range, so 0 and 4 give 0.25. Equal limits give 0 instead of
  // a division by zero.
  t->t_scale = hi != lo ? 1.0f / (float)((int32_t)hi - (int32_t)lo) : 0.0f;
  return nullptr;
}

void *track_sampleinterval(t_track *t, t_atom_long n) {
  // The interval is kept at 1 or more, the value track_new also starts with.
  t->t_sampleinterval = n <= 0 ? 1 : (int32_t)n;
  return nullptr;
}

void *track_solo(t_track *t) {
  t->t_solo = !t->t_solo;
  // The timeline counts its solo tracks, so the flag and the count have to change together.
  t->t_tl->tl_solocount += t->t_solo ? 1 : -1;
  return nullptr;
}

void *track_tag(t_track *t, t_symbol *s) { return t->t_tag = s, nullptr; }

void *track_trend(t_track *t) {
  // Undoes the redirection made at the end of track_new: messages to sym_TR go again to the object
  // that was there before this track.
  sym_TR()->s_thing = t->t_savedTR;
  t->t_savedTR = nullptr;
  return nullptr;
}

void *track_mlocate(t_track *t, t_atom_long ms) { return track_locate(t, (int32_t)ms), nullptr; }
void *track_mflush(t_track *t) { return track_flush(t), nullptr; }
void *track_mstop(t_track *t) { return track_stop(t), nullptr; }
void *track_mpsave(t_track *t, t_binbuf *b, t_symbol *where) { return track_psave(t, b, where), nullptr; }
void *track_msaveto(t_track *t, t_binbuf *b) { return track_saveto(t, b), nullptr; }
void *track_pclose(t_track *t) {
  // The pointer is dropped without freeing the object, so track_open and track_free no longer
  // touch it.
  t->t_actionobj = nullptr;
  t->t_actionkind = 0;
  return nullptr;
}
void *track_open(t_track *t) {
  if (t->t_actionobj && object_isvalid(t->t_actionobj) && zgetfn(t->t_actionobj, gensym("dblclick")))
    object_method(t->t_actionobj, gensym("dblclick"));
  return nullptr;
}
void *track_dormant(t_track *t) {
  // Selected events are told to deactivate but keep their selected flag; only the current event
  // and the track's active state are cleared.
  for (t_tlevent *e = t->t_first; e; e = e->e_next)
    if (e->e_selected && zgetfn(e, gensym("activate"))) object_method(e, gensym("activate"), (void *)0);
  t->t_current = nullptr;
  t->t_active = 0;
  return nullptr;
}

void *track_freefn(t_track *t) {
  track_free(t);
  return nullptr;
}

t_class *track_getclass() {
  // The class is built on the first call and kept, so later tracks share it.
  if (track_class) return track_class;
  t_class *c = class_new("timelineTrack", nullptr, (method)track_freefn, sizeof(t_track), nullptr, 0);
  class_addmethod(c, (method)track_pclose, "pclose", A_CANT, 0);
  class_addmethod(c, (method)nullfn, "display", A_LONG, 0);
  class_addmethod(c, (method)track_dormant, "dormant", 0);
  class_addmethod(c, (method)nullfn, "editMode", A_DEFLONG, 0);
  class_addmethod(c, (method)track_event, "event", A_GIMME, 0);
  class_addmethod(c, (method)track_eventid, "eventID", A_LONG, 0);
  class_addmethod(c, (method)track_mflush, "flush", 0);
  class_addmethod(c, (method)track_mheight, "height", A_LONG, 0);
  class_addmethod(c, (method)track_mlocate, "locate", A_LONG, 0);
  class_addmethod(c, (method)track_minmax, "minMax", A_LONG, A_LONG, 0);
  class_addmethod(c, (method)track_mute, "mute", A_LONG, 0);
  class_addmethod(c, (method)track_name, "name", A_SYM, 0);
  class_addmethod(c, (method)track_open, "open", 0);
  class_addmethod(c, (method)track_preview, "preview", A_LONG, 0);
  class_addmethod(c, (method)track_mpsave, "t_psave", A_CANT, 0);
  class_addmethod(c, (method)nullfn, "read", A_DEFSYM, 0);
  class_addmethod(c, (method)track_sampleinterval, "sampleInterval", A_LONG, 0);
  class_addmethod(c, (method)track_msaveto, "t_saveto", A_CANT, 0);
  class_addmethod(c, (method)track_solo, "solo", 0);
  class_addmethod(c, (method)track_mstop, "stop", 0);
  class_addmethod(c, (method)track_tag, "tag", A_SYM, 0);
  class_addmethod(c, (method)nullfn, "time", A_LONG, 0);
  class_addmethod(c, (method)nullfn, "timeOffset", A_LONG, 0);
  class_addmethod(c, (method)track_trend, "TREnd", 0);
  track_editmethods(c);
  return track_class = c;
}

// A track's lines are gathered as atoms and go into the buffer at once: the buffer grows once
// for the block rather than once for every line. Each line passes through a small buffer of its
// own, so it is converted as every line put into a buffer is.
struct BlockWriter {
  t_binbuf *line = binbuf_new();
  std::vector<t_atom> atoms;
  ~BlockWriter() { freeobject(line); }
  void take() {
    // The atoms are read from the start of the line buffer until none is left, then the buffer is
    // emptied for the next line. Without that the next take would gather the same atoms again.
    t_atom_long to = 0, vo = 0;
    t_atom a;
    while (binbuf_getatom(line, &to, &vo, &a) == 0) atoms.push_back(a);
    binbuf_set(line, nullptr, 0, nullptr);
  }
  void flush(t_binbuf *b) {
    // Everything gathered goes in with one call. Atoms that are never flushed are lost with the
    // writer, so a caller has to end with this.
    if (!atoms.empty()) binbuf_addatoms(b, (t_atom_long)atoms.size(), atoms.data(), 1, 0);
    atoms.clear();
  }
};

void write_settings(t_track *t, BlockWriter &w) {
  t_binbuf *b = w.line;
  binbuf_vinsert(b, "sss", sym_TR(), gensym("name"), t->t_name);
  binbuf_vinsert(b, "ssl", sym_TR(), gensym("height"), (t_atom_long)t->t_height);
  binbuf_vinsert(b, "ssl", sym_TR(), gensym("mute"), (t_atom_long)t->t_mute);
  binbuf_vinsert(b, "ssl", sym_TR(), gensym("preview"), (t_atom_long)t->t_preview);
  w.take();
}

void write_event(t_tlevent *e, BlockWriter &w) {
  if (zgetfn(e, gensym("psave"))) object_method(e, gensym("psave"), w.line);
  // An id of 0 counts as no id and writes no line. The line follows the event's own, because
  // track_eventid applies to the event read last.
  if (e->e_id) binbuf_vinsert(w.line, "ssl", sym_TR(), gensym("eventID"), (t_atom_long)e->e_id);
  w.take();
}

// In start order; events of equal starts last to first, since reading puts the newest first:
// the list reads back in the order it had.
void write_events(t_track *t, BlockWriter &b) {
  std::vector<t_tlevent *> run;
  for (t_tlevent *e = t->t_first; e;) {
    run.clear();
    t_tlevent *n = e;
    // Collects a run of equal starts. For A and B at 100 and C at 200 the lines come out as B, A,
    // C; reading puts A in front of B, which gives A, B, C again.
    for (; n && n->e_start == e->e_start; n = n->e_next) run.push_back(n);
    for (auto it = run.rbegin(); it != run.rend(); ++it) write_event(*it, b);
    e = n;
  }
}

}  // namespace

t_track *track_new(t_timeline *tl, t_symbol *action, t_symbol *name) {
  if (!action || !*action->s_name) action = gensym("Comment Track");
  auto *t = (t_track *)object_alloc(track_getclass());
  if (!t) return nullptr;
  // Clears everything behind the object header, which object_alloc has already filled in.
  std::memset((char *)t + sizeof(t_object), 0, sizeof(t_track) - sizeof(t_object));
  // An empty pending list is a ring of one node pointing at itself. It must stand before the first
  // freeobject below, since track_free walks the ring until it is back at this node.
  t->t_pending.n_next = t->t_pending.n_prev = &t->t_pending;
  t->t_fntrack = action == gensym("Function Track");
  t->t_name = name ? name : gensym("");
  t->t_tl = tl;
  t->t_preview = 1;
  t->t_tag = gensym("");
  t->t_sampleinterval = 1;
  int16_t path = 0;
  t_tlaction *a = action_locate(action, &path);
  if (!a) {
    error("Cannot find timeline action class %s", action->s_name);
    freeobject(t);
    return nullptr;
  }
  // Making the action object may change which object counts as newest, so the earlier one is
  // remembered and put back.
  t_object *newest = newest_object_get();
  t->t_actionobj = action_instantiate(tl, t, action, path);
  newest_object_set(newest);
  // These three track kinds may exist without an action object; for the others its absence is a
  // failure and the track is freed.
  if (!t->t_actionobj && action != gensym("Marker Track") && action != gensym("Dummy Message Track") &&
      action != gensym("Function Track")) {
    error("Cannot instantiate action %s", action->s_name);
    freeobject(t);
    return nullptr;
  }
  t->t_actionpath = a->path;
  t->t_actionname = a->name;
  // The field was cleared above, so an icon found here was set while the action was instantiated,
  // and it wins over the action's own.
  if (!t->t_icon) t->t_icon = a->icon;
  t->t_actionkind = a->kind;
  t->t_height = t->t_savedheight = 42;
  t->t_prevtop = -1;
  // The former object is kept in the track until TREnd, so the redirection can be undone.
  t->t_savedTR = sym_TR()->s_thing;
  sym_TR()->s_thing = (t_object *)t;
  return t;
}

void track_free(t_track *t) {
  t_timeline *tl = t->t_tl;
  // The drag state lives outside the track and would otherwise keep a pointer to it.
  track_forgetdrag(t);
  if (t->t_nameedit) TEDispose(t->t_nameedit);
  t->t_nameedit = nullptr;
  {
    // The pending nodes hold events and armed clocks: they go first, without a call.
    OverdriveLock lock;
    while (t->t_pending.n_prev != &t->t_pending) event_dropnode(t->t_pending.n_prev);
    t_tlevent *e = t->t_first;
    // The list is detached before its events are freed, so code reached from an event's free finds
    // an empty track and not a half-freed list.
    t->t_first = t->t_nextev = t->t_current = t->t_lastread = nullptr;
    t->t_redrawlist = nullptr;
    while (e) {
      t_tlevent *next = e->e_next;
      freeobject(e);
      e = next;
    }
  }
  if (t->t_actionobj && object_isvalid(t->t_actionobj)) freeobject(t->t_actionobj);
  t->t_actionobj = nullptr;
  // The registrations go after the events, whose e_receivers point into these lists.
  while (t->t_regs) {
    t_tlreceiver *next = t->t_regs->next;
    free_registration(t->t_regs);
    t->t_regs = next;
  }
  if (sym_TR()->s_thing == (t_object *)t) sym_TR()->s_thing = nullptr;
  if (tl && tl->tl_current == t) tl->tl_current = nullptr;
}

// Puts the event before others of the same start, because both searches stop at the first event
// that is not earlier. Takes no lock itself: track_event holds one around the call.
void track_insertevent(t_track *t, t_tlevent *e) {
  t_tlevent **p = &t->t_first;
  // Documents come in start order: the search starts after the last event read when that one
  // starts earlier, since everything before it starts earlier still.
  if (t->t_lastread && t->t_lastread->e_track == t && t->t_lastread->e_start < e->e_start) p = &t->t_lastread->e_next;
  while (*p && (*p)->e_start < e->e_start) p = &(*p)->e_next;
  e->e_next = *p;
  *p = e;
  e->e_track = t;
}

void track_dropnodes(t_track *t, t_tlevent *e) {
  OverdriveLock lock;
  t_tlnode *n = t->t_pending.n_next;
  while (n != &t->t_pending) {
    // Dropping a node unlinks it, so its successor is read first. The lock is taken here again
    // when track_deleteevent already holds it.
    t_tlnode *next = n->n_next;
    if (n->n_event == e) event_dropnode(n);
    n = next;
  }
}

// Takes the event out of each place in the track that can point at it, all under one lock, and
// frees it only when nothing there leads to it any more.
void track_deleteevent(t_track *t, t_tlevent *e) {
  {
    OverdriveLock lock;
    track_dropnodes(t, e);
    for (t_tlevent **p = &t->t_first; *p; p = &(*p)->e_next)
      if (*p == e) {
        *p = e->e_next;
        break;
      }
    // The successor is the next event in start order, so playing goes on from there.
    if (t->t_nextev == e) t->t_nextev = e->e_next;
    if (t->t_current == e) t->t_current = nullptr;
    if (t->t_lastread == e) t->t_lastread = nullptr;
    for (t_tlevent **p = &t->t_redrawlist; *p; p = &(*p)->e_nextredraw)
      if (*p == e) {
        *p = e->e_nextredraw;
        break;
      }
  }
  freeobject(e);
}

void track_markers(t_track *t, t_outlet *o) {
  for (t_tlevent *e = t->t_first; e; e = e->e_next) {
    // Only marker events with a non-empty label are sent, in start order.
    if (e->e_target != gensym("marker") || !e->e_label || !*e->e_label->s_name) continue;
    t_atom a;
    atom_setsym(&a, e->e_label);
    outlet_anything(o, gensym("append"), 1, &a);
  }
}

void track_psave(t_track *t, t_binbuf *b, t_symbol *where) {
  BlockWriter w;
  // The newTrack line makes the track when read, the settings and events then go to it through
  // sym_TR, and TREnd closes the block. This order is what makes the block readable.
  binbuf_vinsert(w.line, "sssssll", sym_TL(), gensym("newTrack"), where, t->t_actionname, t->t_name,
                 (t_atom_long)t->t_actionpath, (t_atom_long)t->t_actionkind);
  w.take();
  write_settings(t, w);
  write_events(t, w);
  binbuf_vinsert(w.line, "ss", sym_TR(), gensym("TREnd"));
  w.take();
  w.flush(b);
}

void track_saveto(t_track *t, t_binbuf *b) {
  // In modes 0 to 3 the settings and events are written without the newTrack and TREnd lines, so
  // they can be read into a track that exists. In mode 4 the current event saves itself.
  if (t->t_mode >= 0 && t->t_mode <= 3) {
    BlockWriter w;
    write_settings(t, w);
    write_events(t, w);
    w.flush(b);
  } else if (t->t_mode == 4) {
    if (t->t_current && zgetfn(t->t_current, gensym("save"))) object_method(t->t_current, gensym("save"), b);
  }
}

void track_height(t_track *t, t_atom_long n) {
  // The height is held to 21..32767: 10 becomes 21 and 50000 becomes 32767.
  int16_t h = n <= 20 ? 21 : (int16_t)(n > 32767 ? 32767 : n);
  if (h == t->t_height) return;
  // The events are fitted first, while both the old and the new height are at hand.
  track_fitheight(t, t->t_height, h);
  t->t_height = h;
  mark_all_tracks(t->t_tl);
}

t_tlreceiver *track_registration(t_track *t, t_symbol *target) {
  // message_register puts new registrations in front, so with several for one target the newest is
  // found.
  for (t_tlreceiver *r = t->t_regs; r; r = r->next)
    if (r->target == target) return r;
  return nullptr;
}

extern "C" void message_register(t_symbol *name, t_symbol *type, t_object *receiver, t_symbol *key, t_track *track) {
  if (!track || !name) return;
  // Only markers and messages may be registered without a receiver; their list node then holds
  // null.
  if (!receiver && type != gensym("marker") && type != gensym("message")) {
    error("no object specified for data type registration!");
    return;
  }
  t_tldatatype *dt = datatype_find(name);
  if (!dt) dt = datatype_find(type);
  if (!dt) {
    error("can't find an editor for %s (%s)", name->s_name, type ? type->s_name : "");
    return;
  }
  OverdriveLock lock;
  auto *node = new t_tlrecvnode{receiver, nullptr};
  // Without a key the receiver joins the existing registration for this name, in front of the
  // others. With a key it always gets a registration of its own, even when the name is already
  // known.
  if (!key) {
    if (t_tlreceiver *r = track_registration(track, name)) {
      node->next = r->list;
      r->list = node;
      give_receivers(track, name, r->list);
      return;
    }
  }
  auto *r = new t_tlreceiver{node, key, name, dt, track->t_regs};
  track->t_regs = r;
  // Events of this target that were read earlier switch to the new list as well.
  give_receivers(track, name, r->list);
}

extern "C" void message_unregister(t_symbol *name, t_symbol *, t_object *receiver, t_symbol *key, t_track *track) {
  if (!track) return;
  OverdriveLock lock;
  t_tlreceiver **p = &track->t_regs;
  for (; *p; p = &(*p)->next) {
    // Without a key the first registration with this name is taken; with one, the key has to match
    // too.
    if ((*p)->target != name) continue;
    if (key && (*p)->key != key) continue;
    break;
  }
  if (!*p) return;
  t_tlreceiver *r = *p;
  // Kept only as an address to compare with: the node may be deleted before the events are looked
  // through.
  t_tlrecvnode *old = r->list;
  for (t_tlrecvnode **n = &r->list; *n; n = &(*n)->next)
    if ((*n)->receiver == receiver) {
      t_tlrecvnode *gone = *n;
      *n = gone->next;
      delete gone;
      break;
    }
  // The events that held the list now hold it as it stands (before the node is reused).
  for (t_tlevent *e = track->t_first; e; e = e->e_next) {
    // With a key, several registrations can share the name, so only events that held this very
    // list are changed. Without one, all events of the target are.
    if (key ? e->e_receivers != old : e->e_target != name) continue;
    e->e_receivers = r->list;
    e->e_receiver = r->list ? r->list->receiver : nullptr;
  }
  // A registration without receivers is removed, after which track_event reports the target as
  // unknown.
  if (!r->list) {
    *p = r->next;
    delete r;
  }
}

namespace {
t_track *track_of_patcher(t_patcher *p) {
  if (!p) return nullptr;
  // A patcher carrying this flag has the track as its owner. Otherwise, while sym_TA has an
  // object, the track behind sym_TR is taken, and only then are the enclosing patchers searched
  // outwards.
  if (p->p_flags & 0x20) return (t_track *)p->p_owner;
  if (sym_TA()->s_thing) return (t_track *)sym_TR()->s_thing;
  for (t_patcher *q = patcher_parentpatcher(p); q; q = patcher_parentpatcher(q))
    if (q->p_flags & 0x20) return (t_track *)q->p_owner;
  return nullptr;
}
}  // namespace

extern "C" void message_patcherRegister(t_symbol *name, t_symbol *type, t_object *receiver, t_symbol *key, t_patcher *p) {
  if (t_track *t = track_of_patcher(p)) message_register(name, type, receiver, key, t);
}

extern "C" void message_patcherUnregister(t_symbol *name, t_symbol *type, t_object *receiver, t_symbol *key, t_patcher *p) {
  if (t_track *t = track_of_patcher(p)) message_unregister(name, type, receiver, key, t);
}

// The Edit-menu commands a track carries out by its state (the name's text, the selected
// events, or the one event being edited), and the track's methods the window sends it.
#include <cstring>

#include "timeline/timeline_internal.h"
#include "toolbox/scrap.h"

namespace {

// The lookup uses zgetfn, which returns null quietly when the object has no such method, so a
// command that an event doesn't support is skipped without an error in the Max window.
bool answers(void *x, const char *sel) { return x && zgetfn((t_object *)x, gensym(sel)); }

// A command for the event being edited, called with the drawing clipped to the track.
void forward(t_track *t, const char *sel, void *arg = nullptr, bool witharg = false) {
  t_tlevent *e = t->t_current;
  if (!e || !answers(e, sel)) return;
  Rect clip;
  void *saved = track_setport(t);
  track_clipBegin(t, &clip);
  if (witharg) object_method(e, gensym(sel), arg);
  else object_method(e, gensym(sel));
  // The clip is ended while the track's port is still current, and only then is the earlier port
  // put back. A null from track_setport means there is nothing to restore.
  track_clipEnd(t);
  if (saved) MacSetPort((GrafPtr)saved);
}

void name_redraw(t_track *t) {
  if (!t->t_nameedit) return;
  void *saved = track_setport(t);
  if (saved || timeline_visible(t->t_tl)) {
    Rect r = (*t->t_nameedit)->viewRect;
    // TEUpdate draws the text but doesn't clear what was there, so without the erase, characters
    // just deleted would stay on screen.
    EraseRect(&r);
    TEUpdate(&r, t->t_nameedit);
  }
  if (saved) MacSetPort((GrafPtr)saved);
}

// Only ever sets entries to 1 and never clears any, so the caller has to fill in the array
// beforehand. An event being edited gets the same array and sets its own entries.
void *t_chkmenu(t_track *t, int16_t *state) {
  if (!state) return nullptr;
  switch (track_state(t)) {
    case TRACK_SELECTED: state[0] = 1; break;
    case TRACK_NAME:
    case TRACK_EVENTS:
      state[0] = 1;
      state[1] = 1;
      break;
    case TRACK_EDITEVENT: forward(t, "chkmenu", state, true); break;
    default: break;
  }
  return nullptr;
}

void *t_copy(t_track *t) {
  switch (track_state(t)) {
    case TRACK_NAME:
      if (t->t_nameedit) {
        // TECopy fills only TextEdit's private scrap. The desk scrap is emptied first, then
        // TEToScrap puts the text there for other programs.
        ZeroScrap();
        TECopy(t->t_nameedit);
        TEToScrap();
      }
      break;
    case TRACK_EVENTS: track_copyevents(t, track_clipboardslot()); break;
    case TRACK_EDITEVENT: forward(t, "copy"); break;
    default: break;
  }
  return nullptr;
}

void *t_cut(t_track *t) {
  switch (track_state(t)) {
    case TRACK_NAME:
      if (t->t_nameedit) {
        ZeroScrap();
        TECut(t->t_nameedit);
        TEToScrap();
        name_redraw(t);
        timeline_setdirty(t->t_tl);
      }
      break;
    case TRACK_EVENTS:
      // The copy has to come first, because the delete removes the selected events it reads.
      track_copyevents(t, track_clipboardslot());
      track_deleteselected(t);
      break;
    case TRACK_EDITEVENT: forward(t, "cut"); break;
    default: break;
  }
  return nullptr;
}

void *t_paste(t_track *t) {
  switch (track_state(t)) {
    case TRACK_NAME:
      if (t->t_nameedit) {
        // Brings the desk scrap into TextEdit's private scrap, the only one TEPaste reads.
        TEFromScrap();
        TEPaste(t->t_nameedit);
        name_redraw(t);
        timeline_setdirty(t->t_tl);
      }
      break;
    case TRACK_EVENTS:
      if (t_binbuf *b = track_clipboard()) {
        // Events land 10 pixels in from the left edge of the displayed part: if those pixels span
        // 50 ms and the display starts at 2000, the time is 2050.
        const int32_t time = t->t_tl->tl_displaystart + track_pixToMS(t, 10);
        track_pasteevents(b, t, time, 10);
      } else {
        // With no events on the track clipboard, the paste goes to the timeline as whole tracks.
        timeline_pastetracks(t->t_tl);
      }
      break;
    case TRACK_EDITEVENT: forward(t, "paste"); break;
    default: break;
  }
  return nullptr;
}

void *t_clear(t_track *t) {
  switch (track_state(t)) {
    case TRACK_SELECTED:
      track_selectallevents(t);
      track_deleteselected(t);
      break;
    case TRACK_NAME:
      if (t->t_nameedit) {
        // 32767 is the most text a TextEdit record can hold, so this selects the entire name, and
        // Clear empties it whatever was selected. TEDelete leaves the scrap alone.
        TESetSelect(0, 32767, t->t_nameedit);
        TEDelete(t->t_nameedit);
        name_redraw(t);
        timeline_setdirty(t->t_tl);
      }
      break;
    case TRACK_EVENTS: track_deleteselected(t); break;
    case TRACK_EDITEVENT: forward(t, "clear"); break;
    default: break;
  }
  return nullptr;
}

void *t_dup(t_track *t) {
  switch (track_state(t)) {
    case TRACK_EVENTS: {
      t_tlevent *first = nullptr;
      for (t_tlevent *e = t->t_first; e && !first; e = e->e_next)
        if (e->e_selected) first = e;
      if (!first) break;
      // The events go through a private binbuf, so duplicating leaves the track clipboard as it
      // was. This function owns the buffer and frees it after the paste.
      t_binbuf *b = nullptr;
      track_copyevents(t, &b);
      if (!b) break;
      track_pasteevents(b, t, first->e_start + track_pixToMS(t, 10), 10);
      freeobject(b);
      break;
    }
    case TRACK_EDITEVENT: forward(t, "dup"); break;
    default: break;
  }
  return nullptr;
}

// Tests t_mode rather than track_state, so an event being edited gets "info" even when track_state
// would report TRACK_EVENTS for it.
void *t_dialog(t_track *t) {
  if (t->t_mode == TRACK_EVENTS) {
    for (t_tlevent *e = t->t_first; e; e = e->e_next)
      if (e->e_selected && answers(e, "info")) object_method(e, gensym("info"));
    // A second pass, so every selected event has had its "info" call before any is spooled.
    for (t_tlevent *e = t->t_first; e; e = e->e_next)
      if (e->e_selected && answers(e, "info")) event_spool(e);
  } else if (t->t_mode == TRACK_EDITEVENT) {
    forward(t, "info");
  }
  return nullptr;
}

void *t_selectall(t_track *t) {
  switch (track_state(t)) {
    case TRACK_SELECTED:
    case TRACK_EVENTS:
      track_selectallevents(t);
      // Moves a track that was itself selected into event mode, so the next Cut or Copy acts on
      // the events.
      track_setmode(t, TRACK_EVENTS);
      break;
    case TRACK_EDITEVENT: forward(t, "selectall"); break;
    default: break;
  }
  return nullptr;
}

void *t_fixwidth(t_track *t) {
  if (t->t_mode != TRACK_EVENTS && t->t_mode != TRACK_EDITEVENT) return nullptr;
  Rect clip;
  void *saved = track_setport(t);
  track_clipBegin(t, &clip);
  for (t_tlevent *e = t->t_first; e; e = e->e_next)
    if (e->e_selected && answers(e, "fixwidth")) object_method(e, gensym("fixwidth"));
  track_clipEnd(t);
  if (saved) MacSetPort((GrafPtr)saved);
  return nullptr;
}

void *t_click(t_track *t, Point p, t_atom_long dbl, t_atom_long mods) {
  track_click(t, p, dbl != 0, mods);
  return nullptr;
}
void *t_key(t_track *t, t_atom_long key, t_atom_long a, t_atom_long b) {
  track_key(t, int16_t(key), a, b);
  return nullptr;
}
void *t_idle(t_track *t) { return track_idle(t), nullptr; }
void *t_cursor(t_track *t, Point p, t_atom_long a, t_atom_long b) { return track_cursor(t, p, a, b), nullptr; }
void *t_activate(t_track *t, t_atom_long on) { return track_activate(t, on != 0), nullptr; }

}  // namespace

// The state commands act on, which can differ from t_mode; t_mode itself is not changed. With
// t_mode at TRACK_EDITEVENT, a current event that takes no input, or whose "selected" method sets
// whole to 1, gives TRACK_EVENTS, so Cut then removes the selected events instead of being
// forwarded.
int16_t track_state(t_track *t) {
  if (t->t_mode != TRACK_EDITEVENT) return t->t_mode;
  t_tlevent *e = t->t_current;
  if (!e || !e->e_takesinput) return TRACK_EVENTS;
  if (answers(e, "selected")) {
    // Starts at 0, so a method that writes nothing counts as not wholly selected.
    t_atom_long whole = 0;
    object_method(e, gensym("selected"), &whole);
    if (whole) return TRACK_EVENTS;
  }
  return TRACK_EDITEVENT;
}

// A_CANT marks methods with untyped C arguments, which can't be reached by a message from a
// patcher. t_clear and t_selectall take no arguments and are registered without it.
void track_editmethods(t_class *c) {
  class_addmethod(c, (method)t_chkmenu, "t_chkmenu", A_CANT, 0);
  class_addmethod(c, (method)t_clear, "t_clear", 0);
  class_addmethod(c, (method)t_copy, "t_copy", A_CANT, 0);
  class_addmethod(c, (method)t_cut, "t_cut", A_CANT, 0);
  class_addmethod(c, (method)t_paste, "t_paste", A_CANT, 0);
  class_addmethod(c, (method)t_dup, "t_dup", A_CANT, 0);
  class_addmethod(c, (method)t_dialog, "t_dialog", A_CANT, 0);
  class_addmethod(c, (method)t_selectall, "t_selectall", 0);
  class_addmethod(c, (method)t_fixwidth, "fixwidth", A_CANT, 0);
  class_addmethod(c, (method)t_click, "t_click", A_CANT, 0);
  class_addmethod(c, (method)t_key, "t_key", A_CANT, 0);
  class_addmethod(c, (method)t_idle, "idle", A_CANT, 0);
  class_addmethod(c, (method)t_cursor, "cursor", A_CANT, 0);
  class_addmethod(c, (method)t_activate, "t_activate", A_CANT, 0);
}

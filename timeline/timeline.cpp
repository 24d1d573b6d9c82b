// The timeline object: its record, creation and freeing, the #TL/#TR/#TA/#TP bindings, the
// outlets and inlets and the message table. The window is made when it is first shown; its
// drawing is in the window, ruler and track drawing files.
#include <cstring>

#include "kel/kel_alert.h"
#include "objects/objects_internal.h"
#include "shell/windows/wind_internal.h"
#include "timeline/timeline_internal.h"
#include "toolbox/quickdraw.h"

namespace {

// Answers the timeline's messages and manages its life. Most handlers are thin: they check or
// clamp their arguments and pass the work to the play, drawing and document code, and several go
// through defer first. timeline_new sets the class up on its first call, then builds the record,
// binds #TL and may read a document into it; timeline_free takes the same parts down, playback
// first. Tracks hang in a linked list from tl_first. Handlers that change what is shown set redraw
// flags on the timeline or its tracks, and timeline_setredraw queues the pass that paints them.
t_messlist *timeline_class = nullptr;
t_class *timebomb_class = nullptr;
bool started = false;

void *timebomb_free(t_box *b) {
  box_free(b);
  return nullptr;
}

// The class is made on first use and shared by all timelines. The box sits in the timeline's own
// patcher part, so it must not outlive the timeline. The result is null when allocation fails,
// which timeline_free allows for.
t_box *timebomb_new(t_timeline *tl) {
  if (!timebomb_class) timebomb_class = class_new("timebomb", nullptr, (method)timebomb_free, sizeof(t_box), nullptr, 0);
  auto *b = (t_box *)object_alloc(timebomb_class);
  if (b) box_new(b, &tl->tl_patcher, 2052, 0, 0, 0, 0);
  return b;
}

void *tl_int(t_timeline *, t_atom_long n) {
  post("just think of the things I'll be able to do with %ld", (long)(int32_t)n);
  return nullptr;
}

// The index counts from 0, unlike the outlet number in tl_markers. An index out of range falls
// back to the first outlet: with three outlets, 2 gives the last, while 3 and -1 both give the
// first. Without outlets the result is null.
void *tl_getoutlet(t_timeline *tl, t_atom_long index, t_outlet **result) {
  if (!result) return nullptr;
  if (tl->tl_outletcount <= 0) *result = nullptr;
  else if (index < 0 || index >= tl->tl_outletcount) *result = tl->tl_outlets[0];
  else *result = tl->tl_outlets[index];
  return nullptr;
}

// Private: the current time into a cell the caller owns. Patch messages cannot reach it.
void *tl_time(t_timeline *tl, int32_t *cell) {
  if (cell) *cell = tl->tl_time;
  return nullptr;
}

// The index counts only tracks that hold a live action patcher. If the first and third of three
// tracks have one, index 1 gives the third track's patcher. A negative or too large index gives
// null.
void *tl_subpatcher(t_timeline *tl, t_atom_long index) {
  t_atom_long n = 0;
  for (t_track *t = tl->tl_first; t; t = t->t_next) {
    if (t->t_actionkind != TLACTION_PATCHER || !t->t_actionobj) continue;
    if (n++ == index) return t->t_actionobj;
  }
  return nullptr;
}

void *tl_docreateevent(t_timeline *, t_symbol *, short argc, t_atom *argv) {
  if (argc < 6 || argv[0].a_type != A_LONG || argv[1].a_type != A_SYM || argv[2].a_type != A_SYM ||
      argv[3].a_type != A_LONG || argv[4].a_type != A_LONG)
    error("timeline: createEvent: bad arguments");
  return nullptr;
}
void *tl_createevent(t_timeline *tl, t_symbol *s, long argc, t_atom *argv) {
  return defer(tl, (method)tl_docreateevent, s, (short)argc, argv);
}

void *tl_dofront(t_timeline *tl) {
  timeline_front(tl);
  return nullptr;
}
void *tl_open(t_timeline *tl) { return defer(tl, (method)tl_dofront, nullptr, 0, nullptr); }

void *tl_doclose(t_timeline *tl) {
  timeline_setmode(tl, TL_MODE_NONE);
  // A timeline held by a box outlives its window, and tl_box tells the two cases apart. Without a
  // box, closing frees the object, so nothing may touch tl after this line.
  if (!tl->tl_box) freeobject(tl);
  return nullptr;
}
void *tl_wclose(t_timeline *tl) { return defer(tl, (method)tl_doclose, nullptr, 0, nullptr); }

// A track's action patcher changed in its own window: asks whether to save it to the action's
// file. -1 when the user cancels, else 0.
int action_saveprompt(t_timeline *tl, t_track *t) {
  t_object *x = t->t_actionobj;
  if (t->t_actionkind != TLACTION_PATCHER || !x || !object_isvalid(x) || object_classname(x) != gensym("patcher"))
    return 0;
  t_wind *w = ((t_patcher *)x)->p_wind;
  if (!w || !w->w_dirty) return 0;
  wind_vis(w);
  const std::string question = wind_closequestion("action patcher", w->w_title);
  // Answer 1 saves and 3 cancels the whole close; any other answer goes on and leaves the changes
  // unsaved.
  switch (wind_advise(tl->tl_wind, "%s", question.c_str())) {
    case 1:
      object_method(x, gensym("saveto"), t->t_actionname ? t->t_actionname->s_name : "", (void *)(intptr_t)t->t_actionpath);
      return 0;
    case 3: return -1;
    default: return 0;
  }
}

// Private "okclose": the window's close asks the timeline about its changes. The timeline asks
// itself (saving when told to), then about each changed action patcher; 4 cancels the close,
// 2 closes without asking again.
void *tl_okclose(t_timeline *tl, const char *question, int16_t *answer) {
  if (!answer) return nullptr;
  const short asked = wind_advise(tl->tl_wind, "%s", question ? question : "");
  // Choosing to save still cancels the close when wind_save returns nonzero, so a save that did
  // not go through keeps the window open.
  if (asked == 3 || (asked == 1 && wind_save(tl->tl_wind))) {
    *answer = 4;
    return nullptr;
  }
  // The first cancel ends the round. Patchers saved earlier in the same round stay saved.
  for (t_track *t = tl->tl_first; t; t = t->t_next)
    if (action_saveprompt(tl, t) < 0) {
      *answer = 4;
      return nullptr;
    }
  *answer = 2;
  return nullptr;
}

void *tl_imbed(t_timeline *tl, t_box *b) {
  // Only the first box becomes the holder; later ones just get their inlets laid out. The count
  // raised here on an embedded timeline's window is lowered again in timeline_free.
  if (!tl->tl_box) {
    tl->tl_box = b;
    if (tl->tl_embed && tl->tl_wind) tl->tl_wind->w_hideonclose++;
  }
  if (b) box_layoutinlets(b);
  return nullptr;
}

void *tl_pstate(t_timeline *tl, t_binbuf *b) {
  // The size is held at a thousand times the value the displaysize message carries, so 20000 is
  // written as 20. The division drops any remainder.
  binbuf_vinsert(b, "sl", gensym("timeline"), (t_atom_long)(tl->tl_displaysize / 1000));
  return nullptr;
}

// Gives #TL back to whatever held it before timeline_new or timeline_readbuffer bound this
// timeline. timeline_save writes this message as the last line of an embedded timeline, so that
// the lines after it in the enclosing document no longer reach the timeline.
void *tl_tlend(t_timeline *tl) {
  sym_TL()->s_thing = tl->tl_prevTL;
  tl->tl_prevTL = nullptr;
  return nullptr;
}
void *tl_trend(t_timeline *) {
  sym_TR()->s_thing = nullptr;
  return nullptr;
}

void *tl_newtrackmsg(t_timeline *tl, t_symbol *where, t_symbol *action, t_symbol *name, t_atom_long, t_atom_long) {
  timeline_newtrack(tl, where, action, name);
  return nullptr;
}

void *tl_dowrite(t_timeline *tl, t_symbol *, short argc, t_atom *argv) {
  // Anything but a symbol counts as an empty name, which makes timeline_write ask with a Save As
  // dialog.
  timeline_write(tl, argc > 0 && argv[0].a_type == A_SYM ? argv[0].a_w.w_sym : gensym(""));
  return nullptr;
}
void *tl_write(t_timeline *tl, t_symbol *s) {
  t_atom a;
  atom_setsym(&a, s);
  return defer(tl, (method)tl_dowrite, nullptr, 1, &a);
}
void *tl_doread(t_timeline *tl, t_symbol *, short argc, t_atom *argv) {
  // Passing false allows the open dialog when the name is empty or the file is not found; the read
  // in timeline_new passes true and only posts.
  timeline_read(tl, argc > 0 && argv[0].a_type == A_SYM ? argv[0].a_w.w_sym : gensym(""), false);
  return nullptr;
}
void *tl_read(t_timeline *tl, t_symbol *s) {
  t_atom a;
  atom_setsym(&a, s);
  return defer_low(tl, (method)tl_doread, nullptr, 1, &a);
}
void *tl_saveto(t_timeline *tl, const char *name, t_atom_long path) {
  timeline_saveto(tl, name, (short)path, tl->tl_binformat);
  return nullptr;
}
void *tl_save(t_timeline *tl, t_binbuf *b) {
  timeline_save(tl, b);
  return nullptr;
}

// Wraps a function without a result as a method that returns null; the comma operator runs fn
// first.
void *tl_doc(t_timeline *tl, void (*fn)(t_timeline *)) { return fn(tl), nullptr; }
void *tl_clr(t_timeline *tl) { return tl_doc(tl, timeline_clr); }
void *tl_copy(t_timeline *tl) { return tl_doc(tl, timeline_copy); }
void *tl_cut(t_timeline *tl) { return tl_doc(tl, timeline_cut); }
void *tl_paste(t_timeline *tl) { return tl_doc(tl, timeline_paste); }
void *tl_dup(t_timeline *tl) { return tl_doc(tl, timeline_dup); }
void *tl_selectall(t_timeline *tl) { return tl_doc(tl, timeline_selectall); }

void *tl_update(t_timeline *tl) {
  timeline_update(tl);
  return nullptr;
}

void *timeline_free(t_timeline *tl) {
  // Playback stops before the tracks, clocks and outlets it works with are freed.
  timeline_stop(tl);
  // Undoes the count from tl_imbed, and has to come before timeline_freewindow, while the window
  // still exists.
  if (tl->tl_wind && tl->tl_wind->w_hideonclose) tl->tl_wind->w_hideonclose--;
  timeline_removetracks(tl);
  timeline_freewindow(tl);
  if (tl->tl_trackclip) freeobject(tl->tl_trackclip);
  if (tl->tl_playclock) freeobject(tl->tl_playclock);
  if (tl->tl_locateclock) freeobject(tl->tl_locateclock);
  if (tl->tl_redrawq) qelem_free(tl->tl_redrawq);
  if (tl->tl_timeq) qelem_free(tl->tl_timeq);
  // The placeholder box lives in the patcher part: it goes with the timeline.
  tl->tl_patcher.p_flags |= PATCHER_FREEING;
  if (tl->tl_timebomb) freeobject(tl->tl_timebomb);
  tl->tl_timebomb = nullptr;
  delete[] tl->tl_outlets;
  tl->tl_outlets = nullptr;
  if (tl->tl_proxy) freeobject(tl->tl_proxy);
  // Cleared only when still bound to this timeline, since another object may have taken the symbol
  // since. A binding left behind would send later lines to freed memory.
  if (sym_TL()->s_thing == (t_object *)tl) sym_TL()->s_thing = nullptr;
  if (sym_TP()->s_thing == (t_object *)tl) sym_TP()->s_thing = nullptr;
  return nullptr;
}

void timeline_qelemfn(t_timeline *) {}
void timeline_redrawfn(t_timeline *tl) { timeline_redraw(tl); }

// Messages handled by the transport and settings code.
void *tl_play(t_timeline *tl) { return timeline_play(tl), nullptr; }
void *tl_stop(t_timeline *tl) { return timeline_stop(tl), nullptr; }
void *tl_locate(t_timeline *tl, t_atom_long ms) { return timeline_locaterequest(tl, (int32_t)ms), nullptr; }
void *tl_clock(t_timeline *tl, t_symbol *s) { return timeline_setclock(tl, s), nullptr; }
void *tl_timeformat(t_timeline *tl, t_atom_long mode, t_atom_long rate) { return timeline_timeformat(tl, mode, rate), nullptr; }
void *tl_dozoom(t_timeline *tl, t_symbol *, short, t_atom *argv) {
  // Reads the argument unchecked: tl_zoomto always supplies exactly one integer.
  return timeline_setzoom(tl, (int32_t)argv[0].a_w.w_long), nullptr;
}
void *tl_zoomto(t_timeline *tl, int32_t level) {
  t_atom a;
  atom_setlong(&a, level);
  return defer(tl, (method)tl_dozoom, nullptr, 1, &a);
}
void *tl_zoomlevel(t_timeline *tl, t_atom_long n) {
  // Levels run from 1 to 10, so 0 becomes 1 and 14 becomes 10. tl_zoomin and tl_zoomout stop at
  // the same ends.
  return tl_zoomto(tl, n < 1 ? 1 : n > 10 ? 10 : (int32_t)n);
}
void *tl_zoomin(t_timeline *tl) { return tl_zoomto(tl, tl->tl_zoomlevel < 10 ? tl->tl_zoomlevel + 1 : 10); }
void *tl_zoomout(t_timeline *tl) { return tl_zoomto(tl, tl->tl_zoomlevel > 1 ? tl->tl_zoomlevel - 1 : 1); }
void *tl_timeoffset(t_timeline *tl, t_atom_long ms) {
  tl->tl_offset = (int32_t)ms;
  timeline_setredraw(tl, 0x40A);
  return nullptr;
}
void *tl_display(t_timeline *tl, t_atom_long ms) {
  // Takes the time as shown and removes the offset to get the stored start: with an offset of
  // 1000, 5000 gives 4000, and 500 gives -500, which is raised to 0. The 64-bit subtraction cannot
  // overflow before the result is limited.
  int64_t start = (int64_t)(int32_t)ms - tl->tl_offset;
  if (start < 0) start = 0;
  if (start > INT32_MAX) start = INT32_MAX;
  if ((int32_t)start != tl->tl_displaystart) {
    tl->tl_displaystart = (int32_t)start;
    for (t_track *t = tl->tl_first; t; t = t->t_next) t->t_redraw |= 0x820;
    timeline_setredraw(tl, 0);
  }
  return nullptr;
}
void *tl_displaysize(t_timeline *tl, t_atom_long s) {
  // The product is unsigned because it then wraps, where signed overflow would be undefined.
  tl->tl_displaysize = (int32_t)((uint32_t)(int32_t)s * 1000u);
  return nullptr;
}
void *tl_divider(t_timeline *tl, t_atom_long x) {
  if ((int16_t)x == tl->tl_divider) return nullptr;
  // At least 102, and no more than the 16-bit field can hold.
  tl->tl_divider = (int16_t)(x < 102 ? 102 : x > 32767 ? 32767 : x);
  // The header right of the buttons, the tracks' headers and their events all move.
  if (void *saved = timeline_visible(tl) ? wind_setport(tl->tl_wind) : nullptr) {
    // A Rect lists top, left, bottom, right. The strip starts at 97 and ends 15 short of the
    // window's width: at a width of 500 its right edge is 485.
    Rect header = {23, 97, 51, (int16_t)(timeline_width(tl) - 15)};
    EraseRect(&header);
    // wind_setport changed the current port, so the earlier one is put back for whoever draws
    // next.
    MacSetPort((GrafPtr)saved);
  }
  timeline_invalidate(0xFFFF, tl, 0xFFFF);
  return nullptr;
}
// Tracks count from 1, and 0 stands for all of them. A number beyond the last track matches
// nothing.
void *tl_mutes(t_timeline *tl, t_atom_long n, bool mute) {
  if (n == 0) {
    for (t_track *t = tl->tl_first; t; t = t->t_next) {
      t->t_mute = mute;
      t->t_redraw |= 0x100;
    }
    timeline_setredraw(tl, 0);
    return nullptr;
  }
  t_atom_long i = 1;
  for (t_track *t = tl->tl_first; t; t = t->t_next, i++)
    if (i == n) {
      t->t_mute = mute;
      t->t_redraw |= 0x100;
    }
  return nullptr;
}
void *tl_mute(t_timeline *tl, t_atom_long n) { return tl_mutes(tl, n, true); }
void *tl_unmute(t_timeline *tl, t_atom_long n) { return tl_mutes(tl, n, false); }
void *tl_solo(t_timeline *tl, t_atom_long n) {
  // A count, not a flag: 1, 1, 0 leaves one solo standing. timeline_removetracks sets it back to
  // zero.
  tl->tl_solocount += n ? 1 : -1;
  return nullptr;
}
void *tl_markers(t_timeline *tl, t_atom_long n) {
  if (n < 1 || n > tl->tl_outletcount) {
    error("timeline: markers: no outlet %ld", (long)(int32_t)n);
    return nullptr;
  }
  t_outlet *o = tl->tl_outlets[n - 1];
  // Sent before any marker, so the receiver can drop the old ones and does not add the new set to
  // them.
  outlet_anything(o, gensym("clear"), 0, nullptr);
  for (t_track *t = tl->tl_first; t; t = t->t_next) track_markers(t, o);
  return nullptr;
}
// Looks through the tracks in list order, so the first match need not be the earliest: a label at
// 9000 in the first track wins over the same label at 2000 in the second. Comparing pointers is
// enough because gensym gives one symbol per spelling. Without a match nothing moves.
void *tl_search(t_timeline *tl, t_symbol *s) {
  for (t_track *t = tl->tl_first; t; t = t->t_next)
    for (t_tlevent *e = t->t_first; e; e = e->e_next)
      if (e->e_label == s) {
        timeline_locaterequest(tl, e->e_start);
        return nullptr;
      }
  return nullptr;
}

}  // namespace

void timeline_startup() {
  if (started) return;
  // Set before the work below, so a call arriving during the folder scan returns at once.
  started = true;
  sym_TP();
  action_reset();
  action_scanfolder();
  sym_TA()->s_thing = nullptr;
  timeline_actionupdate_init();
}

// Looked up on the first call and kept, so the symbol table is not needed during static
// initialisation.
t_symbol *sym_TL() {
  static t_symbol *s = gensym("#TL");
  return s;
}
t_symbol *sym_TR() {
  static t_symbol *s = gensym("#TR");
  return s;
}
t_symbol *sym_TA() {
  static t_symbol *s = gensym("#TA");
  return s;
}
t_symbol *sym_TP() {
  static t_symbol *s = gensym("#TP");
  return s;
}

bool timeline_visible(t_timeline *tl) { return tl && tl->tl_wind && tl->tl_wind->w_vis; }

bool timeline_isbound(t_timeline *tl) { return sym_TL()->s_thing == (t_object *)tl; }

// The flags are kept even while the window is hidden; only the queueing needs a visible window.
// Passing 0 asks for a pass without adding flags, as callers do after marking the tracks
// themselves.
void timeline_setredraw(t_timeline *tl, uint16_t flags) {
  tl->tl_redraw |= flags;
  if (timeline_visible(tl) && tl->tl_redrawq) qelem_set(tl->tl_redrawq);
}

void timeline_status(t_timeline *tl, const char *text) {
  std::strncpy(tl->tl_status, text, sizeof tl->tl_status - 1);
  // strncpy writes no terminator when the text fills the space; longer text is cut.
  tl->tl_status[sizeof tl->tl_status - 1] = 0;
  // Drawn by the redraw pass on the main thread: "play" may come from the scheduler's.
  tl->tl_statusdirty = 1;
  timeline_setredraw(tl, 0);
}

// The arguments follow the header line that timeline_writelines produces: name, outlet count, four
// window coordinates, embed flag. Each may be missing and then gets a default.
void *timeline_new(t_symbol *, long argc, t_atom *argv) {
  timeline_startup();
  if (!timeline_class) {
    objclass_begin("timeline");
    setup(&timeline_class, (method)timeline_new, (method)timeline_free, (short)sizeof(t_timeline), nullptr, A_GIMME,
          0);
    addint((method)tl_int);
    addinx((method)tl_int, 1);
    addmess((method)nullfn, "assist", A_CANT, 0);
    addmess((method)nullfn, "help", A_CANT, 0);
    addmess((method)tl_clr, "clr", 0);
    addmess((method)tl_clock, "clock", A_DEFSYM, 0);
    addmess((method)tl_wclose, "close", A_CANT, 0);
    addmess((method)tl_okclose, "okclose", A_CANT, 0);
    addmess((method)tl_copy, "copy", A_CANT, 0);
    addmess((method)tl_cut, "cut", A_CANT, 0);
    addmess((method)tl_paste, "paste", A_CANT, 0);
    addmess((method)tl_dup, "dup", 0);
    addmess((method)tl_selectall, "selectall", 0);
    addmess((method)tl_createevent, "createEvent", A_GIMME, 0);
    addmess((method)tl_open, "dblclick", A_CANT, 0);
    addmess((method)tl_open, "front", A_CANT, 0);
    addmess((method)tl_display, "display", A_LONG, 0);
    addmess((method)tl_displaysize, "displaysize", A_LONG, 0);
    addmess((method)tl_divider, "divider", A_LONG, 0);
    addmess((method)nullfn, "event", A_GIMME, 0);
    addmess((method)nullfn, "height", A_LONG, 0);
    addmess((method)nullfn, "preview", A_LONG, 0);
    addmess((method)tl_getoutlet, "getOutlet", A_CANT, 0);
    addmess((method)tl_imbed, "imbed", A_CANT, 0);
    addmess((method)tl_locate, "locate", A_LONG, 0);
    addmess((method)tl_markers, "markers", A_LONG, 0);
    addmess((method)tl_mute, "mute", A_DEFLONG, 0);
    addmess((method)tl_unmute, "unmute", A_DEFLONG, 0);
    addmess((method)tl_newtrackmsg, "newTrack", A_SYM, A_SYM, A_SYM, A_LONG, A_LONG, 0);
    addmess((method)nullfn, "insert", A_SYM, A_LONG, 0);
    addmess((method)tl_open, "open", 0);
    addmess((method)tl_play, "play", 0);
    addmess((method)tl_pstate, "pstate", A_CANT, 0);
    addmess((method)timeline_pupdate, "pupdate", A_CANT, 0);
    addmess((method)tl_save, "psave", A_CANT, 0);
    addmess((method)tl_save, "save", A_CANT, 0);
    addmess((method)tl_read, "read", A_DEFSYM, 0);
    addmess((method)tl_write, "write", A_DEFSYM, 0);
    addmess((method)tl_saveto, "saveto", A_CANT, 0);
    addmess((method)tl_search, "search", A_SYM, 0);
    addmess((method)tl_solo, "solo", A_LONG, 0);
    addmess((method)tl_stop, "stop", 0);
    addmess((method)tl_subpatcher, "subpatcher", A_CANT, 0);
    addmess((method)tl_time, "time", A_CANT, 0);
    addmess((method)tl_timeoffset, "timeOffset", A_LONG, 0);
    addmess((method)tl_timeformat, "timeFormat", A_LONG, A_DEFLONG, 0);
    addmess((method)tl_tlend, "TLEnd", 0);
    addmess((method)tl_trend, "TREnd", 0);
    addmess((method)tl_update, "update", 0);
    addmess((method)tl_wclose, "wclose", 0);
    addmess((method)tl_zoomin, "zoomIn", 0);
    addmess((method)tl_zoomout, "zoomOut", 0);
    addmess((method)tl_zoomlevel, "zoomLevel", A_LONG, 0);
    timeline_windowmethods();
    class_end(&timeline_class);
    if (!timeline_class) return nullptr;
  }
  auto *tl = (t_timeline *)newobject(timeline_class);
  if (!tl) return nullptr;
  // Clears everything after the object header, which newobject has already filled in. It must run
  // before any field is set.
  std::memset((char *)tl + sizeof(t_object), 0, sizeof(t_timeline) - sizeof(t_object));
  // A bound #P is taken to mean that a patcher is being loaded. This decides below whether an
  // unnamed timeline counts as embedded and whether a named one reads its file.
  const bool loading = _sym_P->s_thing != nullptr;
  tl->tl_name = argc > 0 && argv[0].a_type == A_SYM ? argv[0].a_w.w_sym : gensym("Untitled");
  tl->tl_outletcount = argc > 1 && argv[1].a_type == A_LONG ? (int32_t)argv[1].a_w.w_long : 0;
  if (tl->tl_outletcount < 0) tl->tl_outletcount = 0;
  if (tl->tl_outletcount > 256) tl->tl_outletcount = 256;
  // With six or more arguments the seventh decides, and its absence means not embedded. With
  // fewer, only an untitled timeline made during loading is embedded.
  if (argc >= 6) tl->tl_embed = argc > 6 && atom_getlong(argv + 6) != 0;
  else tl->tl_embed = tl->tl_name == gensym("Untitled") && loading;
  if (tl->tl_outletcount) {
    tl->tl_outlets = new t_outlet *[(size_t)tl->tl_outletcount];
    for (int32_t i = tl->tl_outletcount - 1; i >= 0; i--) tl->tl_outlets[i] = (t_outlet *)outlet_new(tl, nullptr);
  }
  // These values stand in when fewer than six arguments came, or for a single coordinate that is
  // not an integer.
  static const int16_t kRect[4] = {50, 50, 500, 400};
  for (int i = 0; i < 4; i++)
    tl->tl_rect[i] = argc >= 6 && argv[2 + i].a_type == A_LONG ? (int16_t)argv[2 + i].a_w.w_long : kRect[i];
  tl->tl_patcher.p_wfont = 3;
  tl->tl_patcher.p_wfontsize = 9;
  tl->tl_colour = 1;
  tl->tl_updatedisplay = 1;
  tl->tl_loopstart = tl->tl_loopend = 0;
  timeline_layoutdefaults(tl);
  tl->tl_displaysize = 20000;
  tl->tl_scrollunit = 1;
  tl->tl_clockname = gensym("");
  tl->tl_playclock = clock_new(tl, (method)timeline_playstep);
  tl->tl_locateclock = nullptr;
  tl->tl_trackclip = binbuf_new();
  tl->tl_timebomb = timebomb_new(tl);
  tl->tl_redrawq = qelem_new(tl, (method)timeline_redrawfn);
  tl->tl_timeq = qelem_new(tl, (method)timeline_qelemfn);
  action_checkfolder();
  // The earlier holder is remembered before #TL is taken over, for tl_tlend to restore. Binding
  // before the read below also matters: timeline_readbuffer then finds the timeline bound and
  // leaves tl_prevTL alone, where saving again would lose that holder.
  tl->tl_prevTL = sym_TL()->s_thing;
  sym_TL()->s_thing = (t_object *)tl;
  tl->tl_proxy = proxy_new(tl, 1, &tl->tl_inletnum);
  const char *n = tl->tl_name->s_name;
  // A name such as #1 is an argument that was not filled in, not a file to look for.
  const bool placeholder = n[0] == '#' && n[1] >= '0' && n[1] <= '9';
  if (tl->tl_name != gensym("Untitled") && !tl->tl_embed && !placeholder && loading)
    timeline_read(tl, tl->tl_name, true);
  return tl;
}

void timeline_removetracks(t_timeline *tl) {
  OverdriveLock lock;
  t_track *t = tl->tl_first;
  // The list is detached before any track is freed, so code run by the freeing finds no tracks
  // instead of half-freed ones. The lock keeps the play engine out meanwhile.
  tl->tl_first = nullptr;
  tl->tl_redrawlist = nullptr;
  tl->tl_current = nullptr;
  tl->tl_solocount = 0;
  while (t) {
    // Taken first, because t cannot be read once it is freed.
    t_track *next = t->t_next;
    freeobject(t);
    t = next;
  }
}

// Registers only the name; the class and its message table are built when the first timeline is
// made.
void objects_timeline_init(void) { object_maker_addcreator(gensym("timeline"), (method)timeline_new, A_GIMME, 0); }

// The events clipboard: one buffer of saved event lines for the whole process, filled by copy
// and cut with starts relative to the first copied event, and the pasting of such lines into a
// track at a time and a vertical shift.
#include <algorithm>
#include <unordered_set>
#include <vector>

#include "timeline/timeline_internal.h"

namespace {

t_binbuf *clipboard = nullptr;

}  // namespace

t_binbuf *track_clipboard(void) { return clipboard; }
t_binbuf **track_clipboardslot(void) { return &clipboard; }

void track_clipboard_reset(void) {
  if (clipboard) freeobject(clipboard);
  clipboard = nullptr;
}

void track_copyevents(t_track *t, t_binbuf **slot) {
  if (!*slot) *slot = binbuf_new();
  t_binbuf *b = *slot;
  if (!b) return;
  binbuf_set(b, nullptr, 0, nullptr);
  std::vector<t_tlevent *> sel;
  for (t_tlevent *e = t->t_first; e; e = e->e_next)
    if (e->e_selected) sel.push_back(e);
  if (sel.empty()) return;
  const int32_t base = sel.front()->e_start;
  // Events of equal starts go last to first, since reading puts the newest first: the pasted
  // events keep the order they had.
  for (size_t i = 0; i < sel.size();) {
    size_t j = i;
    while (j < sel.size() && sel[j]->e_start == sel[i]->e_start) j++;
    std::reverse(sel.begin() + (long)i, sel.begin() + (long)j);
    i = j;
  }
  t_symbol *psave = gensym("psave");
  for (t_tlevent *e : sel) {
    if (!zgetfn(e, psave)) continue;
    const int32_t start = e->e_start;
    e->e_start = start - base;
    object_method(e, psave, b);
    e->e_start = start;
  }
}

void track_pasteevents(t_binbuf *b, t_track *t, int32_t time, int16_t dv) {
  if (!b) return;
  t_timeline *tl = t->t_tl;
  track_deselectall(t);
  // Only the track's own lines are read: #TL is unbound meanwhile, so a line to it is refused.
  t_object *savedTL = sym_TL()->s_thing;
  t_object *savedTR = t->t_savedTR;
  t->t_savedTR = sym_TR()->s_thing;
  sym_TR()->s_thing = (t_object *)t;
  sym_TL()->s_thing = nullptr;
  track_pastetime = time;
  track_pastevert = dv;
  std::unordered_set<t_tlevent *> before;
  for (t_tlevent *e = t->t_first; e; e = e->e_next) before.insert(e);
  t->t_lastread = nullptr;
  const short lock = lockout_set(1);
  timeline_evallines(b, 0, nullptr);
  lockout_set(lock);
  track_pastetime = track_pastevert = 0;
  sym_TL()->s_thing = savedTL;
  sym_TR()->s_thing = t->t_savedTR;
  t->t_savedTR = savedTR;
  // The pasted events are the ones read: they are selected and shown.
  for (t_tlevent *e = t->t_first; e; e = e->e_next) {
    if (before.count(e)) continue;
    event_spool(e);
    track_selectevent(t, e);
  }
  track_findnext(t);
  timeline_setscroll(tl);
  if (track_selectedcount(t) == 1 && t->t_current && t->t_current->e_takesinput)
    track_hilite(t, t->t_current, true);
  timeline_setdirty(tl);
}

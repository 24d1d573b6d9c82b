// Tracks whose action is a patcher document get a fresh action object when that document is
// saved, so every timeline showing such a track plays what the file now holds.
#include <vector>

#include "timeline/timeline_internal.h"

namespace {

t_atom_long update_actions_of(t_timeline *tl, void *arg) {
  auto *name = (t_symbol *)arg;
  // The patchers first: remaking one track's action changes the list being walked.
  std::vector<t_object *> found;
  for (t_track *t = tl->tl_first; t; t = t->t_next) {
    t_object *x = t->t_actionobj;
    if (t->t_actionkind != TLACTION_PATCHER || !x || !object_isvalid(x) || !ispatcher(x)) continue;
    if ((t_symbol *)object_method(x, gensym("pname")) == name) found.push_back(x);
  }
  for (t_object *x : found)
    if (object_isvalid(x)) object_method(tl, gensym("pupdate"), x);
  return 0;
}

// After a patcher document was saved: its action patchers in every shown timeline are remade.
void file_updated(const char *name, short) {
  t_symbol *s = gensym(name);
  timeline_eachwindow(update_actions_of, s);
}

}  // namespace

t_atom_long timeline_eachwindow(t_atom_long (*fn)(t_timeline *tl, void *arg), void *arg) {
  std::vector<t_timeline *> shown;
  for (t_wind *w = wind_front(); w; w = wind_next(w))
    if (w->w_owner && object_isvalid((t_object *)w->w_owner) && object_classname(w->w_owner) == gensym("timeline"))
      shown.push_back((t_timeline *)w->w_owner);
  // Checked again before each call: a call may free a timeline further down the list.
  for (t_timeline *tl : shown)
    if (object_isvalid((t_object *)tl))
      if (t_atom_long r = fn(tl, arg)) return r;
  return 0;
}

void *timeline_pupdate(t_timeline *tl, t_patcher *p) {
  // The patcher being saved is the one its window edits: it already is what the file holds.
  if (!p || p == patcher_beingsaved()) return nullptr;
  for (t_track *t = tl->tl_first; t; t = t->t_next) {
    if (t->t_actionobj != (t_object *)p) continue;
    // Freeing the patcher tells the track "pclose", which forgets the action's kind.
    const auto kind = t->t_actionkind;
    {
      // The play engine, on the timer thread in overdrive, finds either the old action or the
      // new one, never one half freed.
      OverdriveLock lock;
      t->t_actionobj = nullptr;
      if (object_isvalid((t_object *)p)) freeobject((t_object *)p);
      t_object *newest = newest_object_get();
      t->t_actionobj = action_instantiate(tl, t, t->t_actionname, t->t_actionpath);
      newest_object_set(newest);
      t->t_actionkind = kind;
    }
    if (!t->t_actionobj) error("Cannot instantiate action %s", t->t_actionname ? t->t_actionname->s_name : "");
    t->t_redraw = 0xFFFF;
    timeline_setredraw(tl, 0x40);
    break;
  }
  return nullptr;
}

void timeline_actionupdate_init(void) { patcher_timeline_fileupdated = file_updated; }

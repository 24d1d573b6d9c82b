// The patcher record: its class, creation and freeing, and the calls that find and walk patchers.
#include <algorithm>
#include <cstring>
#include <vector>

#include "kel/kel.h"
#include "kel/kel_undo.h"
#include "kel/kel_xpcoll.h"
#include "patcher/patcher_internal.h"

namespace {

t_messlist *patcher_table = nullptr;
const t_windowservice *windows = nullptr;

// Boxes by position, oldest first, so that a cord line finds its boxes without walking the
// list. Rebuilt from the list when a box leaves it or the order changes.
struct BoxIndex {
  std::vector<t_box *> boxes;
  bool valid = true;
};

BoxIndex *box_index(t_patcher *p) {
  auto *index = (BoxIndex *)p->p_boxindex;
  if (!index) {
    p->p_boxindex = index = new BoxIndex;
    index->valid = false;
  }
  if (!index->valid) {
    index->boxes.clear();
    for (t_box *b = p->p_firstbox; b; b = b->b_next) index->boxes.push_back(b);
    std::reverse(index->boxes.begin(), index->boxes.end());
    index->valid = true;
  }
  return index;
}

// "freebang", once per patcher: the subpatchers of every box object first, then the objects.
void patcher_freebang(t_patcher *p) {
  if (p->p_freebangsent) return;
  p->p_freebangsent = 1;
  std::vector<t_object *> objects;
  for (t_box *b = p->p_firstbox; b; b = b->b_next) objects.push_back(box_object(b));
  for (t_object *x : objects) {
    t_atom_long i = 0;
    while (void *sub = object_subpatcher(x, &i, nullptr))
      if (ispatcher(sub)) patcher_freebang((t_patcher *)sub);
  }
  t_symbol *freebang = gensym("freebang");
  for (t_object *x : objects) {
    // A freebang method may free boxes of this patcher: only live objects are told.
    if (!object_isvalid(x)) continue;
    if (method m = object_livemethod(x, freebang)) m(x);
  }
}

void *patcher_free(t_patcher *p) {
  patcher_freepending(p);
  patcher_unqueue(p);
  patcher_freebang(p);
  p->p_flags |= PATCHER_FREEING;
  patcher_freeredraw(p);
  t_symbol *pclose = gensym("pclose");
  if (p->p_owner2 && object_isvalid(p->p_owner2))
    if (method m = zgetfn(p->p_owner2, pclose)) m(p->p_owner2, p);
  if (p->p_owner && object_isvalid(p->p_owner))
    if (method m = zgetfn(p->p_owner, pclose)) m(p->p_owner, p);
  patcher_invis(p);
  if (p->p_wind && windows) windows->hide(p->p_wind);
  if (p->p_boxfont) freebytes(p->p_boxfont, sizeof(t_boxfont));
  p->p_boxfont = nullptr;
  while (t_patchline *l = p->p_firstline) {
    patchline_free(l);
    if (p->p_firstline == l) p->p_firstline = l->l_next;  // a cord that could not unlink itself
  }
  // Each box unlinks itself; an object's free function may free other boxes of this patcher,
  // so the head is taken anew every time.
  while (t_box *b = p->p_firstbox) {
    freeobject(b);
    if (p->p_firstbox == b) p->p_firstbox = b->b_next;
  }
  patcher_removenames(p);
  pvar_freelist(p);
  if (p->p_wind) freeobject(p->p_wind);
  p->p_wind = nullptr;
  if (_sym_P->s_thing == (t_object *)p) _sym_P->s_thing = nullptr;
  if (p->p_undo) freeobject(p->p_undo);
  // The collective the patcher was opened from may close once no patcher of it is left; one
  // closed at quit before its patchers is not touched again.
  if (p->p_collective && object_isvalid(p->p_collective)) xpcoll_dereference((t_xpcoll *)p->p_collective);
  p->p_collective = nullptr;
  patcher_boxindex_release(p);
  return nullptr;
}

}  // namespace

void patcher_windowservice_install(const t_windowservice *s) { windows = s; }
const t_windowservice *patcher_windows(void) { return windows; }

t_class *patcher_class(void) { return patcher_table ? (t_class *)patcher_table[0].m_sym : nullptr; }

void patcher_classinit(void) {
  if (patcher_table) return;
  t_creatorentry creator{gensym("patcher"), nullptr, {}};
  class_begin(&creator, gensym("patcher"), 0, nullptr);
  setup(&patcher_table, nullptr, (method)patcher_free, (short)sizeof(t_patcher), nullptr, 0);
  addmess((method)patcher_pop, "pop", A_DEFLONG, 0);
  addmess((method)patcher_connect, "connect", A_LONG, A_LONG, A_LONG, A_LONG, 0);
  addmess((method)patcher_fasten, "fasten", A_GIMME, 0);
  addmess((method)patcher_lcolor, "lcolor", A_LONG, 0);
  addmess((method)patcher_hook, "hook", A_OBJ, A_LONG, A_OBJ, A_LONG, 0);
  addmess((method)patcher_newobj, "newobj", A_GIMME, 0);
  addmess((method)patcher_newex, "newex", A_GIMME, 0);
  addmess((method)patcher_hidden, "hidden", A_GIMME, 0);
  addmess((method)patcher_user, "user", A_GIMME, 0);
  // Lines without a method of their own: the box lines of boxes not made yet (a box class that
  // installs its line later is found first).
  addmess((method)patcher_anything, "anything", A_GIMME, 0);
  addmess((method)patcher_loadbang, "loadbang", 0);
  addmess((method)patcher_subpatcher, "subpatcher", A_CANT, 0);
  addmess((method)patcher_wvis, "front", 0);
  addmess((method)patcher_wvis, "wvis", 0);
  addmess((method)patcher_wvis, "dblclick", A_CANT, 0);
  class_end(&patcher_table);
  patcher_messages_add();
}

t_patcher *patcher_new(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t show) {
  if (kel_memislow) return (t_patcher *)loadstack_new();
  auto *p = (t_patcher *)newobject(patcher_table);
  if (!p) return nullptr;
  p->p_wind = windows ? windows->create(p, left, top, right, bottom, WIND_PATCHERFLAGS) : nullptr;
  p->p_boxfont = (t_boxfont *)getbytes(sizeof(t_boxfont));
  if (p->p_boxfont) *p->p_boxfont = t_boxfont{_sym_nothing, -1, 0.0, 0};
  p->p_undo = undo_new(p);
  p->p_path = 0;
  p->p_locked = 1;
  p->p_enabled = 1;
  p->p_cordcolors = 1;
  // No pass serial matches until the first loadbang stores one (serials are 7 bits).
  p->p_loadbangserial = 0xFF;
  p->p_ownfile = patcher_protectedflag ? 1 : 0;
  if (patcher_protectedflag) p->p_flags |= PATCHER_PROTECTED;
  if (p->p_wind) {
    p->p_wfont = p->p_wind->w_font;
    p->p_wfontsize = p->p_wind->w_fontsize;
  }
  p->p_brgb[0] = p->p_brgb[1] = p->p_brgb[2] = 0xFFFF;
  p->p_enclosing = _sym_P->s_thing;
  p->p_enclosingbox = _sym_B->s_thing;
  p->p_loadid = patcher_currentload();
  p->p_depth = ispatcher(p->p_enclosing) ? ((t_patcher *)p->p_enclosing)->p_depth + 1 : 0;
  _sym_P->s_thing = (t_object *)p;
  if (show) patcher_wvis(p);
  return p;
}

int patcher_isshown(t_patcher *p) {
  if (p->p_wind && p->p_wind->w_vis) return 1;
  return p->p_box && (p->p_box->b_flagsb & BOXB_SHOWSPATCHER);
}

void patcher_settitle(t_patcher *p, t_symbol *title) {
  if (p->p_wind && windows && title) windows->settitle(p->p_wind, title->s_name, 0);
}

void patcher_boxindex_push(t_patcher *p, t_box *b) {
  auto *index = (BoxIndex *)p->p_boxindex;
  if (index && index->valid) index->boxes.push_back(b);
}

void patcher_boxindex_invalidate(t_patcher *p) {
  if (auto *index = (BoxIndex *)p->p_boxindex) index->valid = false;
}

void patcher_boxindex_release(t_patcher *p) {
  delete (BoxIndex *)p->p_boxindex;
  p->p_boxindex = nullptr;
}

t_box *patcher_boxat(t_patcher *p, t_atom_long index) {
  if (index < 0) return nullptr;
  BoxIndex *boxes = box_index(p);
  const size_t n = boxes->boxes.size();
  if ((size_t)index >= n) return nullptr;
  return boxes->boxes[n - 1 - (size_t)index];
}

void patcher_unlinkbox(t_patcher *p, t_box *b) {
  for (t_box **link = &p->p_firstbox; *link; link = &(*link)->b_next) {
    if (*link != b) continue;
    *link = b->b_next;
    // The newest box leaves the index without a rebuild.
    auto *index = (BoxIndex *)p->p_boxindex;
    if (index && index->valid && !index->boxes.empty() && index->boxes.back() == b)
      index->boxes.pop_back();
    else
      patcher_boxindex_invalidate(p);
    return;
  }
  post_checkfailed("unlink");
}

void *patcher_subpatcher(t_patcher *p, t_atom_long index, void *) { return index == 0 ? p : nullptr; }

void patcher_markownfile(t_patcher *p) {
  p->p_ownfile = 1;
  if (p->p_wind && windows) windows->settitle(p->p_wind, p->p_wind->w_title, 0);
  for (t_box *b = p->p_firstbox; b; b = b->b_next) {
    t_atom_long i = 0;
    while (void *sub = object_subpatcher(box_object(b), &i, nullptr))
      if (ispatcher(sub) && sub != p) patcher_markownfile((t_patcher *)sub);
  }
}

extern "C" {

int16_t ispatcher(void *x) { return x && object_isvalid(x) && object_class(x) == patcher_class(); }

void *object_subpatcher(void *x, t_atom_long *index, void *arg) {
  if (!x || !index || !object_isvalid(x)) return nullptr;
  method m = zgetfn(x, gensym("subpatcher"));
  if (!m) return nullptr;
  void *r = ((void *(*)(void *, t_atom_long, void *))m)(x, *index, arg);
  ++*index;
  return r;
}

t_patcher *patcher_parentpatcher(t_patcher *p) {
  if (!p) return nullptr;
  if (p->p_box) return p->p_box->b_patcher;
  t_symbol *parent = gensym("parentpatcher");
  for (t_object *owner : {p->p_owner2, p->p_owner}) {
    if (!owner || !object_isvalid(owner)) continue;
    method m = zgetfn(owner, parent);
    if (!m) continue;
    t_patcher *result = nullptr;
    m(owner, &result);
    if (result) return result;
  }
  return nullptr;
}

void *patcher_gethwnd(t_patcher *p) {
  if (!p) return nullptr;
  if (p->p_box && object_isvalid(p->p_box))
    if (method realwind = zgetfn(p->p_box, gensym("realwind"))) {
      auto *w = (t_wind *)realwind(p->p_box);
      return w ? w->w_syswind : nullptr;
    }
  return p->p_wind ? p->p_wind->w_syswind : nullptr;
}

void patcher_okclose(t_patcher *p, void *x) {
  if (p) p->p_okclose = (t_object *)x;
}

}  // extern "C"

namespace {

// Gives the patcher and its subpatchers, depth first, to the function; true when it answered
// non-zero and the walk of this window ends.
bool each_visit(t_patcher *p, patcher_eachfn fn, void *arg) {
  for (t_box *b = p->p_firstbox; b; b = b->b_next) {
    t_atom_long i = 0;
    while (void *sub = object_subpatcher(box_object(b), &i, arg)) {
      if (!ispatcher(sub) || sub == p) continue;
      if (fn((t_patcher *)sub, arg)) return true;
      if (each_visit((t_patcher *)sub, fn, arg)) return true;
    }
  }
  return false;
}

}  // namespace

extern "C" t_atom_long patcher_eachdo(patcher_eachfn fn, void *arg) {
  if (!fn || !windows) return 0;
  for (t_wind *w = windows->front(); w; w = windows->next(w)) {
    auto *owner = (t_object *)w->w_owner;
    if (!owner || !object_isvalid(owner)) continue;
    t_atom_long i = 0;
    bool stop = false;
    while (!stop) {
      void *answer = object_subpatcher(owner, &i, arg);
      if (!answer) break;
      if (!ispatcher(answer)) continue;
      auto *p = (t_patcher *)answer;
      // The owner reached through its container is visited there.
      if (answer == owner && (p->p_box || p->p_owner)) continue;
      if (fn(p, arg) || each_visit(p, fn, arg)) stop = true;
    }
  }
  return 0;
}

// Saving patcher documents: the patcher description with its box and cord entries, the window
// lines, and the save into a file, which replaces the old file only when it is complete.
#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "files/files_internal.h"
#include "kel/kel.h"
#include "kel/kel_alert.h"
#include "kel/kel_notify.h"
#include "kernel/binbuf_internal.h"
#include "patcher/patcher_internal.h"
#include "toolbox/events.h"

char patcher_saveupdates = 1;
void (*patcher_timeline_fileupdated)(const char *name, short path) = nullptr;

namespace {

// The patcher a save began with: it ends with a plain "pop" even when its window is open.
t_patcher *save_top = nullptr;
// The patcher whose document is being saved, until the other instances of it were told.
t_patcher *saving_now = nullptr;

bool out_of_memory() { return binbuf_growfailed(); }

// An instance of a saved file found after the save: the box object that shows the subpatcher.
struct Instance {
  t_object *object;
  t_box *box;
  void *sub;
};

struct UpdateWalk {
  t_symbol *name;
  std::vector<Instance> found;
};

t_atom_long collect_instances(t_patcher *p, void *arg) {
  auto *walk = (UpdateWalk *)arg;
  t_symbol *pname = gensym("pname");
  for (t_box *b = p->p_firstbox; b; b = b->b_next) {
    // A box that shows a file's patcher itself (an embedded-patcher box) answers for it.
    t_object *x = zgetfn(&b->b_ob, gensym("pupdate")) ? &b->b_ob : box_object(b);
    if (!zgetfn(x, gensym("pupdate"))) continue;
    t_atom_long i = 0;
    while (void *sub = object_subpatcher(x, &i, nullptr)) {
      method m = zgetfn((t_object *)sub, pname);
      if (m && (t_symbol *)m(sub) == walk->name) walk->found.push_back({x, b, sub});
    }
  }
  return 0;
}

// Every other instance of the saved file (abstractions, embedded patchers) reads it again.
void update_instances(const char *name, short path) {
  loader_clearguard();
  UpdateWalk walk{gensym(name), {}};
  patcher_eachdo(collect_instances, &walk);
  // An update replaces what a box shows: each one is checked again before it is told.
  for (const Instance &i : walk.found) {
    if (!object_isvalid(i.object) || !object_isvalid(i.box)) continue;
    if (method m = zgetfn(i.object, gensym("pupdate"))) m(i.object, i.box, i.sub);
  }
  if (patcher_timeline_fileupdated) patcher_timeline_fileupdated(name, path);
}

// The patcher's messages: "save" (private: a buffer) and "saveto" (private: name, path id).
void *patcher_savemess(t_patcher *p, t_binbuf *b) {
  patcher_save(p, b);
  return nullptr;
}

void *patcher_savetomess(t_patcher *p, const char *name, short path) {
  return (void *)(intptr_t)patcher_saveto(p, name, path);
}

}  // namespace

void patcher_saveinit(void) {
  t_class *c = patcher_class();
  if (!c || class_mess(c, gensym("saveto"))) return;
  class_addmethod(c, (method)patcher_savemess, "save", A_CANT, 0);
  class_addmethod(c, (method)patcher_savetomess, "saveto", A_CANT, 0);
  class_addmethod(c, (method)patcher_window, "window", A_GIMME, 0);
}

t_atom_long box_outletnumber(t_box *b, t_outlet *o) {
  t_atom_long n = 0;
  for (t_outlet *k = b->b_ob.o_outlet; k && k != o; k = k->o_next) n++;
  return n;
}

t_atom_long box_inletnumber(t_box *b, void *receiver) {
  if (!object_isinlet(receiver)) return 0;
  t_atom_long n = (b->b_flagsa & BOXA_OBJINLET) ? 1 : 0;
  for (t_inlet *k = b->b_ob.o_inlet; k && (void *)k != receiver; k = k->i_next) n++;
  return n;
}

void patchline_save(t_atom_long src, t_atom_long outlet, t_atom_long dst, t_atom_long inlet, t_patchline *l,
                    t_binbuf *b) {
  std::vector<t_atom> line;
  t_atom a;
  auto sym = [&](t_symbol *s) { atom_setsym(&a, s), line.push_back(a); };
  auto num = [&](t_atom_long v) { atom_setlong(&a, v), line.push_back(a); };
  sym(_sym_P);
  if (l->l_hidden) sym(gensym("hidden"));
  sym(l->l_last > 1 ? gensym("fasten") : gensym("connect"));
  num(src), num(outlet), num(dst), num(inlet);
  for (int i = 1; i < l->l_last; i++) num(l->l_x[i]), num(l->l_y[i]);
  binbuf_insert(b, nullptr, (short)line.size(), line.data());
  if (l->l_color) binbuf_vinsert(b, "ssl", _sym_P, gensym("lcolor"), (t_atom_long)l->l_color);
}

void box_save(t_box *b, t_binbuf *buf) {
  const t_atom_long types = buf->b_count, values = buf->b_end - buf->b_valoffset;
  if (method psave = zgetfn(&b->b_ob, gensym("psave"))) psave(b, buf);
  box_restorewritten(b, buf, types, values);
  if (b->b_flagsc & BOXC_NOCLICK) binbuf_vinsert(buf, "ss", _sym_P, gensym("noclick"));
  if (b->b_flagsc & BOXC_BACKGROUND) binbuf_vinsert(buf, "ss", _sym_P, gensym("background"));
  t_symbol *name = nullptr;
  if (b->b_patcher && patcher_boxname(b->b_patcher, b, &name) && name && name != _sym_nothing)
    binbuf_vinsert(buf, "sss", _sym_P, gensym("objectname"), name);
  boximage_save(b, buf);
}

void patcher_save(t_patcher *p, t_binbuf *b) {
  long count = 0;
  for (t_patchline *l = p->p_firstline; l; l = l->l_next) count++;
  p->p_firstline = patchline_sort(p->p_firstline, count);
  const t_wind *w = p->p_wind;
  binbuf_vinsert(b, "ssllll", _sym_N, gensym("vpatcher"), (t_atom_long)(w ? w->w_left : 0),
                 (t_atom_long)(w ? w->w_top : 0), (t_atom_long)(w ? w->w_right : 0),
                 (t_atom_long)(w ? w->w_bottom : 0));
  if (p->p_origin[0] || p->p_origin[1])
    binbuf_vinsert(b, "ssll", _sym_P, gensym("origin"), (t_atom_long)p->p_origin[1], (t_atom_long)p->p_origin[0]);
  if (p->p_bglock & 1) binbuf_vinsert(b, "ssl", _sym_P, gensym("setbglock"), (t_atom_long)1);

  // Box numbers count from the head of the list; the boxes are written from the oldest, so
  // that reading pushes each at the head and the list comes back in the same order.
  std::vector<t_box *> boxes;
  std::unordered_map<t_box *, t_atom_long> numbers;
  for (t_box *x = p->p_firstbox; x; x = x->b_next) {
    numbers[x] = (t_atom_long)boxes.size();
    boxes.push_back(x);
  }
  patcher_clearsetfont(p);
  for (auto it = boxes.rbegin(); it != boxes.rend() && !out_of_memory(); ++it) box_save(*it, b);
  patcher_clearsetfont(p);

  // Cords are written by their end points. Cords of one outlet that end at one point feed in
  // the order they were read (every tie is sorted so), so they are written in the order they
  // feed now; other ties go by their box and outlet numbers, so that saving a document read
  // back gives the same text.
  struct Feed {
    const t_outlet *outlet;
    const void *receiver;
    bool operator==(const Feed &f) const { return outlet == f.outlet && receiver == f.receiver; }
  };
  struct FeedHash {
    size_t operator()(const Feed &f) const {
      return std::hash<const void *>()(f.outlet) * 31 + std::hash<const void *>()(f.receiver);
    }
  };
  std::unordered_map<Feed, t_atom_long, FeedHash> feeds;  // a connection's place in its outlet's list
  for (t_patchline *l = p->p_firstline; l; l = l->l_next) {
    if (!l->l_outlet || feeds.count({l->l_outlet, l->l_inlet})) continue;
    t_atom_long position = 0;
    for (const outletconn *c = l->l_outlet->o_connections; c; c = c->next)
      feeds.insert({{l->l_outlet, c->receiver}, position++});
  }
  struct Cord {
    t_patchline *l;
    t_atom_long key[5];
    t_atom_long dst, inlet;
  };
  std::vector<Cord> cords;
  for (t_patchline *l = p->p_firstline; l; l = l->l_next) {
    auto src = numbers.find(l->l_src), dst = numbers.find(l->l_dst);
    if (src == numbers.end() || dst == numbers.end()) continue;
    auto feed = feeds.find({l->l_outlet, l->l_inlet});
    const t_atom_long position = feed == feeds.end() ? 0 : feed->second;
    cords.push_back({l,
                     {l->l_x[l->l_last], l->l_y[l->l_last], src->second, box_outletnumber(l->l_src, l->l_outlet),
                      position},
                     dst->second,
                     box_inletnumber(l->l_dst, l->l_inlet)});
  }
  std::stable_sort(cords.begin(), cords.end(), [](const Cord &a, const Cord &c) {
    return std::lexicographical_compare(a.key, a.key + 5, c.key, c.key + 5);
  });
  for (const Cord &c : cords) {
    if (out_of_memory()) break;
    patchline_save(c.key[2], c.key[3], c.dst, c.inlet, c.l, b);
  }
  if (out_of_memory()) return;
  const bool open = w && w->w_vis && p->p_box && p != save_top;
  if (open)
    binbuf_vinsert(b, "ssl", _sym_P, gensym("pop"), (t_atom_long)1);
  else
    binbuf_vinsert(b, "ss", _sym_P, gensym("pop"));
  // A subpatcher saved with its document has nothing left to save; an embedded patcher box
  // keeps its own file.
  if (p->p_box && p->p_wind && !zgetfn(&p->p_box->b_ob, gensym("setport"))) p->p_wind->w_dirty = 0;
}

short patcher_saveto(t_patcher *p, const char *name, short path) {
  if (!p || !name || !*name) return 1;
  t_binbuf *b = binbuf_new();
  if (!b) {
    ouchstring("Out of memory");
    return 1;
  }
  binbuf_growfailed_clear();
  const char *title = p->p_wind ? p->p_wind->w_title : name;
  if (tb_modifiers() & optionKey) {
    post("%s: saving as protected file", title);
    bf_protectedsave = 1;
  }
  binbuf_vinsert(b, "ss", _sym_kel, gensym("v2"));
  // Each save is an event of its own: a table shared by boxes writes its values once per
  // document, and once into each of two documents saved within one event.
  evnum_incr();
  t_patcher *top = save_top;
  save_top = p;
  patcher_save(p, b);
  save_top = top;
  if (out_of_memory()) {
    freeobject(b);
    binbuf_growfailed_clear();
    ouchstring("Out of memory");
    bf_protectedsave = 0;
    return 1;
  }
  const short binary = p->p_wind && p->p_wind->w_saveformat ? 1 : 0;
  const short failed = binbuf_write(b, name, path, binary) ? 1 : 0;
  freeobject(b);
  bf_protectedsave = 0;
  if (failed) return 1;
  // The document lives in the new folder only once it is there.
  p->p_path = path;
  if (patcher_saveupdates) {
    t_patcher *outer = saving_now;
    saving_now = p;
    update_instances(name, path);
    saving_now = outer;
  }
  return 0;
}

t_patcher *patcher_beingsaved(void) { return saving_now; }

void patcher_savewindow(t_patcher *p, t_symbol *receiver, t_binbuf *b) {
  const t_wind *w = p ? p->p_wind : nullptr;
  if (!w || !receiver || !b) return;
  t_symbol *window = gensym("window");
  const int32_t flags = w->w_flags;
  binbuf_vinsert(b, "sssssss", receiver, window, gensym("flags"), gensym(flags & 0x0002 ? "grow" : "nogrow"),
                 gensym(flags & 0x0010 ? "close" : "noclose"), gensym(flags & 0x0080 ? "zoom" : "nozoom"),
                 gensym(flags & 0x4000 ? "float" : "nofloat"));
  binbuf_vinsert(b, "sssllll", receiver, window, gensym("size"), (t_atom_long)w->w_left, (t_atom_long)w->w_top,
                 (t_atom_long)w->w_right, (t_atom_long)w->w_bottom);
  binbuf_vinsert(b, "sss", receiver, window, gensym("title"));
  binbuf_vinsert(b, "sss", receiver, window, gensym("exec"));
}

extern "C" void box_savecolor(int16_t color, t_binbuf *b) {
  binbuf_vinsert(b, "ssl", _sym_B, gensym("color"), (t_atom_long)color);
}

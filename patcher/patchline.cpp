// Patch cords: making them between numbered outlets and inlets, their end points, and the
// fan-out order that keeps every outlet's connections sorted by where its cords end.
#include <algorithm>
#include <cstring>
#include <vector>

#include "kel/kel.h"
#include "patcher/patcher_internal.h"

namespace {

t_class *patchline_class = nullptr;

t_symbol *box_classname(t_box *b) {
  t_object *x = box_object(b);
  return object_isvalid(x) ? object_classname(x) : gensym("<unknown>");
}

// The receiver of inlet n of a box: with the object-as-inlet flag the object is inlet 0.
void *box_inletat(t_box *b, t_atom_long n) {
  if (n < 0) return nullptr;
  if (b->b_flagsa & BOXA_OBJINLET) {
    if (n == 0) return b->b_obj ? b->b_obj : (t_object *)b;
    n--;
  }
  t_inlet *i = b->b_ob.o_inlet;
  while (i && n--) i = i->i_next;
  return i;
}

t_outlet *box_outletat(t_box *b, t_atom_long n) {
  if (n < 0) return nullptr;
  t_outlet *o = b->b_ob.o_outlet;
  while (o && n--) o = o->o_next;
  return o;
}

// End points from the boxes: the start under the outlet, the end above the inlet.
void endpoints(t_patchline *l, int16_t *sx, int16_t *sy, int16_t *ex, int16_t *ey) {
  *sx = (int16_t)(l->l_src->b_rect.left + l->l_outlet->o_position + 5);
  *sy = l->l_src->b_rect.bottom;
  const int16_t offset = object_isinlet(l->l_inlet) ? ((t_inlet *)l->l_inlet)->i_position : 0;
  *ex = (int16_t)(l->l_dst->b_rect.left + offset + 5);
  *ey = (int16_t)(l->l_dst->b_rect.top - 1);
}

// Whether the end of a is after the end of b in fan-out order (x, then y).
bool end_greater(const t_patchline *a, const t_patchline *b) {
  const int16_t ax = a->l_x[a->l_last], bx = b->l_x[b->l_last];
  if (ax != bx) return ax > bx;
  return a->l_y[a->l_last] > b->l_y[b->l_last];
}

t_patchline *patchline_new(t_patcher *p, t_outlet *o, t_box *src) {
  if (kel_memislow || !patchline_class) return nullptr;
  auto *l = (t_patchline *)object_alloc(patchline_class);
  if (!l) return nullptr;
  l->l_outlet = o;
  l->l_src = src;
  l->l_last = 1;
  l->l_x = l->l_ends;
  l->l_y = l->l_ends + 2;
  const int16_t x = (int16_t)(src->b_rect.left + o->o_position + 5);
  l->l_x[0] = l->l_x[1] = x;
  l->l_y[0] = l->l_y[1] = src->b_rect.bottom;
  l->l_hidden = patcher_hiddenflag || box_hiddenprefix;
  if (t_patchline_drawer draw = patchline_finddrawer(o)) {
    l->l_drawer = (method)draw;
    l->l_state |= PATCHLINE_CUSTOMDRAW;
  }
  l->l_next = p->p_firstline;
  p->p_firstline = l;
  if (patcher_isshown(p)) l->l_needsredraw = 1;
  p->p_lastline = l;
  return l;
}

void *patchline_freefn(t_patchline *l) {
  if (l->l_outlet && l->l_inlet) outlet_rm(l->l_outlet, l->l_inlet);
  if (t_patcher *p = l->l_src ? l->l_src->b_patcher : nullptr) {
    for (t_patchline **link = &p->p_firstline; *link; link = &(*link)->l_next) {
      if (*link == l) {
        *link = l->l_next;
        break;
      }
    }
    if (p->p_lastline == l) p->p_lastline = nullptr;
  }
  l->l_needsredraw = 0;
  if (l->l_x && l->l_x != l->l_ends) kel_freebytes(l->l_x, 2 * PATCHLINE_POINTS * sizeof(int16_t));
  l->l_x = l->l_ends;
  l->l_y = l->l_ends + 2;
  return nullptr;
}

// Connects the outlet to the receiver and makes the cord that shows it, its end points set.
t_patchline *cord_make(t_patcher *p, t_box *src, t_outlet *o, t_box *dst, void *receiver, const char *caller) {
  if (outlet_add(o, receiver)) {
    error("%s: inlet and outlet don't match", caller);
    return nullptr;
  }
  t_patchline *l = patchline_new(p, o, src);
  if (!l) {
    // No connection stays without its cord: the cord is what frees it.
    outlet_rm(o, receiver);
    return nullptr;
  }
  l->l_inlet = receiver;
  l->l_dst = dst;
  patchline_reposition(l, 0);
  return l;
}

// The receiver of inlet n, grown on demand when the box grows and the caller allows it.
void *inlet_for(t_box *b, t_atom_long n, bool grow) {
  if (void *r = box_inletat(b, n)) return r;
  if (grow && (b->b_flagsb & BOXB_GROWS)) return box_growinlet(b, n);
  return nullptr;
}

t_outlet *outlet_for(t_box *b, t_atom_long n, bool grow) {
  if (t_outlet *o = box_outletat(b, n)) return o;
  if (grow && (b->b_flagsb & BOXB_GROWS)) return box_growoutlet(b, n);
  return nullptr;
}

}  // namespace

void patchline_classinit(void) {
  if (patchline_class) return;
  patchline_class = class_new("patchline", nullptr, (method)patchline_freefn, sizeof(t_patchline), nullptr, 0);
  if (patchline_class) patchline_class->c_noheader = 1;
}

void patchline_free(t_patchline *l) { freeobject(l); }

// Most cords are straight: their two points live in the record, and a block for bend points is
// taken only when a cord gets them.
bool patchline_bendroom(t_patchline *l) {
  if (l->l_x != l->l_ends) return true;
  auto *points = (int16_t *)kel_getbytes(2 * PATCHLINE_POINTS * sizeof(int16_t));
  if (!points) return false;
  for (int i = 0; i <= l->l_last; i++) {
    points[i] = l->l_x[i];
    points[PATCHLINE_POINTS + i] = l->l_y[i];
  }
  l->l_x = points;
  l->l_y = points + PATCHLINE_POINTS;
  return true;
}

void patchline_offset(t_patchline *l, int16_t dy, int16_t dx) {
  for (int i = 0; i <= l->l_last; i++) {
    l->l_x[i] = (int16_t)(l->l_x[i] + dx);
    l->l_y[i] = (int16_t)(l->l_y[i] + dy);
  }
}

void patchline_reposition(t_patchline *l, int resort) {
  int16_t sx, sy, ex, ey;
  endpoints(l, &sx, &sy, &ex, &ey);
  const int last = l->l_last;
  if (l->l_x[0] == sx && l->l_y[0] == sy && l->l_x[last] == ex && l->l_y[last] == ey) return;
  l->l_y[0] = sy;
  l->l_y[last] = ey;
  if (last > 2) {
    // Longer cords keep their first and last segments vertical.
    if (sx != l->l_x[0] && l->l_x[0] == l->l_x[1]) l->l_x[1] = sx;
    if (ex != l->l_x[last] && l->l_x[last] == l->l_x[last - 1] && l->l_y[last - 2] == l->l_y[last - 1])
      l->l_x[last - 1] = ex;
  }
  l->l_x[0] = sx;
  l->l_x[last] = ex;
  if (resort) outlet_resort(l->l_src, l->l_outlet);
}

t_patchline *patchline_sort(t_patchline *list, long n) {
  std::vector<t_patchline *> cords;
  cords.reserve(n > 0 ? (size_t)n : 0);
  for (t_patchline *l = list; l; l = l->l_next) cords.push_back(l);
  std::stable_sort(cords.begin(), cords.end(), [](const t_patchline *a, const t_patchline *b) { return end_greater(b, a); });
  for (size_t i = 0; i < cords.size(); i++) cords[i]->l_next = i + 1 < cords.size() ? cords[i + 1] : nullptr;
  return cords.empty() ? nullptr : cords[0];
}

void outlet_resort(t_box *src, t_outlet *o) {
  t_patcher *p = src ? src->b_patcher : nullptr;
  if (!p || !o) return;
  // This outlet's cords, sorted by end point, lead the patcher's list; the others follow.
  t_patchline *mine = nullptr, **mine_tail = &mine, *others = nullptr, **others_tail = &others;
  long count = 0;
  for (t_patchline *l = p->p_firstline; l;) {
    t_patchline *next = l->l_next;
    l->l_next = nullptr;
    if (l->l_outlet == o) {
      *mine_tail = l;
      mine_tail = &l->l_next;
      count++;
    } else {
      *others_tail = l;
      others_tail = &l->l_next;
    }
    l = next;
  }
  mine = patchline_sort(mine, count);
  t_patchline *last = mine;
  while (last && last->l_next) last = last->l_next;
  if (last)
    last->l_next = others;
  else
    mine = others;
  p->p_firstline = mine;

  outletconn *current = o->o_connections;
  if (!current) {
    post_checkfailed("resort 2");
    return;
  }
  while (current->next) current = current->next;
  // From the tail: each cord's connection, in ascending end order, goes right after the
  // current one, so the largest ends come to the head.
  for (t_patchline *l = p->p_firstline; l && l->l_outlet == o; l = l->l_next) {
    if (current && current->receiver == l->l_inlet) {
      current = current->prev;
      continue;
    }
    outletconn *node = current ? current->prev : nullptr;
    while (node && node->receiver != l->l_inlet) node = node->prev;
    if (!node) {
      t_object *owner = object_isinlet(l->l_inlet) ? ((t_inlet *)l->l_inlet)->i_owner : (t_object *)l->l_inlet;
      post_checkfailed("resort 3 (%s %s)", box_classname(src)->s_name, object_classname(owner)->s_name);
      continue;
    }
    outlet_moveafter(o, node, current);
  }
}

void box_resortconnections(t_box *b, t_patcher *p) {
  std::vector<t_outlet *> outlets;
  for (t_patchline *l = p->p_firstline; l; l = l->l_next) {
    if (l->l_src != b && l->l_dst != b) continue;
    patchline_reposition(l, 0);
    if (l->l_dst == b && std::find(outlets.begin(), outlets.end(), l->l_outlet) == outlets.end())
      outlets.push_back(l->l_outlet);
  }
  for (t_outlet *o = b->b_ob.o_outlet; o; o = o->o_next)
    if (std::find(outlets.begin(), outlets.end(), o) == outlets.end()) outlets.push_back(o);
  for (t_outlet *o : outlets) {
    // The source box of an outlet is the box of any of its cords.
    for (t_patchline *l = p->p_firstline; l; l = l->l_next) {
      if (l->l_outlet == o) {
        outlet_resort(l->l_src, o);
        break;
      }
    }
  }
}

t_patcher *patcher_connect(t_patcher *p, t_atom_long src, t_atom_long outlet, t_atom_long dst, t_atom_long inlet) {
  // A cord from a box to itself is read back like any other, so that saving keeps it.
  if (src < 0 || outlet < 0 || dst < 0 || inlet < 0 || kel_memislow) return nullptr;
  t_box *from = patcher_boxat(p, src), *to = patcher_boxat(p, dst);
  if (!from || !to) {
    error("connection out of range");
    return nullptr;
  }
  return patcher_connectobj(p, from, outlet, to, inlet, 0, 0);
}

void *patcher_fasten(t_patcher *p, t_symbol *, long argc, t_atom *argv) {
  if (argc < 4) {
    error("patcher_fasten: not enough arguments");
    return nullptr;
  }
  if (!patcher_connect(p, atom_getlong(argv), atom_getlong(argv + 1), atom_getlong(argv + 2), atom_getlong(argv + 3)))
    return nullptr;
  t_patchline *l = p->p_lastline;
  if (argc == 4 || !l) return p;
  long n = (argc - 4) / 2;
  if (n > PATCHLINE_POINTS - 2) n = PATCHLINE_POINTS - 2;
  if (n > 0 && !patchline_bendroom(l)) return p;
  const int16_t ex = l->l_x[l->l_last], ey = l->l_y[l->l_last];
  for (long i = 0; i < n; i++) {
    l->l_x[i + 1] = (int16_t)atom_getlong(argv + 4 + 2 * i);
    l->l_y[i + 1] = (int16_t)atom_getlong(argv + 5 + 2 * i);
  }
  l->l_last = (int8_t)(n + 1);
  l->l_x[n + 1] = ex;
  l->l_y[n + 1] = ey;
  return p;
}

void *patcher_lcolor(t_patcher *p, t_atom_long color) {
  if (p->p_lastline) p->p_lastline->l_color = (uint8_t)color;
  return nullptr;
}

void *patcher_hook(t_patcher *p, t_box *src, t_atom_long outlet, t_box *dst, t_atom_long inlet) {
  if (!src || !dst || outlet < 0 || inlet < 0) return nullptr;
  t_outlet *o = outlet_for(src, outlet, false);
  if (!o) {
    error("patcher_hook: outlet out of range");
    return nullptr;
  }
  void *receiver = inlet_for(dst, inlet, false);
  if (!receiver) {
    error("patcher_hook: inlet out of range");
    return nullptr;
  }
  return cord_make(p, src, o, dst, receiver, "patcher_hook") ? p : nullptr;
}

void patcher_savecords(t_cordsnapshot *snapshot, t_patcher *p, t_box *b, int free_them) {
  snapshot->clear();
  std::vector<t_box *> boxes;
  for (t_box *x = p->p_firstbox; x; x = x->b_next) boxes.push_back(x);
  auto index_of = [&](t_box *x) { return (t_atom_long)(std::find(boxes.begin(), boxes.end(), x) - boxes.begin()); };
  t_patchline *l = p->p_firstline;
  while (l) {
    t_patchline *next = l->l_next;
    if (l->l_src == b || l->l_dst == b) {
      t_cordentry e{};
      e.src = index_of(l->l_src);
      e.dst = index_of(l->l_dst);
      e.outlet = box_outletnumber(l->l_src, l->l_outlet);
      e.inlet = box_inletnumber(l->l_dst, l->l_inlet);
      e.hidden = l->l_hidden;
      e.last = l->l_last;
      std::memcpy(e.x, l->l_x, (size_t)(l->l_last + 1) * sizeof(int16_t));
      std::memcpy(e.y, l->l_y, (size_t)(l->l_last + 1) * sizeof(int16_t));
      e.color = l->l_color;
      snapshot->push_back(e);
      if (free_them) patchline_free(l);
    }
    l = next;
  }
}

void patcher_restorecords(t_patcher *p, const t_cordsnapshot &snapshot) {
  for (const t_cordentry &e : snapshot) {
    patcher_hiddenflag = e.hidden;
    if (patcher_connect(p, e.src, e.outlet, e.dst, e.inlet)) {
      t_patchline *l = p->p_lastline;
      if (!l) continue;
      outlet_userconnect(l->l_outlet);
      l->l_color = e.color;
      if (e.last > 1 && patchline_bendroom(l)) {
        const int16_t ex = l->l_x[l->l_last], ey = l->l_y[l->l_last];
        for (int i = 1; i < e.last; i++) {
          l->l_x[i] = e.x[i];
          l->l_y[i] = e.y[i];
        }
        l->l_last = e.last;
        l->l_x[e.last] = ex;
        l->l_y[e.last] = ey;
      }
    }
  }
  patcher_hiddenflag = 0;
}

extern "C" t_patcher *patcher_connectobj(t_patcher *p, t_box *src, t_atom_long outlet, t_box *dst, t_atom_long inlet,
                                         int16_t check, int16_t color) {
  if (!p || !src || !dst || outlet < 0 || inlet < 0) return nullptr;
  t_outlet *o = outlet_for(src, outlet, true);
  if (!o) {
    error("connect: outlet %ld of %s out of range", (long)outlet, box_classname(src)->s_name);
    return nullptr;
  }
  void *receiver = inlet_for(dst, inlet, true);
  if (!receiver) {
    error("connect: inlet %ld of %s out of range", (long)inlet, box_classname(dst)->s_name);
    return nullptr;
  }
  void *first = o->o_connections ? o->o_connections->receiver : nullptr;
  const bool had_connection = first != nullptr;
  t_patchline *previous = p->p_firstline;
  if (check && !outlet_canconnect(receiver, o)) return nullptr;
  t_patchline *l = cord_make(p, src, o, dst, receiver, "patcher_connect");
  if (!l) return nullptr;
  l->l_color = (uint8_t)color;
  if (dst->b_flagsb & BOXB_GROWS)
    for (t_patchline *k = p->p_firstline; k; k = k->l_next)
      if (k->l_dst == dst) patchline_reposition(k, 0);
  if (!had_connection) return p;
  // A cord ending past the newest one of this outlet is already in its place at the head. One
  // ending where another ends is sorted like every tie, so cords with one end point feed in the
  // order they were made (read) however they came to be made.
  if (previous && previous->l_inlet == first && end_greater(l, previous)) return p;
  outlet_resort(src, o);
  return p;
}

namespace {

// The cord from outlet n of src to inlet m of dst; null after the console line that the
// caller's word begins.
t_patchline *cord_find(t_patcher *p, t_box *src, t_atom_long outlet, t_box *dst, t_atom_long inlet, const char *word) {
  t_outlet *o = box_outletat(src, outlet);
  if (!o) {
    error("%s: no outlet %ld", word, (long)outlet);
    return nullptr;
  }
  void *receiver = box_inletat(dst, inlet);
  if (!receiver) {
    error("%s: no inlet %ld", word, (long)inlet);
    return nullptr;
  }
  for (t_patchline *l = p->p_firstline; l; l = l->l_next)
    if (l->l_outlet == o && l->l_src == src && l->l_inlet == receiver && l->l_dst == dst) return l;
  error("%s: unable to find connection", word);
  return nullptr;
}

}  // namespace

extern "C" t_patcher *patcher_disconnectobj(t_patcher *p, t_box *src, t_atom_long outlet, t_box *dst,
                                            t_atom_long inlet) {
  if (!p || !src || !dst) return nullptr;
  t_patchline *l = cord_find(p, src, outlet, dst, inlet, "disconnect");
  if (!l) return nullptr;
  patchline_free(l);
  return p;
}

extern "C" t_patcher *patcher_colorconnectobj(t_patcher *p, t_box *src, t_atom_long outlet, t_box *dst,
                                              t_atom_long inlet, int16_t color) {
  if (!p || !src || !dst) return nullptr;
  t_patchline *l = cord_find(p, src, outlet, dst, inlet, "connectcolor");
  if (!l) return nullptr;
  l->l_color = (uint8_t)color;
  l->l_needsredraw = 1;
  return p;
}

void outlet_moveafter(t_outlet *o, outletconn *node, outletconn *after) {
  if (node == after) return;
  if (node->prev)
    node->prev->next = node->next;
  else
    o->o_connections = node->next;
  if (node->next) node->next->prev = node->prev;
  if (!after) {
    node->prev = nullptr;
    node->next = o->o_connections;
    if (node->next) node->next->prev = node;
    o->o_connections = node;
  } else {
    node->prev = after;
    node->next = after->next;
    if (after->next) after->next->prev = node;
    after->next = node;
  }
  // The outlet's cache describes its connection list.
  outlet_recache(o);
}

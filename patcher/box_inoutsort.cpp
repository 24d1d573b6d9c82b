// The inlets and outlets of a box that holds a patcher: they are the patcher's own, made by its
// inlet and outlet boxes, and run left to right in the order of those boxes' positions. They are
// sorted again when the patcher is put into a box, when one of its inlet or outlet boxes is made
// or moved, and when one is freed, which takes its inlet or outlet and the cords at it along.
#include <algorithm>
#include <vector>

#include "kel/kel.h"
#include "patcher/patcher_internal.h"

namespace {

// The left edge of the box in p whose class word is the proxy, or none for a proxy that no
// inlet or outlet box made (it keeps its place after the sorted ones).
constexpr int kNoBox = 0x10000;
int proxy_left(t_patcher *p, uint16_t flag, const void *proxy) {
  for (t_box *b = p->p_firstbox; b; b = b->b_next)
    if ((b->b_flagsa & flag) && b->b_classword == proxy) return b->b_rect.left;
  return kNoBox;
}

// Relinks the list by the left edges of the boxes, keeping the order of equal ones.
template <typename T>
void sort_list(t_patcher *p, uint16_t flag, T **head, T *T::*next) {
  std::vector<std::pair<int, T *>> list;
  for (T *x = *head; x; x = x->*next) list.push_back({proxy_left(p, flag, x), x});
  std::stable_sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  T **link = head;
  for (auto &entry : list) {
    *link = entry.second;
    link = &(entry.second->*next);
  }
  *link = nullptr;
}

// The box shows the patcher's lists again: marks laid out, drawn anew, cords moved to the
// marks and the fan-out of the outlets at the box ordered by the cords' new ends.
void container_changed(t_box *container, t_patcher *p) {
  container->b_ob.o_inlet = p->p_ob.o_inlet;
  container->b_ob.o_outlet = p->p_ob.o_outlet;
  box_layoutinlets(container);
  box_erase(container);
  if (container->b_patcher) box_resortconnections(container, container->b_patcher);
}

}  // namespace

void box_resortinlet(t_box *container, t_inlet *inlet) {
  auto *p = inlet ? (t_patcher *)inlet->i_owner : nullptr;
  if (!container || !ispatcher(p)) return;
  sort_list(p, BOXA_INLETBOX, &p->p_ob.o_inlet, &inlet::i_next);
  container_changed(container, p);
}

void box_resortoutlet(t_box *container, t_outlet *outlet) {
  auto *p = outlet ? (t_patcher *)outlet->o_owner : nullptr;
  if (!container || !ispatcher(p)) return;
  sort_list(p, BOXA_OUTLETBOX, &p->p_ob.o_outlet, &outlet::o_next);
  container_changed(container, p);
}

void box_inoutmoved(t_box *b) {
  t_patcher *p = b->b_patcher;
  if (!p || !p->p_box || !b->b_classword) return;
  if (b->b_flagsa & BOXA_INLETBOX) box_resortinlet(p->p_box, (t_inlet *)b->b_classword);
  if (b->b_flagsa & BOXA_OUTLETBOX) box_resortoutlet(p->p_box, (t_outlet *)b->b_classword);
}

void box_freeproxy(t_box *b) {
  void *proxy = b->b_classword;
  if (!proxy || !(b->b_flagsa & (BOXA_INLETBOX | BOXA_OUTLETBOX))) return;
  b->b_classword = nullptr;
  t_patcher *p = b->b_patcher;
  // A patcher being freed goes with its box, which has let go of its cords already.
  t_box *container = p && !(p->p_flags & PATCHER_FREEING) ? p->p_box : nullptr;
  t_patcher *parent = container ? container->b_patcher : nullptr;
  if (parent) {
    const bool in = b->b_flagsa & BOXA_INLETBOX;
    t_patchline *l = parent->p_firstline;
    while (l) {
      t_patchline *next = l->l_next;
      if (in ? (l->l_dst == container && l->l_inlet == proxy) : (l->l_src == container && l->l_outlet == proxy))
        patchline_free(l);
      l = next;
    }
  }
  freeobject(proxy);
  if (container) container_changed(container, p);
}

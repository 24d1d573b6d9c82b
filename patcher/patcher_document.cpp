// Building patchers from documents: "#N vpatcher" and "#P pop", the load-stack placeholder made
// while memory is short, "hidden" and "user" lines, and the loadbang queue of a load.
#include <cstring>
#include <string>
#include <vector>

#include "kel/kel.h"
#include "patcher/patcher_internal.h"

char patcher_hiddenflag = 0;
char patcher_protectedflag = 0;
int16_t patcher_defaultwidth = 600, patcher_defaultheight = 400;

namespace {

// The load-stack placeholder: stands for a patcher that memory did not allow, so that the
// nesting of the document stays balanced.
struct t_loadstack {
  t_object ob;
  t_object *previous;  // #P when it was made
};

t_messlist *loadstack_table = nullptr;
std::vector<t_loadstack *> loadstacks;  // freed when the outermost load ends

// The loadbang queue: patchers newest first through their next-queued field.
t_patcher *queue_head = nullptr;
bool queue_running = false;
int suspended = 0;
int loads_running = 0;
t_object *binding_at_start = nullptr;  // #P when the outermost load began

void *loadstack_pop(t_loadstack *x, t_symbol *, long, t_atom *) {
  _sym_P->s_thing = x->previous;
  newest_object_set(&x->ob);
  return x;
}

void *loadstack_anything(t_loadstack *, t_symbol *, long, t_atom *) { return nullptr; }

void free_loadstacks() {
  for (t_loadstack *x : loadstacks) {
    if (newest_object_get() == &x->ob) newest_object_set(nullptr);
    object_live_remove(x);
    x->ob.o_magic = 0;
    freebytes(x, sizeof(t_loadstack));
  }
  loadstacks.clear();
}

}  // namespace

void loadstack_classinit(void) {
  if (loadstack_table) return;
  t_creatorentry creator{gensym("patcher"), nullptr, {}};
  class_begin(&creator, gensym("patcher"), 0, nullptr);
  setup(&loadstack_table, nullptr, nullptr, (short)sizeof(t_loadstack), nullptr, 0);
  addmess((method)loadstack_pop, "pop", A_GIMME, 0);
  addmess((method)loadstack_anything, "anything", A_GIMME, 0);
  class_end(&loadstack_table);
}

void *loadstack_new(void) {
  // Memory is short: the placeholder is the one small block this load still asks for.
  auto *x = (t_loadstack *)getbytes(sizeof(t_loadstack));
  if (!x) return nullptr;
  std::memset(x, 0, sizeof *x);
  x->ob.o_messlist = loadstack_table + 1;
  x->ob.o_magic = KEL_MAGIC;
  object_live_add(x);
  x->previous = _sym_P->s_thing;
  _sym_P->s_thing = &x->ob;
  loadstacks.push_back(x);
  return x;
}

void *patcher_vpatcher(t_atom_long left, t_atom_long top, t_atom_long right, t_atom_long bottom, t_atom_long) {
  if (kel_memislow) return loadstack_new();
  return patcher_new((int16_t)left, (int16_t)top, (int16_t)right, (int16_t)bottom, 0);
}

void *patcher_typednew(t_symbol *name) {
  t_object *bound = _sym_P->s_thing;
  t_patcher *p = patcher_new(0, 0, patcher_defaultwidth, patcher_defaultheight, 1);
  _sym_P->s_thing = bound;
  if (p && ispatcher(p) && name && name != _sym_nothing) patcher_settitle(p, name);
  return p;
}

void *patcher_pop(t_patcher *p, t_atom_long show) {
  _sym_P->s_thing = p->p_enclosing;
  _sym_B->s_thing = p->p_enclosingbox;
  if (show && !kel_memislow) typedmess(p, gensym("front"), 0, nullptr);
  if (p->p_boxfont) p->p_boxfont->f_num = -1;
  patcher_boxindex_release(p);
  p->p_nextqueued = queue_head;
  queue_head = p;
  p->p_flags |= PATCHER_QUEUED;
  newest_object_set((t_object *)p);
  return p;
}

void patcher_unqueue(t_patcher *p) {
  if (!(p->p_flags & PATCHER_QUEUED)) return;
  for (t_patcher **link = &queue_head; *link; link = &(*link)->p_nextqueued) {
    if (*link == p) {
      *link = p->p_nextqueued;
      break;
    }
  }
  p->p_nextqueued = nullptr;
  p->p_flags &= ~PATCHER_QUEUED;
}

void *patcher_hidden(t_patcher *p, t_symbol *, long argc, t_atom *argv) {
  if (argc < 1 || argv[0].a_type != A_SYM) return nullptr;
  patcher_hiddenflag = 1;
  void *result = nullptr;
  if (zgetfn(p, argv[0].a_w.w_sym)) result = typedmess(p, argv[0].a_w.w_sym, (short)(argc - 1), argv + 1);
  patcher_hiddenflag = 0;
  return result;
}

void *patcher_user(t_patcher *p, t_symbol *, long argc, t_atom *argv) {
  if (argc < 1 || argv[0].a_type != A_SYM || !object_maker) return nullptr;
  t_symbol *classname = argv[0].a_w.w_sym;
  const t_atom saved = argv[0];
  argv[0].a_type = A_OBJ;
  argv[0].a_w.w_obj = (t_object *)p;
  newest_object_set(nullptr);
  typedmess(object_maker, classname, (short)argc, argv);
  argv[0] = saved;
  return newest_object_get();
}

void *patcher_loadbang(t_patcher *p) {
  const uint8_t serial = (uint8_t)(kel_passserial() & 0x7F);
  if (p->p_loadbangserial == serial) return nullptr;
  p->p_loadbangserial = serial;
  if (kel_verbose) post("loadbanging %s", p->p_wind ? p->p_wind->w_title : "");
  // Clocks that the loadbangs set count from now.
  evnum_incr();
  if (!sched_overdrive()) sched_setlogicaltime(systimer_timertime());
  t_symbol *loadbang = gensym("loadbang");
  t_class *preset = class_findbyname(_sym_box, gensym("preset"));
  struct Entry {
    t_box *box;
    bool is_preset;
  };
  std::vector<Entry> boxes;
  for (t_box *b = p->p_firstbox; b; b = b->b_next) {
    // Every box of the list is alive here, and so is the object it holds.
    t_object *x = box_object(b);
    boxes.push_back({b, preset && messlist_class(x->o_messlist) == preset});
  }
  // A loadbang may free boxes of this patcher: only boxes still in it are told.
  auto alive = [p](t_box *b) { return object_isvalid(b) && b->b_patcher == p; };
  for (const Entry &e : boxes) {
    if (!e.is_preset || !alive(e.box)) continue;
    t_object *x = box_object(e.box);
    if (method m = object_livemethod(x, loadbang)) m(x);
  }
  for (const Entry &e : boxes) {
    if (e.is_preset || !alive(e.box)) continue;
    t_box *b = e.box;
    if (method m = object_livemethod(&b->b_ob, loadbang))
      m(b);
    else if (b->b_obj)
      if (method m2 = object_livemethod(b->b_obj, loadbang)) m2(b->b_obj);
  }
  return nullptr;
}

void patcher_loadbegin(void) {
  if (loads_running++ == 0) {
    binding_at_start = _sym_P->s_thing;
    loadbang_clearqueue();
    patcher_hiddenflag = 0;
    box_hiddenprefix = 0;
  }
}

void patcher_loadend(void) {
  if (loads_running > 0 && --loads_running == 0) {
    // A document that ends inside a patcher description leaves it unfinished: it is reported
    // and freed, innermost first, and #P comes back as it was.
    bool truncated = false;
    while (_sym_P->s_thing && _sym_P->s_thing != binding_at_start) {
      t_object *x = _sym_P->s_thing;
      truncated = true;
      if (ispatcher(x)) {
        _sym_P->s_thing = ((t_patcher *)x)->p_enclosing;
        _sym_B->s_thing = ((t_patcher *)x)->p_enclosingbox;
        if (newest_object_get() == x) newest_object_set(nullptr);
        freeobject(x);
      } else if (object_classname(x) == gensym("patcher")) {
        _sym_P->s_thing = ((t_loadstack *)x)->previous;
      } else {
        break;
      }
    }
    if (truncated) error("patcher: document ends before \"pop\"");
    // A subpatcher that no box line took belongs to nobody: it is reported and freed.
    std::vector<t_patcher *> orphans;
    for (t_patcher *q = queue_head; q; q = q->p_nextqueued)
      if (!q->p_box && !q->p_owner && !q->p_owner2 && q->p_enclosing != binding_at_start && ispatcher(q->p_enclosing))
        orphans.push_back(q);
    for (t_patcher *q : orphans) {
      if (!object_isvalid(q)) continue;
      error("patcher: %s: subpatcher without a box", q->p_wind ? q->p_wind->w_title : "");
      if (newest_object_get() == (t_object *)q) newest_object_set(nullptr);
      freeobject(q);
    }
    free_loadstacks();
    if (!suspended) loadbang_dequeue();
  }
}

t_patcher *patcher_loadtext(const char *text, t_atom_long size) {
  if (!text || size < 0) return nullptr;
  std::string copy(text, (size_t)size);
  char *cursor = copy.data();
  t_binbuf *b = binbuf_new();
  if (!b) return nullptr;
  binbuf_text(b, &cursor, size);
  patcher_loadbegin();
  void *result = binbuf_eval(b, 0, nullptr, nullptr);
  patcher_loadend();
  freeobject(b);
  return ispatcher(result) ? (t_patcher *)result : nullptr;
}

extern "C" {

void loadbang_clearqueue(void) {
  if (queue_running || suspended) return;
  while (t_patcher *p = queue_head) patcher_unqueue(p);
}

void loadbang_dequeue(void) {
  if (queue_running) return;
  // The queue runs newest first: reversed, patchers come in the order of their "pop".
  std::vector<t_patcher *> order;
  for (t_patcher *p = queue_head; p; p = p->p_nextqueued) order.push_back(p);
  queue_running = true;
  if (kel_verbose) post("loadbang_dequeue...");
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    t_patcher *p = *it;
    // A loadbang may free a queued patcher: freeing takes it out of the queue.
    if (!(object_isvalid(p) && ispatcher(p) && (p->p_flags & PATCHER_QUEUED))) continue;
    typedmess(p, gensym("loadbang"), 0, nullptr);
  }
  queue_running = false;
  while (t_patcher *p = queue_head) patcher_unqueue(p);
}

void loadbang_suspend(void) { suspended++; }

void loadbang_resume(void) {
  if (suspended > 0) suspended--;
  if (!suspended && !loads_running) loadbang_dequeue();
}

}  // extern "C"

// Building patchers from documents: "#N vpatcher" and "#P pop", the load-stack placeholder made
// while memory is short, "hidden" and "user" lines, and the loadbang queue of a load.
#include <cstring>
#include <string>
#include <vector>

#include "kel/kel.h"
#include "patcher/patcher_internal.h"

char patcher_hiddenflag = 0;
char patcher_protectedflag = 0;
char textbox_usercomment = 0;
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

// The document loads running, innermost last: #P and #B when each began, the number its
// patchers carry, and whether it nested subpatchers too deep.
struct LoadFrame {
  t_object *start_p;
  t_object *start_b;
  uint32_t id;
  uint64_t queued_before;  // the queue serial when it began: patchers queued later lead the queue
  bool too_deep;
  bool checked;  // what it made was checked (patcher_loadcheck)
};
std::vector<LoadFrame> loads;
uint32_t load_serial = 0;
uint64_t queue_serial = 0;

bool is_loadstack(t_object *x) {
  return x && loadstack_table && object_isvalid(x) && x->o_messlist == loadstack_table + 1;
}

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

namespace {

// Whether a patcher made now inside the one bound to #P would nest deeper than a document may;
// the first time in a load it says so.
bool nests_too_deep() {
  t_object *enclosing = _sym_P->s_thing;
  if (!ispatcher(enclosing) || ((t_patcher *)enclosing)->p_depth < PATCHER_MOSTNESTED) return false;
  if (loads.empty() || !loads.back().too_deep)
    error("patcher: subpatchers nested deeper than %d levels", (int)PATCHER_MOSTNESTED);
  if (!loads.empty()) loads.back().too_deep = true;
  return true;
}

}  // namespace

void *patcher_vpatcher(t_atom_long left, t_atom_long top, t_atom_long right, t_atom_long bottom, t_atom_long) {
  if (kel_memislow) return loadstack_new();
  // Inside a placeholder every patcher begun is a placeholder too, so the nesting stays balanced.
  if (is_loadstack(_sym_P->s_thing) || nests_too_deep()) return loadstack_new();
  return patcher_new((int16_t)left, (int16_t)top, (int16_t)right, (int16_t)bottom, 0);
}

void *patcher_typednew(t_symbol *name) {
  if (nests_too_deep()) return nullptr;
  t_object *bound = _sym_P->s_thing;
  t_patcher *p = patcher_new(0, 0, patcher_defaultwidth, patcher_defaultheight, 1);
  _sym_P->s_thing = bound;
  if (p && ispatcher(p) && name && name != _sym_nothing) patcher_settitle(p, name);
  return p;
}

uint32_t patcher_currentload(void) { return loads.empty() ? 0 : loads.back().id; }

void *patcher_pop(t_patcher *p, t_atom_long show) {
  // A document ends only the patchers it began: an abstraction whose file pops the patcher that
  // loads it would hand that patcher back to be put into a box of its own.
  if (!loads.empty() && p->p_loadid != loads.back().id) {
    error("patcher: \"pop\" of a patcher the document did not begin");
    return nullptr;
  }
  _sym_P->s_thing = p->p_enclosing;
  _sym_B->s_thing = p->p_enclosingbox;
  if (show && !kel_memislow) typedmess(p, gensym("front"), 0, nullptr);
  if (p->p_boxfont) p->p_boxfont->f_num = -1;
  patcher_boxindex_release(p);
  // A patcher told "pop" again (by its box text) moves to the head: the queue stays a list.
  patcher_unqueue(p);
  p->p_nextqueued = queue_head;
  p->p_prevqueued = nullptr;
  p->p_queuedserial = ++queue_serial;
  if (queue_head) queue_head->p_prevqueued = p;
  queue_head = p;
  p->p_flags |= PATCHER_QUEUED;
  newest_object_set((t_object *)p);
  return p;
}

void patcher_unqueue(t_patcher *p) {
  // A patcher of the batch that the running loadbang pass took is in no list: it is only
  // marked, and the pass passes it by.
  p->p_flags &= ~PATCHER_INBATCH;
  if (!(p->p_flags & PATCHER_QUEUED)) return;
  if (p->p_prevqueued)
    p->p_prevqueued->p_nextqueued = p->p_nextqueued;
  else if (queue_head == p)
    queue_head = p->p_nextqueued;
  if (p->p_nextqueued) p->p_nextqueued->p_prevqueued = p->p_prevqueued;
  p->p_nextqueued = p->p_prevqueued = nullptr;
  p->p_flags &= ~PATCHER_QUEUED;
}

namespace {

// The box lines of interface boxes ("#P toggle ..."): until a box class installs its line,
// such a line makes a placeholder box.
bool is_boxline(t_symbol *s) {
  static const char *const kWords[] = {"message", "comment", "button", "toggle", "slider", "number",
                                       "flonum",  "inlet",   "outlet", "preset", "vpicture"};
  for (const char *word : kWords)
    if (s == gensym(word)) return true;
  return false;
}

}  // namespace

void *patcher_hidden(t_patcher *p, t_symbol *, long argc, t_atom *argv) {
  if (argc < 1 || argv[0].a_type != A_SYM) return nullptr;
  t_symbol *s = argv[0].a_w.w_sym;
  patcher_hiddenflag = 1;
  void *result = nullptr;
  if (zgetfn(p, s))
    result = typedmess(p, s, (short)(argc - 1), argv + 1);
  else if (is_boxline(s))
    result = patcher_anything(p, s, argc - 1, argv + 1);
  patcher_hiddenflag = 0;
  return result;
}

void *patcher_anything(t_patcher *p, t_symbol *s, long argc, t_atom *argv) {
  if (!s || !is_boxline(s)) {
    error("%s: doesn't understand \"%s\"", object_classname(p)->s_name, s ? s->s_name : "");
    return nullptr;
  }
  return uibogus_newline(p, s, argc, argv);
}

void *patcher_user(t_patcher *p, t_symbol *, long argc, t_atom *argv) {
  if (argc < 1 || argv[0].a_type != A_SYM) return nullptr;
  t_symbol *classname = argv[0].a_w.w_sym;
  newest_object_set(nullptr);
  if (classname == gensym("com")) {
    // A comment in its wide form: its text follows in "#K" lines.
    if (method comment = zgetfn(p, gensym("comment"))) {
      textbox_usercomment = 1;
      void *made = comment(p, gensym("comment"), argc - 1, argv + 1);
      textbox_usercomment = 0;
      newest_object_set((t_object *)made);
    }
  } else if (object_maker) {
    // The creator receives the patcher, then x, y and the rest; the caller's atom comes back.
    const t_atom saved = argv[0];
    argv[0].a_type = A_OBJ;
    argv[0].a_w.w_obj = (t_object *)p;
    typedmess(object_maker, classname, (short)argc, argv);
    argv[0] = saved;
  }
  if (!newest_object_get()) newest_object_set((t_object *)uibogus_new(argc - 1, argv + 1, p, classname));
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
  if (loads.empty()) {
    loadbang_clearqueue();
    patcher_hiddenflag = 0;
    box_hiddenprefix = 0;
  }
  if (++load_serial == 0) ++load_serial;  // 0 marks patchers made outside loads
  loads.push_back({_sym_P->s_thing, _sym_B->s_thing, load_serial, queue_serial, false, false});
}

namespace {

// Checks what the innermost load made. A document that ends inside a patcher description leaves it
// unfinished: it is reported and freed, innermost first, and #P comes back as it was. Popped
// subpatchers of the load that no box took are freed too; when the document failed (cut short
// or nested too deep) and whole is set, so are the patchers it finished at its top. Answers the
// result when it is a patcher the document began and finished at its top, else null; a result
// that is no patcher stays unless the document failed.
void *load_check(void *result, bool whole) {
  if (loads.empty() || loads.back().checked) return result;
  loads.back().checked = true;
  const LoadFrame f = loads.back();
  bool truncated = false;
  while (_sym_P->s_thing != f.start_p) {
    t_object *x = _sym_P->s_thing;
    truncated = true;
    if (ispatcher(x) && ((t_patcher *)x)->p_loadid == f.id) {
      _sym_P->s_thing = ((t_patcher *)x)->p_enclosing;
      _sym_B->s_thing = ((t_patcher *)x)->p_enclosingbox;
      if (newest_object_get() == x) newest_object_set(nullptr);
      if (result == x) result = nullptr;
      freeobject(x);
    } else if (is_loadstack(x)) {
      _sym_P->s_thing = ((t_loadstack *)x)->previous;
    } else {
      // Not this document's: #P was unbound under it (its patcher freed while it was built).
      _sym_P->s_thing = f.start_p;
      _sym_B->s_thing = f.start_b;
    }
  }
  if (truncated) error("patcher: document ends before \"pop\"");
  const bool failed = truncated || f.too_deep;
  if (failed) {
    result = nullptr;
  } else if (ispatcher(result)) {
    auto *r = (t_patcher *)result;
    if (r->p_loadid != f.id || r->p_enclosing != f.start_p || r->p_box) result = nullptr;
  }
  // Only the head of the queue, queued while this load ran, is looked at: a document with many
  // abstractions is checked in time that grows with its size only.
  std::vector<t_patcher *> orphans;
  for (t_patcher *q = queue_head; q && q->p_queuedserial > f.queued_before; q = q->p_nextqueued) {
    if (q->p_loadid != f.id || q->p_box || q->p_owner || q->p_owner2 || q == result) continue;
    if (q->p_enclosing != f.start_p || (failed && whole)) orphans.push_back(q);
  }
  for (t_patcher *q : orphans) {
    if (!object_isvalid(q) || !ispatcher(q)) continue;
    // A subpatcher of a document cut short is no fault of its own.
    if (!failed) error("patcher: %s: subpatcher without a box", q->p_wind ? q->p_wind->w_title : "");
    if (newest_object_get() == (t_object *)q) newest_object_set(nullptr);
    freeobject(q);
  }
  return result;
}

}  // namespace

void *patcher_loadcheck(void *result) { return load_check(result, true); }

void patcher_loadend(void) {
  if (loads.empty()) return;
  load_check(nullptr, false);
  loads.pop_back();
  if (loads.empty()) {
    loader_forgetmissing();
    free_loadstacks();
    // "#K" lines reach the wide comment made last in this load only: one whose lines never
    // ended is no target of another document's.
    gensym("#K")->s_thing = nullptr;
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
  void *result = patcher_loadcheck(binbuf_eval(b, 0, nullptr, nullptr));
  patcher_loadend();
  freeobject(b);
  // A patcher freed by its own loadbang is no longer the load's result.
  return ispatcher(result) ? (t_patcher *)result : nullptr;
}

extern "C" {

void loadbang_clearqueue(void) {
  if (queue_running || suspended) return;
  while (t_patcher *p = queue_head) patcher_unqueue(p);
}

void loadbang_dequeue(void) {
  if (queue_running) return;
  queue_running = true;
  if (kel_verbose) post("loadbang_dequeue...");
  // A loadbang may load more (a document opened, an abstraction made by script): its patchers
  // join the queue meanwhile and are sent theirs once the batch taken before them is done.
  while (queue_head && !suspended) {
    // The queue runs newest first: reversed, patchers come in the order of their "pop".
    std::vector<t_patcher *> batch;
    for (t_patcher *p = queue_head; p; p = p->p_nextqueued) batch.push_back(p);
    for (t_patcher *p : batch) {
      p->p_nextqueued = p->p_prevqueued = nullptr;
      p->p_flags = (uint16_t)((p->p_flags & ~PATCHER_QUEUED) | PATCHER_INBATCH);
    }
    queue_head = nullptr;
    for (auto it = batch.rbegin(); it != batch.rend(); ++it) {
      t_patcher *p = *it;
      // A loadbang may free a patcher of the batch: freeing takes it out.
      if (!(object_isvalid(p) && ispatcher(p) && (p->p_flags & PATCHER_INBATCH))) continue;
      p->p_flags &= ~PATCHER_INBATCH;
      typedmess(p, gensym("loadbang"), 0, nullptr);
    }
  }
  queue_running = false;
}

void loadbang_suspend(void) { suspended++; }

void loadbang_resume(void) {
  if (suspended > 0) suspended--;
  if (!suspended && loads.empty()) loadbang_dequeue();
}

}  // extern "C"

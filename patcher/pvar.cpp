// The pvar object: watches a named box of its patcher, forwards its messages to the box's
// object and passes the output of that object's outlets on through its own.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "kel/kel.h"
#include "patcher/patcher_internal.h"

namespace {

// One watcher. used and own run in parallel, count entries each: used[i] is the watched object's
// outlet that feeds own[i]. The target field only records that a connection was made and is never
// followed; messages look the box up by name again. pending is 1 from a failed lookup at creation
// until a connection succeeds.
struct t_pvar {
  t_object ob;
  t_symbol *name;
  t_outlet **used;  // outlets of the watched object connected to ours; null where none
  t_object *target;
  t_atom_long count;
  t_outlet **own;   // index 0 leftmost
  t_atom_long pending;
  t_patcher *patcher;
};

typedef std::vector<t_pvar *> PvarList;

t_messlist *pvar_table = nullptr;
bool pvar_debug = false;

// The patcher keeps its list behind an untyped pointer. Without make the result can be null, so
// lookups must test it.
PvarList *list_of(t_patcher *p, bool make) {
  if (!p->p_pvars && make) p->p_pvars = new PvarList;
  return (PvarList *)p->p_pvars;
}

// The object of the box the name gives in the pvar's patcher, or null.
t_object *resolve(t_pvar *x) {
  // The pvar may outlive its patcher, so the pointer is checked before the name is looked up.
  if (!x->patcher || !object_isvalid(x->patcher)) return nullptr;
  t_box *b = patcher_getnamedbox(x->patcher, x->name);
  return b ? box_object(b) : nullptr;
}

// Removes the connections this pvar made, where the outlets that hold them still exist.
void pvar_disconnect(t_pvar *x) {
  if (pvar_debug) post("disconnect %s", x->name->s_name);
  x->target = nullptr;
  for (t_atom_long i = 0; i < x->count; i++) {
    t_outlet *o = x->used[i];
    // The slot is emptied before the checks, so that an outlet that has already gone is forgotten
    // too.
    x->used[i] = nullptr;
    if (!o || !object_isvalid(o)) continue;
    for (outletconn *c = o->o_connections; c; c = c->next)
      if (c->receiver == x->own[i]) {
        // outlet_rm changes the list being walked, so the loop stops right after it.
        outlet_rm(o, x->own[i]);
        break;
      }
  }
}

// Pairs outlets in order from the first until either side runs out. With count 3 and a target of
// two outlets, used[2] stays null and the assist text calls that output "Not In Use". An
// outlet_add that returns 0 also leaves its slot null.
void pvar_connect(t_pvar *x, t_object *target) {
  if (pvar_debug) post("pvar_connect %s", x->name->s_name);
  if (x->target) pvar_disconnect(x);
  x->target = target;
  t_outlet *o = target->o_outlet;
  for (t_atom_long i = 0; i < x->count && o; i++, o = o->o_next)
    if (!outlet_add(o, x->own[i])) x->used[i] = o;
  x->pending = 0;
}

// The name is resolved for each message, so it reaches whatever box has the name now; with no such
// box the message is dropped.
void *pvar_forward(t_pvar *x, t_symbol *s, long argc, t_atom *argv) {
  if (t_object *target = resolve(x)) typedmess(target, s, (short)argc, argv);
  return nullptr;
}
void *pvar_int(t_pvar *x, t_atom_long n) {
  t_atom a;
  atom_setlong(&a, n);
  return pvar_forward(x, _sym_int, 1, &a);
}
void *pvar_float(t_pvar *x, double f) {
  t_atom a;
  atom_setfloat(&a, f);
  return pvar_forward(x, _sym_float, 1, &a);
}
void *pvar_bang(t_pvar *x) { return pvar_forward(x, _sym_bang, 0, nullptr); }
void *pvar_list(t_pvar *x, t_symbol *, long argc, t_atom *argv) { return pvar_forward(x, _sym_list, argc, argv); }

// Second try for a box that did not exist yet when the pvar was made. If the name is still
// unknown, pending stays set.
void *pvar_loadbang(t_pvar *x) {
  if (!x->pending) return nullptr;
  if (pvar_debug) post("pvar_loadbang %s", x->name->s_name);
  if (t_object *target = resolve(x)) pvar_connect(x, target);
  return nullptr;
}

void *pvar_setname(t_pvar *x, t_symbol *name) {
  if (name == x->name) return nullptr;
  // The old connections go while the old name is still in place; a new name that finds nothing
  // leaves the pvar disconnected.
  if (resolve(x) || x->target) pvar_disconnect(x);
  x->name = name;
  if (t_object *target = resolve(x)) pvar_connect(x, target);
  return nullptr;
}

void *pvar_assist(t_pvar *x, void *, t_atom_long msg, t_atom_long arg, char *s) {
  if (!s) return nullptr;
  const char *state = x->target ? "Connected" : "Disconnected";
  if (msg == 1)
    std::snprintf(s, 256, "Messages for Object %s (%s)", x->name->s_name, state);
  else if (arg >= 0 && arg < x->count)
    std::snprintf(s, 256, "Object %s (%s) output %ld (%s)", x->name->s_name, state, (long)arg + 1,
                  x->used[arg] ? "In Use" : "Not In Use");
  return nullptr;
}

// Also runs from pvar_new when an array could not be had, hence the null tests. The pvar must
// leave its patcher's list here, or a later name change would reach freed memory.
void *pvar_free(t_pvar *x) {
  if (x->used) pvar_disconnect(x);
  if (x->used) freebytes(x->used, (short)(x->count * (t_atom_long)sizeof(t_outlet *)));
  if (x->own) freebytes(x->own, (short)(x->count * (t_atom_long)sizeof(t_outlet *)));
  x->used = x->own = nullptr;
  if (x->patcher && object_isvalid(x->patcher))
    if (PvarList *list = list_of(x->patcher, false)) list->erase(std::remove(list->begin(), list->end(), x), list->end());
  return nullptr;
}

void class_make() {
  static t_creatorentry creator;
  creator = t_creatorentry{gensym("pvar"), nullptr, {}};
  class_begin(&creator, gensym("pvar"), 0, nullptr);
  setup(&pvar_table, (method)pvar_new, (method)pvar_free, (short)sizeof(t_pvar), nullptr, A_GIMME, 0);
  addint((method)pvar_int);
  addfloat((method)pvar_float);
  addbang((method)pvar_bang);
  addmess((method)pvar_list, "list", A_GIMME, 0);
  addmess((method)pvar_forward, "anything", A_GIMME, 0);
  addmess((method)pvar_loadbang, "loadbang", 0);
  addmess((method)pvar_setname, "setname", A_DEFSYM, 0);
  addmess((method)pvar_assist, "assist", A_CANT, 0);
  class_end(&pvar_table);
}

}  // namespace

void *pvar_new(t_symbol *, long argc, t_atom *argv) {
  t_object *bound = _sym_P->s_thing;
  if (!ispatcher(bound)) return nullptr;
  t_symbol *name = _sym_nothing;
  t_atom_long count = 1;
  if (argc > 0 && argv[0].a_type == A_SYM) {
    name = argv[0].a_w.w_sym;
    if (argc > 1 && argv[1].a_type == A_LONG) count = argv[1].a_w.w_long;
  } else if (argc > 0 && argv[0].a_type == A_LONG) {
    count = argv[0].a_w.w_long;
  }
  if (count < 0) {
    error("pvar: bad outlet count argument");
    count = 0;
  }
  // The arrays are counted in 16-bit sizes: a count past what they hold is cut.
  const t_atom_long most = 32767 / (t_atom_long)sizeof(t_outlet *);
  if (count > most) count = most;
  if (!pvar_table) class_make();
  if (!pvar_table) return nullptr;
  auto *x = (t_pvar *)newobject(pvar_table);
  if (!x) return nullptr;
  x->name = name;
  x->count = count;
  x->patcher = (t_patcher *)bound;
  // With 8-byte pointers the cap is 32767 / 8 = 4095 outlets, and 4095 * 8 = 32760 still fits the
  // short.
  const short bytes = (short)(count * (t_atom_long)sizeof(t_outlet *));
  x->used = (t_outlet **)getbytes(bytes ? bytes : 1);
  x->own = (t_outlet **)getbytes(bytes ? bytes : 1);
  if (!x->used || !x->own) {
    freeobject(x);
    return nullptr;
  }
  for (t_atom_long i = 0; i < count; i++) x->used[i] = nullptr;
  // Outlets are created from right to left, so the last one made is index 0, the leftmost.
  for (t_atom_long i = count - 1; i >= 0; i--) x->own[i] = (t_outlet *)outlet_new(x, nullptr);
  list_of(x->patcher, true)->insert(list_of(x->patcher, true)->begin(), x);
  // Without a name there is nothing to wait for: pending is not set, and only setname can connect
  // it.
  if (name == _sym_nothing) return x;
  if (t_object *target = resolve(x))
    pvar_connect(x, target);
  else
    x->pending = 1;
  return x;
}

namespace {

// The pvars of a patcher that watch the name, copied: connecting may change the list.
PvarList watching(t_patcher *p, t_symbol *name) {
  PvarList out;
  if (PvarList *list = list_of(p, false))
    for (t_pvar *x : *list)
      if (x->name == name && name != _sym_nothing) out.push_back(x);
  return out;
}

}  // namespace

// pvar_connect drops an earlier connection first, so a name that moves to another box needs no
// separate disconnect.
void pvar_connectname(t_patcher *p, t_symbol *name, t_box *b) {
  for (t_pvar *x : watching(p, name)) pvar_connect(x, box_object(b));
}

// The pvars keep the name, so a later pvar_connectname finds them again.
void pvar_disconnectname(t_patcher *p, t_symbol *name) {
  for (t_pvar *x : watching(p, name)) pvar_disconnect(x);
}

// Frees the list, not the pvars in it. The cast back to the real type is needed for its destructor
// to run, and the null lets a pvar freed later see that there is no list to leave.
void pvar_freelist(t_patcher *p) {
  delete (PvarList *)p->p_pvars;
  p->p_pvars = nullptr;
}

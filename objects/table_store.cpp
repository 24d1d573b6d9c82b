// The table store: the values of one table, bound to the table's name and shared by every
// table object and every caller of table_get that names it; its life, its messages and the
// exported table calls.
#include <cstring>

#include "kel/kel_fileformat.h"
#include "kernel/eval_internal.h"
#include "kernel/kernel_internal.h"
#include "objects/expr_internal.h"
#include "objects/objects_internal.h"
#include "objects/table_internal.h"
#include "patcher/patcher_internal.h"
#include "toolbox/memory.h"

namespace {

t_class *store_class = nullptr;

// The window flags of a table window.
constexpr t_atom_long kWindowFlags = 0x083E;

const t_windowservice *windows() { return patcher_windows(); }

void *tabwind_free(t_tablestore *x);
void *store_list(t_tablestore *x, t_symbol *, short argc, t_atom *argv) {
  if (argc < 2) return nullptr;
  tabwind_setvalue(x, atom_tolong(argv), atom_tolong(argv + 1));
  return nullptr;
}
void *store_clear(t_tablestore *x) { return tabwind_fill(x, 0); }
void *store_embedmess(t_tablestore *x, t_binbuf *b) { return tabwind_embed(x, b), nullptr; }

// The redraw clock queues the redraw element; the redraw itself runs on the main thread.
void *tabwind_redrawsoon(t_tablestore *x) {
  qelem_set(x->redrawqelem);
  return nullptr;
}
void *tabwind_redraw(t_tablestore *x) {
  x->redrawpending = 0;
  tabwind_redrawwindow(x);
  return nullptr;
}
// One redraw a second later, unless one is pending: it covers a burst of changes.
void tabwind_redrawlater(t_tablestore *x) {
  if (x->redrawpending) return;
  clock_fdelay(x->redrawclock, 1000);
  x->redrawpending = 1;
}

bool store_classinit() {
  if (store_class) return true;
  t_class *c = class_new("table", nullptr, (method)tabwind_free, sizeof(t_tablestore), nullptr, 0);
  if (!c) return false;
  class_addmethod(c, (method)store_list, "list", A_GIMME, 0);
  class_addmethod(c, (method)tabwind_set, "set", A_GIMME, 0);
  class_addmethod(c, (method)store_clear, "clear", 0);
  class_addmethod(c, (method)tabwind_fill, "const", A_LONG, 0);
  class_addmethod(c, (method)tabwind_resize, "size", A_LONG, 0);
  class_addmethod(c, (method)tabwind_setrange, "tabrange", A_LONG, 0);
  class_addmethod(c, (method)tabwind_flags, "flags", A_GIMME, 0);
  class_addmethod(c, (method)tabwind_filename, "filename", A_GIMME, 0);
  class_addmethod(c, (method)tabwind_saveto, "saveto", A_GIMME, 0);
  class_addmethod(c, (method)store_embedmess, "embed", A_CANT, 0);
  class_addmethod(c, (method)tabwind_pstate, "pstate", A_CANT, 0);
  class_addmethod(c, (method)tabwind_close, "close", A_CANT, 0);
  tabwind_windowclass(c);
  class_register(_sym_nobox, c);
  store_class = c;
  return true;
}

// A handle of n zeroed values; null when n is out of range or memory runs out.
char **zeroed_values(t_atom_long n) {
  if (n < 1 || n > TAB_MAXSIZE) return nullptr;
  Handle h = NewHandleClear((Size)(n * (int64_t)sizeof(int32_t)));
  return h;
}

// Makes the store: the window, the fields and the redraw clock and element.
t_tablestore *tabwind_new(short flags, char **values, t_atom_long size, t_atom_long range, int16_t left,
                          int16_t top, int16_t right, int16_t bottom, int xzoom, int yzoom) {
  if (!store_classinit()) return nullptr;
  auto *x = (t_tablestore *)object_alloc(store_class);
  if (!x) return nullptr;
  x->values = values;
  x->size = (int32_t)size;
  x->range = range < 2 ? 2 : (int32_t)range;
  x->left = left;
  x->top = top;
  x->right = right;
  x->bottom = bottom;
  x->xzoom = (int8_t)xzoom;
  x->yzoom = (int8_t)yzoom;
  x->signeddisplay = (flags & TAB_SIGNED) != 0;
  x->noask = (flags & TAB_NOASK) != 0;
  x->notenames = (flags & TAB_NOTENAMES) != 0;
  x->embed = (flags & TAB_EMBED) != 0;
  x->saveserial = evnum_get();
  x->redrawclock = clock_new(x, (method)tabwind_redrawsoon);
  x->redrawqelem = qelem_new(x, (method)tabwind_redraw);
  if (const t_windowservice *w = windows()) {
    x->window = w->create(x, left, top, right, bottom, kWindowFlags);
    if (x->window) {
      x->window->w_noask = x->noask;
      w->settitle(x->window, "Untitled", 0);
    }
  }
  tabwind_windowinit(x);
  if (x->window && (flags & TAB_SHOWN)) windows()->show(x->window);
  return x;
}

void *tabwind_free(t_tablestore *x) {
  if (tabwind_freed) tabwind_freed(&x->ob);
  if (x->name) {
    if (x->name->s_thing == &x->ob) x->name->s_thing = nullptr;
    connection_delete(x, x->name);
  }
  if (x->window) freeobject(x->window);
  x->window = nullptr;
  if (x->values) DisposeHandle(x->values);
  x->values = nullptr;
  if (t_symbol *t = gensym("#T"); t->s_thing == &x->ob) t->s_thing = nullptr;
  if (x->redrawclock) freeobject(x->redrawclock);
  if (x->redrawqelem) qelem_free(x->redrawqelem);
  return nullptr;
}

// The table store bound to a name, or null.
t_tablestore *store_named(t_symbol *s) {
  t_object *bound = s ? s->s_thing : nullptr;
  return bound && tabwind_isstore(bound) ? (t_tablestore *)bound : nullptr;
}

// The expression language reaches tables through these.
bool ex_get(t_symbol *name, int32_t **vals, int32_t *size) {
  t_tablestore *x = store_named(name);
  if (!x) return false;
  *vals = tabwind_values(x);
  *size = x->size;
  return true;
}
void ex_put(t_symbol *name, int32_t index, int32_t value) {
  if (t_tablestore *x = store_named(name); x && index >= 0 && index < x->size) tabwind_setvalue(x, index, value);
}
const ex_tablestore kExprTables = {ex_get, ex_put};

// A table file loaded as a document becomes an unnamed table that lives only for its window:
// no table uses it, so closing the window frees it.
void *table_fromdocument(char **values, t_atom_long count) {
  auto *x = (t_tablestore *)tabfromhandle((t_atom_long **)values, count);
  if (x) {
    x->refcount = 0;
    tabwind_syncclose(x);
  }
  return x;
}

}  // namespace

bool tabwind_isstore(const void *x) {
  return x && store_class && object_isvalid(x) && object_class(const_cast<void *>(x)) == store_class;
}

t_tablestore *tabwind_get(short flags, t_symbol *name, t_atom_long size, t_atom_long range, int16_t left,
                          int16_t top, int16_t right, int16_t bottom, int xzoom, int yzoom) {
  if (name == _sym_nothing) name = nullptr;
  if (name && name->s_thing) {
    if (t_tablestore *x = store_named(name)) {
      x->refcount++;
      tabwind_syncclose(x);
      return x;
    }
    post("%s: already exists", name->s_name);
    name = nullptr;
  }
  char **values = nullptr;
  t_atom_long count = size;
  short filepath = 0, form = 0;
  if (name && !(flags & TAB_EMBED)) {
    char found[KEL_MAX_FILENAME];
    t_fourcc type = 0;
    if (tabwind_findfile(name, found, &filepath, &type)) {
      form = type == FILETYPE_KELB;
      if (tabwind_readvalues(found, filepath, form, &values, &count)) values = nullptr;
    } else if (!(flags & TAB_NOASK)) {
      post_warning("%s: can't open", name->s_name);
    }
  }
  if (!values) {
    count = size < 1 ? 1 : size;
    values = zeroed_values(count);
    if (!values) {
      error("table: not enough memory");
      return nullptr;
    }
  }
  t_tablestore *x = tabwind_new(flags, values, count, range, left, top, right, bottom, xzoom, yzoom);
  if (!x) {
    DisposeHandle(values);
    return nullptr;
  }
  if (name) tabwind_takename(x, name, filepath, form);
  x->refcount++;
  tabwind_syncclose(x);
  return x;
}

void tabwind_takename(t_tablestore *x, t_symbol *name, short path, short form) {
  x->name = name;
  name->s_thing = &x->ob;
  if (const t_windowservice *w = windows(); w && x->window) w->filename(x->window, name->s_name, path, form);
  connection_server(x, name);
}

void tabwind_join(t_tablestore *x, t_table *user) {
  for (t_table *u = x->users; u; u = u->nextuser)
    if (u == user) return;
  if (user->nextuser) {
    post_checkfailed("table reference nonzero");
    return;
  }
  user->nextuser = x->users;
  x->users = user;
}

void tabwind_leave(t_tablestore *x, t_table *user) {
  for (t_table **link = &x->users; *link; link = &(*link)->nextuser) {
    if (*link == user) {
      *link = user->nextuser;
      break;
    }
  }
  user->nextuser = nullptr;
  tabwind_release(x);
}

void tabwind_release(t_tablestore *x) {
  if (--x->refcount < 0) {
    post_checkfailed("table window refcount");
    return;
  }
  tabwind_syncclose(x);
  if (x->refcount > 0) return;
  // The last user gone: the store goes with it. A changed table whose window asks before it
  // closes asks first, from the queue rather than from inside the free of the last user (its
  // patcher may be going): the window shows and closes with the save question, and "close"
  // frees the store; a cancelled question keeps the store for its window until that closes.
  if (x->window && x->window->w_dirty && !x->noask) {
    defer_low(x, (method)tabwind_asklast, nullptr, 0, nullptr);
    return;
  }
  freeobject(x);
}

void tabwind_asklast(t_tablestore *x, t_symbol *, short, t_atom *) {
  // The store may have gone with its window, or a table may have taken it up again by name.
  if (!tabwind_isstore(x) || x->refcount > 0 || !x->window) return;
  wind_vis(x->window);
  wind_close(x->window);
}

void tabwind_syncclose(t_tablestore *x) {
  if (x->window) x->window->w_hideonclose = x->refcount > 0;
}

void *tabwind_close(t_tablestore *x) {
  if (x->refcount > 0) {
    tabwind_invis(x);
    return nullptr;
  }
  freeobject(&x->ob);
  return nullptr;
}

void tabwind_setdirty(t_tablestore *x, char dirty) {
  x->dirty = dirty;
  if (x->window) x->window->w_dirty = dirty;
}

bool tabwind_shown(const t_tablestore *x) { return x->window && x->window->w_vis; }

void tabwind_redrawshown(t_tablestore *x) {
  if (tabwind_shown(x)) qelem_set(x->redrawqelem);
}

void tabwind_vis(t_tablestore *x) {
  if (const t_windowservice *w = windows(); w && x->window) w->show(x->window);
}
void tabwind_invis(t_tablestore *x) {
  if (const t_windowservice *w = windows(); w && x->window) w->hide(x->window);
}

void tabwind_setvalue(t_tablestore *x, t_atom_long index, t_atom_long value) {
  const int32_t i = tabwind_clip(x, index);
  tabwind_setdirty(x, 1);
  // The timer thread only schedules a redraw; the main thread draws the dot at once.
  if (tabwind_shown(x) && !systimer_ininterrupt()) {
    tabwind_storedrawn(x, i, (int32_t)value);
    return;
  }
  if (tabwind_shown(x)) tabwind_redrawlater(x);
  tabwind_values(x)[i] = (int32_t)value;
}

void *tabwind_set(t_tablestore *x, t_symbol *, short argc, t_atom *argv) {
  if (argc <= 0) return nullptr;
  if (argv[0].a_type != A_LONG) {
    error("tabwind_set: bad onset");
    return nullptr;
  }
  t_atom_long at = argv[0].a_w.w_long < 0 ? 0 : argv[0].a_w.w_long;
  int32_t *v = tabwind_values(x);
  for (short k = 1; k < argc && at < x->size; k++, at++) {
    if (argv[k].a_type != A_LONG) {
      error("tabwind: bad input");
      return nullptr;
    }
    v[at] = (int32_t)argv[k].a_w.w_long;
  }
  qelem_set(x->redrawqelem);
  if (x->saveserial < evnum_get()) tabwind_setdirty(x, 1);
  return nullptr;
}

void *tabwind_fill(t_tablestore *x, t_atom_long value) {
  int32_t *v = tabwind_values(x);
  for (int32_t i = 0; i < x->size; i++) v[i] = (int32_t)value;
  tabwind_redrawshown(x);
  tabwind_setdirty(x, 1);
  return nullptr;
}

void *tabwind_resize(t_tablestore *x, t_atom_long n) {
  if (n <= 0) n = 1;
  if (n == x->size) return nullptr;
  if (n > TAB_MAXSIZE) {
    ouchstring("Out of memory");
    return nullptr;
  }
  SetHandleSize(x->values, (Size)(n * (int64_t)sizeof(int32_t)));
  if (MemError()) {
    ouchstring("Out of memory");
    return nullptr;
  }
  if (n > x->size) std::memset(tabwind_values(x) + x->size, 0, (size_t)(n - x->size) * sizeof(int32_t));
  x->size = (int32_t)n;
  tabwind_setdirty(x, 1);
  tabwind_clearselection(x);
  tabwind_redrawwindow(x);
  return nullptr;
}

bool tabwind_replace(t_tablestore *x, const int32_t *values, t_atom_long count) {
  if (count < 1 || count > TAB_MAXSIZE) return false;
  SetHandleSize(x->values, (Size)(count * (int64_t)sizeof(int32_t)));
  if (MemError()) return false;
  std::memcpy(*x->values, values, (size_t)count * sizeof(int32_t));
  x->size = (int32_t)count;
  tabwind_redrawshown(x);
  return true;
}

void *tabwind_setrange(t_tablestore *x, t_atom_long n) {
  x->range = n < 2 ? 2 : (int32_t)n;
  tabwind_redrawwindow(x);
  return nullptr;
}

void *tabwind_flags(t_tablestore *x, t_symbol *, short argc, t_atom *argv) {
  char *fields[4] = {&x->embed, &x->noask, &x->notenames, &x->signeddisplay};
  for (short k = 0; k < argc && k < 4; k++)
    if (argv[k].a_type == A_LONG) *fields[k] = argv[k].a_w.w_long != 0;
  if (x->window) x->window->w_noask = x->noask;
  tabwind_redrawshown(x);
  tabwind_setdirty(x, 1);
  return nullptr;
}

void table_changed(t_tablestore *x) {
  for (t_table *u = x->users; u; u = u->nextuser) outlet_bang(u->changeout);
  if (x->name) connection_send(x, x->name, gensym("tabchanged"), nullptr);
}

t_atom_long tabwind_packed(const t_tablestore *x) {
  auto code = [](int z) { return z >= 0 ? z : 100 + z; };
  const t_atom_long flags = (tabwind_shown(x) ? TAB_SHOWN : 0) | (x->signeddisplay ? TAB_SIGNED : 0) |
                            (x->noask ? TAB_NOASK : 0) | (x->notenames ? TAB_NOTENAMES : 0) |
                            (x->embed ? TAB_EMBED : 0);
  return code(x->xzoom) * 10000 + code(x->yzoom) * 100 + flags;
}

void tabwind_install(void) {
  binbuf_settablehook(table_fromdocument);
  ex_settablestore(&kExprTables);
}

extern "C" {

short table_get(t_symbol *s, t_atom_long ***hp, t_atom_long *sizep) {
  t_tablestore *x = store_named(s);
  if (!x) return 1;
  if (hp) *hp = (t_atom_long **)x->values;
  if (sizep) *sizep = x->size;
  return 0;
}

short table_dirty(t_symbol *s) {
  t_tablestore *x = store_named(s);
  if (!x) return 1;
  const short saved = lockout_set(1);
  tabwind_redrawlater(x);
  tabwind_setdirty(x, 1);
  lockout_set(saved);
  return 0;
}

void *tabfromhandle(t_atom_long **h, t_atom_long size) {
  if (!h || size > TAB_MAXSIZE) return nullptr;
  // An empty table still holds one value, so that every index clips into the table; a handle
  // shorter than its count is filled up with zeros.
  if (size < 1) size = 1;
  const Size have = GetHandleSize((Handle)h);
  const Size want = (Size)(size * (int64_t)sizeof(int32_t));
  if (have < want) {
    SetHandleSize((Handle)h, want);
    if (MemError()) return nullptr;
    std::memset(*(Handle)h + (have < 0 ? 0 : have), 0, (size_t)(want - (have < 0 ? 0 : have)));
  }
  const int16_t right = (int16_t)((size < 48 ? 48 : size > 30000 ? 30000 : size) + 82);
  t_tablestore *x = tabwind_new(0, (char **)h, size, 128, 0, 0, right, 167, 0, 0);
  if (x) {
    // The caller's reference.
    x->refcount = 1;
    tabwind_syncclose(x);
  }
  return x;
}

}  // extern "C"

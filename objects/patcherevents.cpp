// Objects fired by their patcher's events: loadbang (the document built), closebang (the
// window hidden), freebang (the patcher freed) and active (the window activated or not).
#include "objects/objects_internal.h"

namespace {

// Whether Ctrl and Shift are both held: the window layer installs the keyboard query; with
// none (no keyboard, headless) they are not held.
int (*ctrlshift_held)(void) = nullptr;
bool noloadbangdisable = false;

struct Bangs {
  t_object ob;
  t_outlet *out;
};
t_messlist *loadbang_class = nullptr;
t_messlist *closebang_class = nullptr;
t_messlist *freebang_class = nullptr;
t_messlist *active_class = nullptr;

void *bangs_bang(Bangs *x) { return outlet_bang(x->out); }
void *loadbang_loadbang(Bangs *x) {
  // Holding Ctrl and Shift while a patcher loads keeps its loadbangs quiet.
  if (!noloadbangdisable && ctrlshift_held && ctrlshift_held()) return nullptr;
  return outlet_bang(x->out);
}
void *active_int(Bangs *x, t_atom_long n) { return outlet_int(x->out, n != 0); }

void *loadbang_new(void) {
  if (!loadbang_class) {
    objclass_begin("loadbang");
    setup(&loadbang_class, (method)loadbang_new, nullptr, sizeof(Bangs), nullptr, 0);
    addmess((method)loadbang_loadbang, "loadbang", 0);
    addbang((method)bangs_bang);
    addmess((method)bangs_bang, "dblclick", A_CANT, 0);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_end(&loadbang_class);
    if (!loadbang_class) return nullptr;
  }
  auto *x = (Bangs *)newobject(loadbang_class);
  if (x) x->out = (t_outlet *)outlet_new(x, "bang");
  return x;
}

// The classes without an inlet of their own: their box shows none.
t_messlist *noinlet_class(t_messlist **cell, const char *name, method maker, method fn, const char *sel, short type) {
  if (!*cell) {
    objclass_begin(name);
    setup(cell, maker, nullptr, sizeof(Bangs), nullptr, 0);
    if (type == A_LONG) addint(fn);
    else addmess(fn, sel, 0);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_end(cell);
    if (*cell) class_noinlet(*cell);
  }
  return *cell;
}
void *noinlet_new(t_messlist **cell, const char *name, method maker, method fn, const char *sel, short type,
                  const char *outtype) {
  if (!noinlet_class(cell, name, maker, fn, sel, type)) return nullptr;
  auto *x = (Bangs *)newobject(*cell);
  if (x) x->out = (t_outlet *)outlet_new(x, outtype);
  return x;
}
void *closebang_new(void) {
  return noinlet_new(&closebang_class, "closebang", (method)closebang_new, (method)bangs_bang, "bang", A_SYM, "bang");
}
void *freebang_new(void) {
  return noinlet_new(&freebang_class, "freebang", (method)freebang_new, (method)bangs_bang, "freebang", A_SYM,
                     "bang");
}
void *active_new(void) {
  return noinlet_new(&active_class, "active", (method)active_new, (method)active_int, "int", A_LONG, "int");
}

}  // namespace

void loadbang_setkeystate(int (*held)(void)) { ctrlshift_held = held; }
void loadbang_setnodisable(bool on) { noloadbangdisable = on; }

void objects_patcherevents_init(void) {
  object_maker_addcreator(gensym("loadbang"), (method)loadbang_new, 0);
  object_maker_addcreator(gensym("closebang"), (method)closebang_new, 0);
  object_maker_addcreator(gensym("freebang"), (method)freebang_new, 0);
  object_maker_addcreator(gensym("active"), (method)active_new, 0);
}

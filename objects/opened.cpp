// opened: objects told when the program is handed a document that is neither a patcher, an
// external nor a collective; each sends the file's type, name and full path, and may open a
// patcher document of its own when such a file arrives.
#include <cstdio>
#include <cstring>
#include <vector>

#include "kel/kel.h"
#include "kel/kel_fileformat.h"
#include "objects/objects_internal.h"
#include "patcher/patcher_internal.h"

namespace {

constexpr t_fourcc kAnyType = TB_FOURCC('-', '-', '-', '-');

struct Opened {
  t_object ob;
  t_qelem *qelem;
  t_symbol *name, *path, *type;  // of the last file taken
  t_outlet *right, *middle, *left;
  t_fourcc filter;
  t_symbol *patcher;  // a document to open when a file arrives; empty: none
  Opened *next;
};

t_messlist *opened_class = nullptr;
Opened *opened_list = nullptr;  // newest first

void *opened_send(Opened *x) {
  t_atom a;
  atom_setsym(&a, x->type);
  outlet_anything(x->right, _sym_symbol, 1, &a);
  atom_setsym(&a, x->name);
  outlet_anything(x->middle, _sym_symbol, 1, &a);
  atom_setsym(&a, x->path);
  outlet_anything(x->left, _sym_symbol, 1, &a);
  return nullptr;
}

void opened_run(Opened *x) {
  const short saved = lockout_set(1);
  opened_send(x);
  lockout_set(saved);
}

// Takes the file: its name, full path and type are kept, the object's document is opened, and
// the output waits for the queue.
void opened_take(Opened *x, FSSpec *folder, t_fourcc type) {
  char name[KEL_MAX_FILENAME];
  short path = 0;
  FSSpec spec = *folder;
  if (path_translate(&spec, name, &path, 1)) return;
  char full[KEL_MAX_PATH];
  if (path_topotentialname(path, name, full, 0)) full[0] = 0;
  const char code[5] = {char(type >> 24), char(type >> 16), char(type >> 8), char(type), 0};
  x->name = gensym(name);
  x->path = gensym(full);
  x->type = gensym(code);
  if (x->patcher != _sym_nothing) {
    static const t_fourcc types[] = {FILETYPE_KELB, FILETYPE_TEXT};
    char doc[KEL_MAX_FILENAME];
    std::snprintf(doc, sizeof doc, "%s", x->patcher->s_name);
    short docpath = 0;
    t_fourcc doctype = 0;
    if (locatefile_extended(doc, &docpath, &doctype, types, 2)) {
      error("opened: can't open %s", x->patcher->s_name);
    } else if (t_object *p = fileload(doc, docpath)) {
      typedmess(p, gensym("front"), 0, nullptr);
    }
  }
  // The load may have freed this object.
  if (object_isvalid(x)) qelem_set(x->qelem);
}

void *opened_free(Opened *x) {
  for (Opened **p = &opened_list; *p; p = &(*p)->next)
    if (*p == x) {
      *p = x->next;
      break;
    }
  if (x->qelem) qelem_free(x->qelem);
  return nullptr;
}

void *opened_new(t_symbol *type, t_symbol *patcher) {
  if (!opened_class) {
    objclass_begin("opened");
    setup(&opened_class, (method)opened_new, (method)opened_free, sizeof(Opened), nullptr, A_DEFSYM, A_DEFSYM, 0);
    addbang((method)opened_send);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_end(&opened_class);
    if (!opened_class) return nullptr;
  }
  auto *x = (Opened *)newobject(opened_class);
  if (!x) return nullptr;
  x->name = x->path = x->type = _sym_nothing;
  x->right = (t_outlet *)outlet_new(x, nullptr);
  x->middle = (t_outlet *)outlet_new(x, nullptr);
  x->left = (t_outlet *)outlet_new(x, nullptr);
  // The first four characters, a shorter name padded with zero bytes; none: any type.
  const char *n = type ? type->s_name : "";
  if (!*n) {
    x->filter = kAnyType;
  } else {
    unsigned char c[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && n[i]; i++) c[i] = (unsigned char)n[i];
    x->filter = TB_FOURCC(c[0], c[1], c[2], c[3]);
  }
  x->patcher = patcher ? patcher : _sym_nothing;
  x->qelem = qelem_new(x, (method)opened_run);
  x->next = opened_list;
  opened_list = x;
  return x;
}

}  // namespace

bool opened_dispatch(FSSpec *folder, t_fourcc type) {
  // A document one of them opens may make or free opened objects: the walk goes over a
  // snapshot and skips the ones gone meanwhile.
  std::vector<Opened *> watchers;
  for (Opened *x = opened_list; x; x = x->next)
    if (x->filter == type || x->filter == kAnyType) watchers.push_back(x);
  bool taken = false;
  for (Opened *x : watchers) {
    bool alive = false;
    for (Opened *y = opened_list; y && !alive; y = y->next) alive = y == x;
    if (!alive) continue;
    opened_take(x, folder, type);
    taken = true;
  }
  return taken;
}

void objects_opened_init(void) { object_maker_addcreator(gensym("opened"), (method)opened_new, A_DEFSYM, A_DEFSYM, 0); }

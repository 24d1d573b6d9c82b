// Tables in files and documents: table files ("table" and the values, in the text or the
// binary form) read and written whole, and the "#N vtable" and "#T set" lines of documents.
#include <cstdio>
#include <cstring>
#include <vector>

#include "kel/kel_filedialog.h"
#include "kel/kel_fileformat.h"
#include "kel/kel_path.h"
#include "kernel/binbuf_internal.h"
#include "objects/objects_internal.h"
#include "objects/table_internal.h"
#include "patcher/patcher_internal.h"
#include "toolbox/memory.h"

namespace {

// Values move between a store's handle and a binbuf in both directions. Reading parses a file into
// a temporary binbuf, pulls out a fresh handle and copies that into the store; writing builds the
// whole binbuf first and then hands it over for one file write. Document saving appends to the
// caller's binbuf instead, the creation line before the value lines, and uses the store's save
// serial so that tables sharing a store write its values once per event.
const t_fourcc kTableTypes[2] = {FILETYPE_KELB, FILETYPE_TEXT};
constexpr int kLineValues = 128;

// Appends a message; false when the buffer could not take it.
bool add_message(t_binbuf *b, std::vector<t_atom> &atoms) {
  binbuf_growfailed_clear();
  return binbuf_insert(b, nullptr, (short)atoms.size(), atoms.data()) == 0 && !binbuf_growfailed();
}

}  // namespace

bool tabwind_findfile(t_symbol *name, char *found, short *path, t_fourcc *type) {
  // A null or empty name fails before found is touched, so tabwind_read then opens its dialog with
  // an empty file name.
  if (!name || name == _sym_nothing) return false;
  std::snprintf(found, KEL_MAX_FILENAME, "%s", name->s_name);
  return locatefile_extended(found, path, type, kTableTypes, 2) == 0;
}

// On 0 the caller owns the handle: tabwind_get gives it to the new store, tabwind_read disposes of
// it after copying. h and count are set only on success.
short tabwind_readvalues(const char *name, short path, short binary, char ***h, t_atom_long *count) {
  t_binbuf *b = binbuf_new();
  if (!b || binbuf_read(b, name, path, binary)) {
    if (b) freeobject(b);
    error("%s: read failed", name);
    return 1;
  }
  char **values = nullptr;
  t_atom_long n = 0;
  const short bad = binbuf_gettable(b, &values, &n, gensym("table"));
  freeobject(b);
  if (bad || n > TAB_MAXSIZE) {
    if (values) DisposeHandle(values);
    error("%s: not a function table", name);
    return 1;
  }
  // A file of no values gives a table of one value 0.
  if (n < 1) {
    // Size 0 would make tabwind_clip return index -1, and tabwind_replace refuses a count below 1.
    SetHandleSize(values, (Size)sizeof(int32_t));
    if (MemError()) {
      DisposeHandle(values);
      error("%s: read failed", name);
      return 1;
    }
    *(int32_t *)*values = 0;
    n = 1;
  }
  *h = values;
  *count = n;
  return 0;
}

void tabwind_read(t_tablestore *x, t_symbol *name) {
  char file[KEL_MAX_FILENAME] = "";
  short path = 0;
  t_fourcc type = 0;
  if (!tabwind_findfile(name, file, &path, &type) && open_dialog(file, &path, &type, kTableTypes, 2)) return;
  char **values = nullptr;
  t_atom_long count = 0;
  if (tabwind_readvalues(file, path, type == FILETYPE_KELB, &values, &count)) return;
  tabwind_replace(x, (const int32_t *)*values, count);
  DisposeHandle(values);
}

short tabwind_writefile(t_tablestore *x, const char *name, short path, short binary) {
  t_binbuf *b = binbuf_new();
  if (!b) return 1;
  // Cleared here and tested once after both additions, so a partly built table never reaches the
  // file; r is still 1 in that case.
  binbuf_growfailed_clear();
  t_atom head;
  atom_setsym(&head, gensym("table"));
  binbuf_addatoms(b, 1, &head, 1, 0);
  binbuf_addlongs(x->size, b, tabwind_values(x));
  short r = 1;
  if (binbuf_growfailed()) error("%s: out of memory before writing file", name);
  else r = binbuf_writefile(name, path, b, binary);
  freeobject(b);
  return r;
}

void tabwind_write(t_tablestore *x) {
  char file[KEL_MAX_FILENAME];
  short path = x->window ? x->window->w_path : 0;
  const short form = x->window ? x->window->w_saveformat : 0;
  std::snprintf(file, sizeof file, "%s", x->window ? x->window->w_title : x->name ? x->name->s_name : "Untitled");
  t_fourcc type = form ? FILETYPE_KELB : FILETYPE_TEXT;
  if (saveasdialog_extended(file, &path, &type, kTableTypes, 2)) return;
  // The type chosen in the dialog decides the form; the window's saved format only proposed one.
  tabwind_writefile(x, file, path, type == FILETYPE_KELB);
}

void *tabwind_saveto(t_tablestore *x, t_symbol *, short argc, t_atom *argv) {
  if (argc < 2 || argv[0].a_type != A_SYM || argv[1].a_type != A_LONG) return nullptr;
  const short form = argc > 2 && argv[2].a_type == A_LONG ? (short)argv[2].a_w.w_long : 0;
  tabwind_writefile(x, argv[0].a_w.w_sym->s_name, (short)argv[1].a_w.w_long, form != 0);
  return nullptr;
}

void *tabwind_filename(t_tablestore *x, t_symbol *, short argc, t_atom *argv) {
  if (argc < 1 || argv[0].a_type != A_SYM) return nullptr;
  t_symbol *name = argv[0].a_w.w_sym;
  const short path = argc > 1 && argv[1].a_type == A_LONG ? (short)argv[1].a_w.w_long : 0;
  const t_fourcc type = argc > 2 && argv[2].a_type == A_LONG ? (t_fourcc)argv[2].a_w.w_long : FILETYPE_TEXT;
  // A name already bound to an object, this store included, only retitles the window; the store
  // keeps its present name and binding.
  if (name->s_thing) {
    if (const t_windowservice *w = patcher_windows(); w && x->window) w->settitle(x->window, name->s_name, 0);
    return nullptr;
  }
  // The store answers to its new name only.
  if (x->name) {
    // The old name is unbound only while it still points at this store, and before
    // tabwind_takename overwrites x->name.
    if (x->name->s_thing == &x->ob) x->name->s_thing = nullptr;
    connection_delete(x, x->name);
  }
  tabwind_takename(x, name, path, type == FILETYPE_KELB);
  return nullptr;
}

void tabwind_embed(t_tablestore *x, t_binbuf *b) {
  if (!x->embed || x->saveserial == evnum_get()) return;
  const int32_t *v = tabwind_values(x);
  std::vector<t_atom> line;
  // 300 values give lines starting at 0, 128 and 256, holding 128, 128 and 44 values. Each carries
  // its own start index, which tabwind_set takes as the onset.
  for (int32_t start = 0; start < x->size; start += kLineValues) {
    const int32_t n = x->size - start < kLineValues ? x->size - start : kLineValues;
    line.resize(3 + (size_t)n);
    atom_setsym(&line[0], gensym("#T"));
    atom_setsym(&line[1], gensym("set"));
    atom_setlong(&line[2], start);
    for (int32_t k = 0; k < n; k++) atom_setlong(&line[3 + (size_t)k], v[start + k]);
    if (!add_message(b, line)) {
      error("table: error while saving");
      return;
    }
  }
  // Reached only when every line went in, so a failed save leaves the table marked changed.
  tabwind_setdirty(x, 0);
}

void tabwind_save(t_tablestore *x, t_binbuf *b) {
  const t_wind *w = x->window;
  const t_atom_long rect[4] = {w ? w->w_left : x->left, w ? w->w_top : x->top, w ? w->w_right : x->right,
                               w ? w->w_bottom : x->bottom};
  std::vector<t_atom> line(9);
  atom_setsym(&line[0], _sym_N);
  atom_setsym(&line[1], gensym("vtable"));
  atom_setlong(&line[2], x->size);
  for (int k = 0; k < 4; k++) atom_setlong(&line[3 + (size_t)k], rect[k]);
  // With xzoom 1, yzoom -2 and the signed and embed flags, this is 10000 + 98 × 100 + 18 = 19818.
  atom_setlong(&line[7], tabwind_packed(x));
  atom_setlong(&line[8], x->range);
  if (x->name) {
    line.emplace_back();
    atom_setsym(&line.back(), x->name);
  }
  add_message(b, line);
  tabwind_embed(x, b);
  // Stamped after tabwind_embed, which skips the values when the serial equals the current event.
  x->saveserial = evnum_get();
}

void *tabwind_pstate(t_tablestore *x, t_binbuf *b) {
  t_atom a[7];
  atom_setsym(a, gensym("table"));
  // The four flags keep the order in which tabwind_flags reads them.
  atom_setlong(a + 1, x->embed != 0);
  atom_setlong(a + 2, x->noask != 0);
  atom_setlong(a + 3, x->notenames != 0);
  atom_setlong(a + 4, x->signeddisplay != 0);
  atom_setlong(a + 5, x->size);
  atom_setlong(a + 6, x->range);
  binbuf_append(b, nullptr, 7, a);
  return nullptr;
}

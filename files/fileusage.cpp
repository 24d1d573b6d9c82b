// File usage: the "#CX" messages through which externals describe the files they depend on,
// for a tool that gathers a standalone's files. The runtime gives them no meaning itself.
#include "kel/kel.h"
#include "kel/kel_filedialog.h"

namespace {

// "#CX", the keyword, then the numbers and names in the order given ('l' and 's').
void add_usage(t_binbuf *b, const char *keyword, const char *fmt, t_atom_long n, const char *name, t_atom_long m) {
  if (!b || !name) return;
  t_atom atoms[5];
  short count = 0;
  atom_setsym(atoms + count++, gensym("#CX"));
  atom_setsym(atoms + count++, gensym(keyword));
  for (const char *f = fmt; *f; f++) {
    if (*f == 'n') atom_setlong(atoms + count++, n);
    if (*f == 's') atom_setsym(atoms + count++, gensym(name));
    if (*f == 'm') atom_setlong(atoms + count++, m);
  }
  binbuf_insert(b, nullptr, count, atoms);
}

}  // namespace

extern "C" {

void fileusage_addfile(t_binbuf *b, t_atom_long n, const char *name, t_atom_long m) {
  add_usage(b, "addfile", "nsm", n, name, (int16_t)m);
}

void fileusage_addfilename(t_binbuf *b, t_atom_long n, const char *name) { add_usage(b, "addfilename", "ns", n, name, 0); }

void fileusage_addpathname(t_binbuf *b, t_atom_long n, const char *name) { add_usage(b, "addpathname", "ns", n, name, 0); }

void fileusage_copyfolder(t_binbuf *b, const char *name, t_atom_long n) { add_usage(b, "copyfolder", "sn", n, name, 0); }

void fileusage_makefolder(t_binbuf *b, const char *name) { add_usage(b, "makefolder", "s", 0, name, 0); }

}  // extern "C"

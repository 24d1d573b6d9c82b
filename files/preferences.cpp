// Preference files: the per-user preferences folder ("Orrelwick" in the user's application
// data folder, and in it the folder of the program's name followed by " Files", both made when
// missing), the default texts of the 'PREF' resources, and preference files written as
// messages to the kel receiver.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "files/files_internal.h"
#include "kel/kel_binbuf.h"
#include "kel/kel_filedialog.h"
#include "kernel/binbuf_internal.h"
#include "platsys/folders.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"

namespace {

// Item 1 of a string list 'STR#', or "Kel" when the program has none.
std::string first_string(short id) {
  Str255 s;
  s[0] = 0;
  GetIndString(s, id, 1);
  if (s[0]) return std::string((const char *)s + 1, s[0]);
  return "Kel";
}

// The program's name: the string list 4011.
std::string program_name() { return first_string(4011); }

constexpr short kMaxPrefAtoms = 32;

// One message: the leading symbols, then the atoms of the format and its values.
short add_message(t_binbuf *b, const char *first, const char *second, const char *fmt, va_list ap) {
  if (!b) return 1;
  t_atom atoms[2 + kMaxPrefAtoms];
  short n = 0;
  if (first) atom_setsym(atoms + n++, gensym(first));
  if (second) atom_setsym(atoms + n++, gensym(second));
  n += atoms_vformat(fmt, ap, atoms + n, kMaxPrefAtoms);
  return binbuf_insert(b, nullptr, n, atoms);
}

}  // namespace

extern "C" {

const char *sysregistry_prefskey(void) {
  static const std::string key = [] {
    // The product: the program's string list 2176.
    return "SOFTWARE\\Orrelwick\\" + first_string(2176) + " Preferences";
  }();
  return key.c_str();
}

short preferences_path(const char *name, short, short *path) {
  if (path) *path = 0;
  char native[KEL_MAX_PATH];
  if (sysfolders_appdata(native, sizeof native)) return -1;
  short appdata = 0, maker = 0, prefs = 0;
  char unused[KEL_MAX_FILENAME];
  // A data folder that does not exist names a file in the folder above it: nothing is made
  // there.
  if (path_fromnativefolder(native, &appdata, unused) || !appdata || unused[0]) return -1;
  std::string own = (name && name[0] ? std::string(name).substr(0, 255) : program_name()) + " Files";
  if (path_createfolder(appdata, "Orrelwick", &maker) || path_createfolder(maker, own.c_str(), &prefs)) return -1;
  if (path) *path = prefs;
  return 0;
}

short preferences_subpath(const char *name, short path, short create, short *outpath) {
  if (outpath) *outpath = 0;
  if (!name || !name[0]) return -1;
  t_fileinfo info;
  bool exists = !path_fileinfo(name, path, &info) && (info.flags & PATH_FILEINFO_FOLDER);
  if (!exists && !create) return -1;
  short id = 0;
  short err = path_createfolder(path, name, &id);
  if (err) return err;
  if (outpath) *outpath = id;
  return 0;
}

short preferences_default(short id) {
  Handle h = GetResource(TB_FOURCC('P', 'R', 'E', 'F'), id);
  if (!h || !*h) return 0;
  t_binbuf *b = binbuf_new();
  if (!b) return -1;
  short result = 0;
  HLock(h);
  if (binbuf_text(b, h, GetHandleSize(h)))
    result = -1;
  else
    binbuf_eval(b, 0, nullptr, nullptr);
  HUnlock(h);
  freeobject((t_object *)b);
  return result;
}

t_binbuf *preferences_open(void) { return binbuf_new(); }

short preferences_add(t_binbuf *b, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  short r = add_message(b, "kel", nullptr, fmt, ap);
  va_end(ap);
  return r;
}

short preferences_addoption(t_binbuf *b, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  short r = add_message(b, "kel", "setoption", fmt, ap);
  va_end(ap);
  return r;
}

short preferences_addraw(t_binbuf *b, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  short r = add_message(b, nullptr, nullptr, fmt, ap);
  va_end(ap);
  return r;
}

short preferences_addrect(t_binbuf *b, const char *name, t_atom_long a, t_atom_long bb, t_atom_long c,
                          t_atom_long d) {
  if (!b || !name) return 1;
  t_atom atoms[6];
  atom_setsym(atoms, gensym("kel"));
  atom_setsym(atoms + 1, gensym(name));
  // The four numbers are a rectangle's 16-bit coordinates.
  atom_setlong(atoms + 2, (int16_t)a);
  atom_setlong(atoms + 3, (int16_t)bb);
  atom_setlong(atoms + 4, (int16_t)c);
  atom_setlong(atoms + 5, (int16_t)d);
  return binbuf_insert(b, nullptr, 6, atoms);
}

short preferences_close(t_binbuf *b, const char *name, short path) {
  if (!b) return -1;
  if (!name) {
    freeobject((t_object *)b);
    return -1;
  }
  // Written beside the old file and renamed over it: a failed write leaves the old
  // preferences whole, and the failure is reported.
  short err = binbuf_write(b, name, path, 0);
  freeobject((t_object *)b);
  return err;
}

}  // extern "C"

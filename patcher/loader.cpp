// The loader: patcher documents read and evaluated with their arguments behind a guard against
// a document that loads itself; unknown box names resolved to a class, an external or an
// abstraction; externals loaded by absolute name and kept until quit.
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "files/files_internal.h"
#include "files/objectfile.h"
#include "files/xpcoll.h"
#include "kel/kel.h"
#include "kel/kel_binfile.h"
#include "kel/kel_filedialog.h"
#include "kel/kel_fileformat.h"
#include "kel/kel_loader.h"
#include "kel/kel_path.h"
#include "kel/kel_xpcoll.h"
#include "kernel/binbuf_internal.h"
#include "kernel/eval_internal.h"
#include "kernel/kernel_internal.h"
#include "patcher/patcher_internal.h"
#include "platsys/macroman.h"
#include "platsys/module.h"
#include "toolbox/files.h"

namespace {

const t_fourcc kDocumentTypes[] = {FILETYPE_KELB, FILETYPE_TEXT};
const t_fourcc kObjectTypes[] = {FILETYPE_KELB, FILETYPE_TEXT, FILETYPE_EXTERNAL};
const t_fourcc kByNameTypes[] = {FILETYPE_KELB, FILETYPE_TEXT, FILETYPE_COLLECTIVE};
const t_fourcc kHandedOverTypes[] = {FILETYPE_KELB, FILETYPE_TEXT, FILETYPE_COLLECTIVE, FILETYPE_EXTERNAL};

// Object file names the search path did not hold, asked during the document load running: a
// document of many boxes of one missing class searches the disk once, not once a box. Forgotten
// when the outermost load ends, so a file added afterwards is found by the next load.
std::unordered_set<t_symbol *> missing_in_load;
constexpr t_fourcc kAnyType = TB_FOURCC('?', '?', '?', '?');
// The older name of the collective type, accepted where collectives are opened.
constexpr t_fourcc kOldCollectiveType = TB_FOURCC('k', 'e', 'l', 'c');

// The names of the documents being loaded, innermost last.
std::vector<t_symbol *> load_guard;
// The loader path: type and folder of the next object made by name (type 0: none found).
bool loaderpath_set = false;
t_fourcc loaderpath_type = 0;
short loaderpath_path = 0;
// Every external module loaded, oldest first.
std::vector<void *> modules;

bool is_documenttype(t_fourcc type) { return type == FILETYPE_TEXT || type == FILETYPE_KELB; }
bool is_externaltype(t_fourcc type) { return type == FILETYPE_EXTERNAL || type == kAnyType; }
bool is_collectivetype(t_fourcc type) { return type == FILETYPE_COLLECTIVE || type == kOldCollectiveType; }

// A top-level load starts with an empty guard; the guard of a load it runs inside is kept
// aside meanwhile and put back, so the outer load still finds its own entry to remove.
struct FreshGuard {
  std::vector<t_symbol *> outer;
  FreshGuard() { outer.swap(load_guard); }
  ~FreshGuard() { load_guard.swap(outer); }
};

// A class name from a document is a name, never a path: separators and parent references stay
// out of the file search, so a box cannot name a file outside the search folders.
bool is_plainname(const char *name) {
  if (!name[0]) return false;
  if (std::strpbrk(name, "/\\:")) return false;
  return !std::strstr(name, "..");
}

// The absolute folder of the patcher being built, with a trailing slash, or empty.
std::string building_folder() {
  t_object *p = _sym_P->s_thing;
  if (!p || !ispatcher(p)) return "";
  char name[KEL_MAX_PATH];
  if (path_topathname(((t_patcher *)p)->p_path, "", name)) return "";
  std::string folder = name;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// The type of a document (kelb or TEXT) in a folder; false when it is not found there.
bool document_type(const char *name, short path, t_fourcc *type) {
  char found[KEL_MAX_FILENAME];
  std::snprintf(found, sizeof found, "%s", name);
  t_fileinfo info;
  if (path_extendedfileinfo(found, path, &info, kDocumentTypes, 2, 0)) return false;
  *type = info.type;
  return true;
}

// The name of a file found by name in a folder, as the system names it.
bool native_name(const char *name, short path, std::string &out) {
  FSSpec spec;
  if (path_tospec(path, name, &spec)) return false;
  char full[KEL_MAX_PATH];
  if (ASI_HFSpec(&spec, full, sizeof full) != noErr) return false;
  out = macroman_to_utf8(full);
  return true;
}

}  // namespace

// ---- Documents ----------------------------------------------------------------------------

void loader_defaultargs(t_atom *argv) {
  char name[4] = "#0";
  for (int i = 0; i < 10; i++) {
    name[1] = (char)('0' + i);
    atom_setsym(argv + i, gensym(name));
  }
}

void loader_makeargs(t_atom *argv, long argc, const t_atom *given) {
  atom_setlong(argv, instance_counter_next());
  for (int i = 1; i < 10; i++) {
    if (i - 1 < argc)
      argv[i] = given[i - 1];
    else
      atom_setlong(argv + i, 0);
  }
}

t_symbol *loader_currentname(void) { return load_guard.empty() ? _sym_nothing : load_guard.back(); }

void (*loader_showtextfile)(const char *name, short path) = nullptr;
void (*loader_showbinbuf)(t_binbuf *b) = nullptr;

void *loader_loadfile(const char *name, short path, t_fourcc type, short argc, t_atom *argv, short report) {
  if (!is_documenttype(type)) return nullptr;
  t_symbol *guard = gensym(name);
  for (t_symbol *s : load_guard) {
    if (s != guard) continue;
    error("patcher attempting to load itself: %s%s", building_folder().c_str(), name);
    error("perhaps you have mistakenly named a patcher file the same name as an object it contains. this is "
          "not permitted.");
    return nullptr;
  }
  load_guard.push_back(guard);
  patcher_loadbegin();
  box_hiddenprefix = 0;
  const char protected_before = patcher_protectedflag;
  if (path > 0) patcher_protectedflag = 1;
  t_binbuf *b = binbuf_new();
  void *result = nullptr;
  short lockout = 0;
  bool locked = false;
  // The kelb type covers both forms of ".pat": the file's first bytes tell which it holds.
  short binary = 0;
  if (type == FILETYPE_KELB && fileformat_patcherkind(path, &binary, name) == -1) binary = 0;
  short kind = binary;  // 0 text, 1 binary read whole, 2 binary read and evaluated in one pass
  bool readwhole = b != nullptr;
  if (b && binary) {
    short current = 0;
    if (bf_probefile(name, path, &current)) {
      readwhole = false;
    } else if (current) {
      readwhole = false;
      lockout = lockout_set(1);
      locked = true;
      kel_memislow = 0;
      result = bf_loadfile(path, name, 0, argc, argv);
      kind = 2;
    }
    // The older binary form goes to the whole-file reader, which refuses it with its error.
  }
  if (readwhole && !binbuf_read(b, name, path, binary)) {
    lockout = lockout_set(1);
    locked = true;
    if (binbuf_isloadable(b)) {
      kel_memislow = 0;
      result = binbuf_evaldocument(b, argc, argv, nullptr);
    } else if (report) {
      // A file of no document is shown to be read and edited: a text file as it is on disk, a
      // kelb file in the text form of the message buffer read from it.
      if (type == FILETYPE_TEXT && loader_showtextfile)
        loader_showtextfile(name, path);
      else if (type != FILETYPE_TEXT && loader_showbinbuf)
        loader_showbinbuf(b);
    }
  }
  result = patcher_loadcheck(result);
  if (result && kel_memislow) {
    if (kel_memislow == 1) error("%s: can't load, out of memory", name);
    freeobject((t_object *)result);
    result = nullptr;
  } else if (result && object_isvalid(result)) {
    t_symbol *filename = gensym("filename");
    if (zgetfn((t_object *)result, filename)) {
      t_atom a[3];
      atom_setsym(a, guard);
      atom_setlong(a + 1, path);
      atom_setlong(a + 2, kind);
      typedmess((t_object *)result, filename, 3, a);
    }
  }
  if (b) freeobject((t_object *)b);
  load_guard.pop_back();
  if (locked) lockout_set(lockout);
  patcher_protectedflag = protected_before;
  patcher_loadend();
  // A patcher freed by its own loadbang is no longer the load's result.
  if (result && !object_isvalid(result)) result = nullptr;
  return result;
}

void loader_clearguard(void) { load_guard.clear(); }

void *fileload_start(const char *name, t_fourcc type, short path, short argc, t_atom *argv) {
  path_setdefault(path, 0);
  if (!type && !document_type(name, path, &type)) return nullptr;
  FreshGuard fresh;
  return loader_loadfile(name, path, type, argc, argv, 1);
}

void *loader_loadinitfile(short path, const char *name, t_fourcc type) {
  t_atom args[10];
  loader_defaultargs(args);
  FreshGuard fresh;
  void *p = loader_loadfile(name, path, type, 10, args, 0);
  if (p) typedmess((t_object *)p, gensym("front"), 0, nullptr);
  return p;
}

void *loader_loadprefsfile(short path, const char *name) {
  t_fourcc type = 0;
  if (!document_type(name, path, &type)) return nullptr;
  t_atom args[10];
  loader_defaultargs(args);
  FreshGuard fresh;
  return loader_loadfile(name, path, type, 10, args, 0);
}

void *loader_loadbyname(const char *name, short argc, t_atom *argv, short front, short *err) {
  if (err) *err = -1;
  if (!name) return nullptr;
  char found[KEL_MAX_FILENAME];
  std::snprintf(found, sizeof found, "%s", name);
  short path = 0;
  t_fourcc type = 0;
  if (locatefile_extended(found, &path, &type, kByNameTypes, 3)) return nullptr;
  if (is_collectivetype(type)) {
    if (xpcoll_open(found, path, FILETYPE_COLLECTIVE, 1, argc, argv) && err) *err = 0;
    return nullptr;
  }
  if (!is_documenttype(type) || kel_memislow) return nullptr;
  t_atom args[10];
  loader_makeargs(args, argc, argv);
  void *p = nullptr;
  {
    FreshGuard fresh;
    p = loader_loadfile(found, path, type, 10, args, 0);
  }
  if (p && front) typedmess((t_object *)p, gensym("front"), 0, nullptr);
  if (p && err) *err = 0;
  return p;
}

short loader_openfile(FSSpec *spec) {
  char filename[KEL_MAX_FILENAME];
  short path = 0;
  if (!spec || path_translate(spec, filename, &path, 1)) return LOADER_OPEN_NONE;
  t_fileinfo info;
  if (path_extendedfileinfo(filename, path, &info, kHandedOverTypes, 4, 0)) return LOADER_OPEN_NONE;
  if (is_externaltype(info.type)) {
    t_symbol *classname = nullptr;
    objectfile_lookup_class(filename, &classname);
    return loader_loadexternal(filename, path, classname) ? LOADER_OPEN_FAILED : LOADER_OPEN_DONE;
  }
  if (is_collectivetype(info.type)) {
    path_setdefault(path, 0);
    t_atom args[10];
    loader_defaultargs(args);
    return xpcoll_open(filename, path, FILETYPE_COLLECTIVE, 1, 10, args) ? LOADER_OPEN_DONE : LOADER_OPEN_FAILED;
  }
  if (is_documenttype(info.type)) {
    if (t_object *p = fileload_type(filename, path, info.type)) {
      typedmess(p, gensym("front"), 0, nullptr);
      return LOADER_OPEN_DONE;
    }
  }
  return LOADER_OPEN_NOTDOCUMENT;
}

short loader_opendialog(void) {
  char name[KEL_MAX_FILENAME];
  short path = 0;
  t_fourcc type = 0;
  if (short cancelled = open_dialog(name, &path, &type, kByNameTypes, 3)) return cancelled;
  if (is_collectivetype(type)) {
    xpcoll_open(name, path, FILETYPE_COLLECTIVE, 1, 0, nullptr);
  } else if (t_object *p = fileload_type(name, path, type)) {
    typedmess(p, gensym("front"), 0, nullptr);
  }
  return 0;
}

void *loader_opencollectivedocument(const char *name, short path, t_fourcc type) {
  return fileload_type(name, path, type);
}

extern "C" {

t_object *fileload(const char *name, short path) { return fileload_type(name, path, 0); }

t_object *fileload_type(const char *name, short path, t_fourcc type) {
  t_atom args[10];
  loader_defaultargs(args);
  return (t_object *)fileload_start(name, type, path, 10, args);
}

t_object *stringload(const char *name) {
  char found[KEL_MAX_FILENAME];
  std::snprintf(found, sizeof found, "%s", name);
  short path = 0;
  t_fourcc type = 0;
  if (locatefile_extended(found, &path, &type, kDocumentTypes, 2)) return nullptr;
  t_object *p = fileload(found, path);
  if (p) typedmess(p, gensym("front"), 0, nullptr);
  return p;
}

t_object *intload(const char *name, short path, t_symbol *unused, short argc, t_atom *argv, short report) {
  (void)unused;
  if (kel_memislow) return nullptr;
  t_fourcc type = 0;
  if (!document_type(name, path, &type)) return nullptr;
  t_atom args[10];
  loader_makeargs(args, argc, argv);
  return (t_object *)loader_loadfile(name, path, type, 10, args, report);
}

}  // extern "C"

extern "C" {

void loader_setpath(t_fourcc type, short path) {
  loaderpath_set = true;
  loaderpath_type = type;
  loaderpath_path = path;
}

short force_install(void) {
  post("force_install: no longer supported");
  return 0;
}

}  // extern "C"

// ---- Externals ----------------------------------------------------------------------------

short loader_loadexternal(const char *filename, short path, t_symbol *classname) {
  if (!classname) classname = gensym(filename);
  // An external inside a collective is loaded from a copy in the extraction folder.
  if (path > 0) {
    char extracted[KEL_MAX_FILENAME];
    short folder = 0;
    if (xpcoll_extractexternal(filename, path, extracted, &folder)) {
      error("Error %d loading external %s", -1, classname->s_name);
      return -1;
    }
    return loader_loadexternal(extracted, folder, classname);
  }
  std::string native;
  if (!native_name(filename, path, native)) {
    error("Error %d loading external %s", -1, classname->s_name);
    return -1;
  }
  char reason[256];
  void *module = platsys_module_open(native.c_str(), reason, sizeof reason);
  if (!module) {
    error("Error %d loading external %s", -1, classname->s_name);
    error("%s", reason);
    return -1;
  }
  modules.push_back(module);
  auto entry = (int (*)(void))platsys_module_entry(module, "main");
  if (!entry) {
    error("invalid external %s, undefined main", classname->s_name);
    return -1;
  }
  t_creatorentry newmess{classname, nullptr, {}};
  t_symbol *hash_i = gensym("#I");
  t_object *bound = hash_i->s_thing;
  hash_i->s_thing = (t_object *)classname;
  class_begin(&newmess, classname, path, gensym(filename));
  entry();
  class_end(nullptr);
  hash_i->s_thing = bound;
  return 0;
}

void loader_freeexternals(void) {
  while (!modules.empty()) {
    platsys_module_close(modules.back());
    modules.pop_back();
  }
}

void *loader_loadexternalclass(t_symbol *classname, const char *filename, short path, long argc, t_atom *argv) {
  if (kel_memislow) return nullptr;
  if (loader_loadexternal(filename, path, classname)) return nullptr;
  // The file's own name without its suffix names the class it is expected to make.
  char stem[KEL_MAX_FILENAME];
  std::snprintf(stem, sizeof stem, "%s", filename);
  const t_fourcc types[] = {FILETYPE_EXTERNAL, kAnyType};
  fileformat_stripsuffix(stem, types, 2);
  t_symbol *filesym = gensym(stem);
  t_class *byfile = class_findbyname(_sym_box, filesym);
  const bool interface = byfile && byfile->c_menufun;
  if (interface && !(argc > 0 && argv[0].a_type == A_OBJ)) {
    error("%s: try again", stem);
    return nullptr;
  }
  bool found = false;
  if (void *x = objectmaker_newbyclass(classname, argc, argv, &found)) return x;
  if (filesym != classname && !interface) return objectmaker_newbyclass(filesym, argc, argv, &found);
  return nullptr;
}

// ---- Objects by name ----------------------------------------------------------------------

namespace {

// Finds an object's file on the search path, remembering a name not found while a load runs
// (only outside collective-only mode, where each miss has its own console message).
bool object_file_located(char *filename, short *path, t_fourcc *type) {
  const bool remember = patcher_currentload() != 0 && !locatefile_getcollectiveonly();
  t_symbol *key = remember ? gensym(filename) : nullptr;
  if (key && missing_in_load.count(key)) return false;
  if (!locatefile_extended(filename, path, type, kObjectTypes, 3)) return true;
  if (key) missing_in_load.insert(key);
  return false;
}

}  // namespace

void loader_forgetmissing(void) { missing_in_load.clear(); }

void *loader_newobject(t_symbol *s, long argc, t_atom *argv, bool mark) {
  t_object *bound = _sym_P->s_thing;
  void *made = nullptr;
  bool found = false;
  if (kel_memislow) goto done;
  made = objectmaker_newbyclass(s, argc, argv, &found);
  if (found) goto done;
  {
    char filename[KEL_MAX_FILENAME];
    const bool mapped = objectfile_lookup_file(s, filename, sizeof filename) != 0;
    if (mapped && object_maker && zgetfn(object_maker, gensym(filename))) {
      newest_object_set(nullptr);
      typedmess(object_maker, gensym(filename), (short)argc, argv);
      made = newest_object_get();
      goto done;
    }
    short path = 0;
    t_fourcc type = 0;
    if (loaderpath_set) {
      loaderpath_set = false;
      type = loaderpath_type;
      path = loaderpath_path;
      if (!type) {
        error("%s: No such object", s->s_name);
        goto done;
      }
    } else if (!is_plainname(filename) || !object_file_located(filename, &path, &type)) {
      error("%s: No such object", s->s_name);
      goto done;
    }
    if (is_externaltype(type)) {
      made = loader_loadexternalclass(s, filename, path, argc, argv);
      goto done;
    }
    if (kel_memislow) goto done;
    t_atom args[10];
    loader_makeargs(args, argc, argv);
    made = loader_loadfile(filename, path, type, 10, args, 0);
    if (!made) {
      error("%s: No such object", s->s_name);
    } else if (mark && ispatcher(made)) {
      patcher_markownfile((t_patcher *)made);
    }
  }
done:
  _sym_P->s_thing = bound;
  return made;
}

void *loader_newobject_anything(t_symbol *s, long argc, t_atom *argv) {
  if (!s) return nullptr;
  void *made = loader_newobject(s, argc, argv, true);
  loaderpath_set = false;
  return made;
}

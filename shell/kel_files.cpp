// The kel receiver's messages of files, paths and types: documents opened and closed by name,
// the object-file list, the file-type table and its sniffers, the path lists, collective
// decryptors and the list of installed externals.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "files/files_internal.h"
#include "files/objectfile.h"
#include "files/xpcoll.h"
#include "kel/kel.h"
#include "kernel/kernel_internal.h"
#include "patcher/patcher_internal.h"
#include "shell/shell_internal.h"

namespace {

// The names "openfile" bound, each to its patcher; a patcher freed by any road unbinds its
// name (the kel object is its second owner and hears "pclose").
std::vector<t_symbol *> opened_names;

void unbind(t_symbol *name) {
  name->s_thing = nullptr;
  opened_names.erase(std::remove(opened_names.begin(), opened_names.end(), name), opened_names.end());
}

// "openfile" name file: a document found on the search path, loaded and bound to the name.
void *kel_openfile(t_object *x, t_symbol *name, t_symbol *file) {
  if (name->s_thing) {
    error("openfile: %s: symbol in use", name->s_name);
    return nullptr;
  }
  static const t_fourcc types[] = {FILETYPE_KELB, FILETYPE_TEXT};
  char found[KEL_MAX_FILENAME];
  std::snprintf(found, sizeof found, "%s", file->s_name);
  short path = 0;
  t_fourcc type = 0;
  if (locatefile_extended(found, &path, &type, types, 2)) {
    error("openfile: %s: file not found", file->s_name);
    return nullptr;
  }
  auto *p = (t_patcher *)fileload_type(found, path, type);
  if (!p || !ispatcher(p)) return nullptr;
  typedmess(&p->p_ob, gensym("front"), 0, nullptr);
  // "front" may have freed it (a patcher that closes itself on showing).
  if (!ispatcher(p) || name->s_thing) return nullptr;
  if (!p->p_owner2) p->p_owner2 = x;
  name->s_thing = &p->p_ob;
  opened_names.push_back(name);
  return nullptr;
}

// A patcher the kel object owns is being freed: the names bound to it are unbound.
void *kel_pclose(t_object *, t_patcher *p) {
  std::vector<t_symbol *> names = opened_names;
  for (t_symbol *name : names)
    if (name->s_thing == &p->p_ob) unbind(name);
  return nullptr;
}

// "closefile" name: the patcher bound to the name is unbound at once and freed on the main
// thread's next queue visit, as "dispose" does: the message may come from one of its own
// boxes, which is still running.
void *kel_closefile(t_object *, t_symbol *name) {
  t_object *p = name->s_thing;
  if (!p || !object_isvalid(p) || !ispatcher(p)) {
    error("closefile: no patcher associated with %s", name->s_name);
    return nullptr;
  }
  unbind(name);
  typedmess(p, gensym("dispose"), 0, nullptr);
  return nullptr;
}

void *kel_objectfile(t_object *, t_symbol *object, t_symbol *file) {
  objectfile_add(object, file);
  return nullptr;
}

// "fileformat" suffix type [keep-suffix] [description]: among the atoms after the first two,
// the last long is the keep-suffix flag and the last symbol the description.
void *kel_fileformat(t_object *, t_symbol *, long argc, t_atom *argv) {
  if (argc < 2 || argv[0].a_type != A_SYM || argv[1].a_type != A_SYM) return nullptr;
  t_atom_long keep = 0;
  t_symbol *description = nullptr;
  for (long i = 2; i < argc; i++) {
    if (argv[i].a_type == A_LONG) keep = argv[i].a_w.w_long;
    if (argv[i].a_type == A_SYM) description = argv[i].a_w.w_sym;
  }
  fileformat_message(argv[0].a_w.w_sym, argv[1].a_w.w_sym, keep, description);
  return nullptr;
}

// "definesniffer" type pattern...: the pattern's values follow the type.
void *kel_definesniffer(t_object *, t_symbol *, long argc, t_atom *argv) {
  if (argc < 1 || argv[0].a_type != A_SYM) return nullptr;
  fileformat_definesniffer(argv[0].a_w.w_sym, (short)(argc - 1), argv + 1);
  return nullptr;
}

void *kel_setsearchpath(t_object *, t_atom_long n, t_symbol *path) {
  path_setsearchpath(n, path);
  return nullptr;
}
void *kel_sethelppath(t_object *, t_symbol *path) {
  path_sethelppath(path);
  return nullptr;
}
void *kel_setactionpath(t_object *, t_symbol *path) {
  path_setactionpath(path);
  return nullptr;
}

void *kel_paths(t_object *) {
  post("-- startup paths:");
  path_postlist(path_list(PATH_LIST_STARTUP));
  post("-- search paths:");
  path_postlist(path_list(PATH_LIST_SEARCH));
  post("-- help paths:");
  path_postlist(path_list(PATH_LIST_HELP));
  post("-- action paths:");
  path_postlist(path_list(PATH_LIST_ACTION));
  post("-- current default paths:");
  path_postlist(path_defaultlist());
  return nullptr;
}

void *kel_pathtest(t_object *, t_symbol *name, t_atom_long) {
  path_pathtest(name);
  return nullptr;
}

void *kel_sendapppath(t_object *, t_symbol *receiver) {
  path_sendapppath(receiver);
  return nullptr;
}

void *kel_notypeinfo(t_object *, t_atom_long on) {
  path_setnotypeinfo(on);
  return nullptr;
}

// "setencrypt" type class: the class that decrypts collective entries of that file type (its
// first four characters, blank-padded); no class removes the type's entry.
void *kel_setencrypt(t_object *, t_symbol *type, t_symbol *classname) {
  xpcoll_setencrypt(fileformat_typefromsymbol(type), classname);
  return nullptr;
}

// "externs": the classes that externals installed, with the folder each came from, by name.
void *kel_externs(t_object *) {
  post("Installed external objects:");
  t_atom_long count = 0;
  t_symbol **names = nullptr;
  class_namespace_getclasses(_sym_box, &count, &names);
  std::vector<t_symbol *> sorted(names, names + count);
  if (names) kel_freebytes(names, count * (t_atom_long)sizeof(t_symbol *));
  std::sort(sorted.begin(), sorted.end(),
            [](t_symbol *a, t_symbol *b) { return std::strcmp(a->s_name, b->s_name) < 0; });
  for (t_symbol *name : sorted) {
    t_class *c = class_findbyname(_sym_box, name);
    t_object *volume = c && c->c_sym == name ? class_extra_lookup(c, _sym_filevolume) : nullptr;
    if (!volume) continue;  // a class of the runtime's own, or a second name of one
    const short path = (short)(intptr_t)volume;
    char folder[KEL_MAX_PATH];
    if (path > 0 || xpcoll_isextractionfolder(path)) {
      post(" %s (installed from a collective)", name->s_name);
    } else if (!path_topathname(path, "", folder)) {
      const size_t n = std::strlen(folder);
      post(" %s%s%s", folder, n && folder[n - 1] == '/' ? "" : "/", name->s_name);
    }
  }
  return nullptr;
}

}  // namespace

void kel_filemessages(void) {
  addmess((method)kel_openfile, "openfile", A_SYM, A_SYM, 0);
  addmess((method)kel_closefile, "closefile", A_SYM, 0);
  addmess((method)kel_pclose, "pclose", A_CANT, 0);
  addmess((method)kel_objectfile, "objectfile", A_SYM, A_SYM, 0);
  addmess((method)kel_fileformat, "fileformat", A_GIMME, 0);
  addmess((method)kel_definesniffer, "definesniffer", A_GIMME, 0);
  addmess((method)kel_setsearchpath, "setsearchpath", A_LONG, A_DEFSYM, 0);
  addmess((method)kel_sethelppath, "sethelppath", A_DEFSYM, 0);
  addmess((method)kel_setactionpath, "setactionpath", A_DEFSYM, 0);
  addmess((method)kel_paths, "paths", 0);
  addmess((method)kel_pathtest, "pathtest", A_DEFSYM, A_DEFLONG, 0);
  addmess((method)kel_sendapppath, "sendapppath", A_SYM, 0);
  addmess((method)kel_setencrypt, "setencrypt", A_SYM, A_DEFSYM, 0);
  addmess((method)kel_notypeinfo, "notypeinfo", A_LONG, 0);
  addmess((method)kel_externs, "externs", 0);
}

// The program's folders: start-up of the path table with the application and support folders,
// and looking folders up by name in the search list.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "files/files_internal.h"
#include "kel/kel_obex.h"
#include "platsys/folders.h"
#include "platsys/macroman.h"

namespace {

void bind_symbols() {
  PathState &s = path_state();
  gensym("__pathlist_startup__")->s_thing = reinterpret_cast<t_object *>(&s.lists[PATH_LIST_STARTUP]);
  gensym("__pathlist_search__")->s_thing = reinterpret_cast<t_object *>(&s.lists[PATH_LIST_SEARCH]);
  gensym("__pathlist_action__")->s_thing = reinterpret_cast<t_object *>(&s.lists[PATH_LIST_ACTION]);
  gensym("__pathlist_help__")->s_thing = reinterpret_cast<t_object *>(&s.lists[PATH_LIST_HELP]);
  gensym("__pathlist_default__")->s_thing = reinterpret_cast<t_object *>(&s.defaults);
  gensym("__pref_resfile__")->s_thing = reinterpret_cast<t_object *>(&s.prefresfile);
}

// The program's own file spec, from the system: false when it cannot be found.
bool program_spec(FSSpec *program, const char *suffix) {
  char exe[KEL_MAX_PATH];
  if (sysfolders_program(exe, sizeof exe)) return false;
  // The system's folders have native (UTF-8) names; the File Manager takes the system's text.
  std::string name = utf8_to_macroman(exe, std::strlen(exe)) + suffix;
  return name.size() < KEL_MAX_PATH && ASI_FullPathToFSSpec(name.c_str(), program) == noErr;
}

}  // namespace

extern "C" {

short path_standalonecheck(void) {
  // The program file's full name followed by ".klf" ("KelRT.klf" beside "KelRT").
  FSSpec coll;
  FInfo info;
  return program_spec(&coll, ".klf") && FSpGetFInfo(&coll, &info) == noErr ? 1 : 0;
}

// The folder's own name: its absolute name without the trailing separator, after the last one.
static bool folder_own_name(short id, std::string &out) {
  char buf[KEL_MAX_PATH];
  if (path_topathname(id, "", buf)) return false;
  std::string p = buf;
  while (!p.empty() && (p.back() == '/' || p.back() == ':' || p.back() == '\\')) p.pop_back();
  size_t sep = p.find_last_of("/:\\");
  out = sep == std::string::npos ? p : p.substr(sep + 1);
  return true;
}

static short find_named(const char *name, bool (*want)(const t_pathlink *, short), short arg, short *out) {
  if (!name || !name[0]) return -1;
  for (t_pathlink *n = path_state().lists[PATH_LIST_SEARCH]; n; n = n->next) {
    if (want && !want(n, arg)) continue;
    std::string own;
    if (folder_own_name(n->id, own) && own == name) {
      if (out) *out = n->id;
      return 0;
    }
  }
  return -1;
}

short nameinpath(const char *name, short *path) { return find_named(name, nullptr, 0, path); }

short path_nameinpath(const char *name, short path, short *found) {
  return find_named(
      name, [](const t_pathlink *n, short id) { return n->id == id || n->parent == id; }, path, found);
}

short path_sysnameinpath(const char *name, short *path) {
  PathState &s = path_state();
  if (s.appid && !path_nameinpath(name, s.appid, path)) return 0;
  if (s.supportid && !path_nameinpath(name, s.supportid, path)) return 0;
  return nameinpath(name, path);
}

void path_setstartup(const FSSpec *program, short standalone) {
  PathState &s = path_state();
  s.haveprogram = program != nullptr;
  if (program) s.program = *program;
  s.standalone = standalone;
}

void path_init(void) {
  obfile_classinit();
  PathState &s = path_state();
  s.supportid = 0;
  path_setreferencefile(nullptr, 0);
  FSSpec program = s.program;
  if (!s.haveprogram) {
    if (program_spec(&program, "")) {
      // Kept for what is found beside the program (the standalone's collective).
      s.program = program;
      s.haveprogram = true;
    } else {
      error("path_init: can't find the program's folder");
      program = FSSpec{kTbRootVRefNum, fsRtDirID, {0}};
    }
  }
  // The program's file spec names a file, so genpath gives its folder.
  s.appid = genpath(&program);
  path_setdefault(s.appid, 0);
  if (!s.standalone) path_addsupportfolder();
  path_addappfolder(s.standalone ? 0 : 1);
  bind_symbols();
}

void path_addsupportfolder(void) {
  PathState &s = path_state();
  short id = 0;
  FSSpec spec;
  int32_t dirID;
  // A folder there, or a link to one.
  if (s.appid && !path_tospec(s.appid, "Orrelwick", &spec) && path_specfolder(&spec, &dirID)) id = genpath(&spec);
  if (!id) {
    // The maker's shared folder: "Orrelwick" in the user's data folder.
    char data[KEL_MAX_PATH];
    if (!sysfolders_userdata(data, sizeof data)) {
      std::string candidate = utf8_to_macroman(data, std::strlen(data)) + "/Orrelwick/";
      short isfile = 1;
      if (candidate.size() < KEL_MAX_PATH && !path_nametospec(candidate.c_str(), &spec, &isfile) && !isfile)
        id = genpath(&spec);
    }
  }
  if (!id) id = s.appid;
  s.supportid = id;
  if (!id) return;
  if (path_isvolumeroot(id)) {
    error("%s", kPathRootRefusal);
    return;
  }
  path_build(&s.lists[PATH_LIST_SEARCH], id, 1);
}

void path_addappfolder(short recursive) {
  PathState &s = path_state();
  if (!s.appid) return;
  path_build(&s.lists[PATH_LIST_SEARCH], s.appid, recursive);
  if (recursive) return;
  FSSpec spec;
  if (path_tospec(s.appid, "support", &spec)) return;
  short id = genpath(&spec);
  if (!id) return;
  if (path_isvolumeroot(id)) {
    error("%s", kPathRootRefusal);
    return;
  }
  path_appendnode(&s.lists[PATH_LIST_SEARCH], id, id, 0);
  path_enumerate(&s.lists[PATH_LIST_SEARCH], id, id);
}

void path_sendapppath(t_symbol *receiver) {
  if (!receiver || !receiver->s_thing) return;
  char buf[KEL_MAX_PATH];
  if (path_topathname(path_state().appid, "", buf)) return;
  t_symbol *sel = gensym(buf);
  t_object *o = receiver->s_thing;
  t_messlist *m = typedmess_lookup(o, sel);
  if (m && m != &messlist_nonmethod && m->m_fun) typedmess_call(o, m, sel, 0, nullptr);
}

}  // extern "C"

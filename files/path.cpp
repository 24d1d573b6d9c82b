// Path ids and path lists: the table from small ids to folders, the five lists through which
// files are found, the application and support folders and the path preference strings.
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "files_internal.h"
#include "kel/kel.h"
#include "kel/kel_obex.h"
#include "kel/kel_path.h"
#include "platsys/folders.h"

namespace {

constexpr int kInitialSlots = 1024;
constexpr int kGrowSlots = 512;
constexpr int kMaxSlot = 32767;       // ids are 16-bit
constexpr int kMinSearchStrings = 16;
constexpr int kMaxSearchStrings = 1024;
constexpr const char *kRootRefusal = "cannot build search path from root directory";

struct Slot {
  int32_t dirID;
  int16_t vRefNum;
  bool used;
};

struct PathState {
  std::vector<Slot> table;  // slot 0 is never used
  int highest = 0;
  // Folder -> slot, so that finding a folder's id does not scan the table.
  std::unordered_map<uint64_t, int> index;
  t_pathlink *lists[4] = {nullptr, nullptr, nullptr, nullptr};
  t_pathlink *defaults = nullptr;
  std::vector<t_symbol *> searchstrings;
  t_symbol *actionstring = nullptr;
  t_symbol *helpstring = nullptr;
  short appid = 0;
  short supportid = 0;
  FSSpec program{};
  bool haveprogram = false;
  short standalone = 0;
  int16_t prefresfile = -1;
};

PathState &state() {
  static PathState s;
  return s;
}

t_pathlink *new_node(short id, short root, short parent) {
  auto *n = reinterpret_cast<t_pathlink *>(getbytes(sizeof(t_pathlink)));
  if (!n) return nullptr;
  n->id = id;
  n->root = root;
  n->marked = 0;
  n->next = nullptr;
  n->parent = parent;
  return n;
}

void free_list(t_pathlink **list) {
  t_pathlink *n = *list;
  while (n) {
    t_pathlink *next = n->next;
    freebytes(n, sizeof(t_pathlink));
    n = next;
  }
  *list = nullptr;
}

bool list_has(t_pathlink *list, short id) {
  for (t_pathlink *n = list; n; n = n->next)
    if (n->id == id) return true;
  return false;
}

// Appends a node unless the list holds the id already; true when appended.
bool append_node(t_pathlink **list, short id, short root, short parent) {
  t_pathlink **tail = list;
  while (*tail) {
    if ((*tail)->id == id) return false;
    tail = &(*tail)->next;
  }
  t_pathlink *n = new_node(id, root, parent);
  if (!n) return false;
  *tail = n;
  return true;
}

uint64_t folder_key(int32_t dirID, int16_t vRefNum) { return ((uint64_t)(uint16_t)vRefNum << 32) | (uint32_t)dirID; }

// The id of a folder by its directory id, registering it when new; 0 when the table is full.
// Slots are never emptied, so the lowest empty slot is the one after the highest filled.
short register_folder(int32_t dirID, int16_t vRefNum) {
  PathState &s = state();
  if (s.table.empty()) s.table.assign(kInitialSlots, Slot{0, 0, false});
  auto found = s.index.find(folder_key(dirID, vRefNum));
  if (found != s.index.end()) return (short)-found->second;
  int slot = s.highest + 1;
  if (slot > kMaxSlot) return 0;
  if (slot >= (int)s.table.size())
    s.table.resize(std::min<size_t>(s.table.size() + kGrowSlots, kMaxSlot + 1), Slot{0, 0, false});
  s.table[slot] = Slot{dirID, vRefNum, true};
  s.index.emplace(folder_key(dirID, vRefNum), slot);
  s.highest = slot;
  return (short)-slot;
}

// The folder a spec names by its own directory id: the folder itself when the name is that of
// a folder, else the containing one.
void folder_location(const FSSpec *spec, int32_t *dirID) {
  *dirID = spec->parID;
  if (spec->name[0] == 0) return;
  CInfoPBRec pb{};
  Str255 name;
  std::memcpy(name, spec->name, (size_t)spec->name[0] + 1);
  pb.ioNamePtr = name;
  pb.ioVRefNum = spec->vRefNum;
  pb.ioDirID = spec->parID;
  pb.ioFDirIndex = 0;
  if (PBGetCatInfoSync(&pb) == noErr && (pb.ioFlAttrib & kioFlAttribDirMask) && pb.ioDrDirID)
    *dirID = pb.ioDrDirID;
}

bool is_volume_root(short id) {
  FSSpec spec;
  return path_tospec(id, nullptr, &spec) == 0 && spec.parID == fsRtDirID;
}

// Depth-first enumeration of a folder into a list: every subfolder (and every folder an
// alias leads to) that the list does not hold yet is appended and entered before the next
// entry. An explicit stack keeps deep trees off the C stack. Returns the status that ended
// the top folder's enumeration.
OSErr enumerate(t_pathlink **list, short top, short root) {
  struct Frame {
    short id;
    int16_t vRefNum;
    int32_t dirID;
    std::string path;
    int index;
  };
  std::vector<Frame> stack;
  auto push = [&](short id) {
    FSSpec spec;
    if (path_tospec(id, nullptr, &spec)) return;
    char buf[KEL_MAX_PATH];
    if (ASI_HFSpec(&spec, buf, sizeof buf)) return;
    stack.push_back(Frame{id, spec.vRefNum, spec.parID, buf, 0});
  };
  push(top);
  OSErr status = fnfErr;
  while (!stack.empty()) {
    Frame &f = stack.back();
    if (f.index >= 32767) {
      if (stack.size() == 1) status = fnfErr;
      stack.pop_back();
      continue;
    }
    f.index++;
    Str255 name;
    CInfoPBRec pb{};
    pb.ioNamePtr = name;
    pb.ioVRefNum = f.vRefNum;
    pb.ioDirID = f.dirID;
    pb.ioFDirIndex = (int16_t)f.index;
    OSErr err = PBGetCatInfoSync(&pb);
    if (err != noErr) {
      if (stack.size() == 1) status = err;
      stack.pop_back();
      continue;
    }
    short parent = f.id;
    int32_t dirID = 0;
    int16_t vol = f.vRefNum;
    if (pb.ioFlAttrib & kioFlAttribDirMask) {
      char cname[KEL_MAX_FILENAME];
      tb_pstr_to_cstr(name, cname);
      std::string full = f.path;
      if (full != "/") full += '/';
      full += cname;
      if (ASI_DirIDFromPath(full.c_str(), &vol, &dirID) != noErr) continue;
    } else if (pb.ioFlFndrInfo.fdFlags & kIsAlias) {
      FSSpec spec;
      FSMakeFSSpec(f.vRefNum, f.dirID, name, &spec);
      Boolean isfolder = 0, aliased = 0;
      if (ResolveAliasFile(&spec, 1, &isfolder, &aliased) != noErr || !isfolder) continue;
      folder_location(&spec, &dirID);
      vol = spec.vRefNum;
    } else {
      continue;
    }
    short id = register_folder(dirID, vol);
    if (id && append_node(list, id, root, parent)) push(id);
  }
  return status;
}

void mark_list(t_pathlink *list, short root, bool all) {
  for (t_pathlink *n = list; n; n = n->next)
    if (all || n->root == root) n->marked = 1;
}

// "setsearchpath" and its siblings: the named folder and its subfolders join the list.
void add_named_folder(t_pathlink **list, t_symbol *path) {
  if (!path || path == _sym_nothing) return;
  FSSpec spec;
  short isfile;
  if (path_nametospec(path->s_name, &spec, &isfile)) return;
  short id = genpath(&spec);
  if (!id) return;
  path_build(list, id, 1);
  mark_list(*list, 0, true);
}

void bind_symbols() {
  PathState &s = state();
  gensym("__pathlist_startup__")->s_thing = reinterpret_cast<t_object *>(&s.lists[PATH_LIST_STARTUP]);
  gensym("__pathlist_search__")->s_thing = reinterpret_cast<t_object *>(&s.lists[PATH_LIST_SEARCH]);
  gensym("__pathlist_action__")->s_thing = reinterpret_cast<t_object *>(&s.lists[PATH_LIST_ACTION]);
  gensym("__pathlist_help__")->s_thing = reinterpret_cast<t_object *>(&s.lists[PATH_LIST_HELP]);
  gensym("__pathlist_default__")->s_thing = reinterpret_cast<t_object *>(&s.defaults);
  gensym("__pref_resfile__")->s_thing = reinterpret_cast<t_object *>(&s.prefresfile);
}

}  // namespace

extern "C" {

short genpath(const FSSpec *spec) {
  if (!spec) return 0;
  int32_t dirID;
  folder_location(spec, &dirID);
  return register_folder(dirID, spec->vRefNum);
}

short path_tospec(short path, const char *name, FSSpec *spec) {
  if (!spec) return -1;
  PathState &s = state();
  FSSpec resolved;
  bool have_resolved = false;
  short pathlike = 0;
  if (name && path_namehasseparator(name, &pathlike) && (path == 0 || pathlike)) {
    short isfile;
    if (path_nametospec(name, &resolved, &isfile)) return -1;
    path = genpath(&resolved);
    if (!path) return -1;  // its folder got no id: not the default folder in its place
    have_resolved = true;
  }
  if (path == 0) path = path_getdefault();
  if (path >= 0 || -path > s.highest || !s.table[-path].used) return -1;
  const Slot &slot = s.table[-path];
  spec->vRefNum = slot.vRefNum;
  spec->parID = slot.dirID;
  spec->name[0] = 0;
  if (have_resolved) {
    // A path naming a folder gave an empty name: the folder itself.
    std::memcpy(spec->name, resolved.name, (size_t)resolved.name[0] + 1);
  } else if (name && tb_cstr_to_pstr(name, spec->name) != noErr) {
    return -1;  // a name longer than 255 characters names nothing
  }
  return 0;
}

short path_getapppath(void) { return state().appid; }
short path_getsupportpath(void) { return state().supportid; }

short path_build(t_pathlink **list, short path, short recursive) {
  if (!list || path == 0) return 0;
  if (recursive && is_volume_root(path)) {
    error("%s", kRootRefusal);
    return -1;
  }
  bool appended = append_node(list, path, path, 0);
  if (!recursive) return appended ? 1 : 0;
  return enumerate(list, path, path);
}

void path_addnamed(t_atom_long type, const char *name, short recursive, short mark) {
  t_pathlink **list = path_list(type);
  if (!list || !name) return;
  short id;
  char file[KEL_MAX_FILENAME];
  if (path_frompathname(name, &id, file)) return;
  path_build(list, id, recursive);
  if (mark) mark_list(*list, id, false);
}

void path_removefromlist(t_pathlink **list, short root) {
  if (!list) return;
  t_pathlink **p = list;
  while (*p) {
    if ((*p)->root == root) {
      t_pathlink *gone = *p;
      *p = gone->next;
      freebytes(gone, sizeof(t_pathlink));
    } else {
      p = &(*p)->next;
    }
  }
}

void path_setdefault(short path, short recursive) {
  PathState &s = state();
  if (path >= 0) return;
  if (list_has(s.lists[PATH_LIST_SEARCH], path)) return;
  free_list(&s.defaults);
  path_build(&s.defaults, path, recursive);
}

void path_setdefault_single(short path) {
  PathState &s = state();
  if (path >= 0) return;
  free_list(&s.defaults);
  s.defaults = new_node(path, path, 0);
}

short path_getdefault(void) {
  PathState &s = state();
  return s.defaults ? s.defaults->id : 0;
}

t_pathlink **path_list(t_atom_long type) {
  if (type < PATH_LIST_STARTUP || type > PATH_LIST_HELP) return nullptr;
  return &state().lists[type];
}

t_pathlink **path_defaultlist(void) { return &state().defaults; }

void path_setprefstring(t_atom_long type, t_atom_long index, t_symbol *s, t_atom_long) {
  PathState &st = state();
  if (!s) s = _sym_nothing;
  char conformed[KEL_MAX_PATH];
  t_symbol *stored = path_nameconform(s->s_name, conformed, 0, PATH_TYPE_KEEP) ? s : gensym(conformed);
  switch (type) {
    case 1:
      if (index <= 0) return;
      if (index > kMaxSearchStrings) {
        error("path_setprefstring: search path index %d out of range (1 to %d)", (int)index, kMaxSearchStrings);
        return;
      }
      if ((t_atom_long)st.searchstrings.size() < index || st.searchstrings.size() < (size_t)kMinSearchStrings)
        st.searchstrings.resize(std::max<size_t>((size_t)index, kMinSearchStrings), _sym_nothing);
      st.searchstrings[index - 1] = stored;
      break;
    case 2: st.actionstring = stored; break;
    case 3: st.helpstring = stored; break;
    default: break;
  }
}

short path_getprefstring(t_atom_long type, t_atom_long index, t_symbol **s) {
  PathState &st = state();
  const char *text = "";
  switch (type) {
    case 0: text = "kel-startup"; break;
    case 1:
      if (!st.searchstrings.empty()) {
        if (index < 1) index = 1;
        if (index > (t_atom_long)st.searchstrings.size()) index = (t_atom_long)st.searchstrings.size();
        text = st.searchstrings[index - 1]->s_name;
      }
      break;
    case 2: text = st.actionstring ? st.actionstring->s_name : ""; break;
    case 3: text = st.helpstring ? st.helpstring->s_name : ""; break;
    default: break;
  }
  char conformed[KEL_MAX_PATH];
  t_symbol *result;
  if (path_nameconform(text, conformed, 0, PATH_TYPE_KEEP)) {
    error("path_getprefstring: path_nameconform");
    result = gensym(text);
  } else {
    result = gensym(conformed);
  }
  if (s) *s = result;
  return result == _sym_nothing ? 1 : 0;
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
  for (t_pathlink *n = state().lists[PATH_LIST_SEARCH]; n; n = n->next) {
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
  PathState &s = state();
  if (s.appid && !path_nameinpath(name, s.appid, path)) return 0;
  if (s.supportid && !path_nameinpath(name, s.supportid, path)) return 0;
  return nameinpath(name, path);
}

void path_setstartup(const FSSpec *program, short standalone) {
  PathState &s = state();
  s.haveprogram = program != nullptr;
  if (program) s.program = *program;
  s.standalone = standalone;
}

void path_init(void) {
  obfile_classinit();
  PathState &s = state();
  s.supportid = 0;
  path_setreferencefile(nullptr, 0);
  if (s.table.empty()) s.table.assign(kInitialSlots, Slot{0, 0, false});
  FSSpec program = s.program;
  if (!s.haveprogram) {
    char exe[KEL_MAX_PATH];
    if (sysfolders_program(exe, sizeof exe) || ASI_FullPathToFSSpec(exe, &program) != noErr) {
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
  PathState &s = state();
  short id = 0;
  FSSpec spec;
  CInfoPBRec pb{};
  Str255 name;
  if (s.appid && !path_tospec(s.appid, "Orrelwick", &spec)) {
    std::memcpy(name, spec.name, (size_t)spec.name[0] + 1);
    pb.ioNamePtr = name;
    pb.ioVRefNum = spec.vRefNum;
    pb.ioDirID = spec.parID;
    if (PBGetCatInfoSync(&pb) == noErr && (pb.ioFlAttrib & kioFlAttribDirMask)) id = genpath(&spec);
  }
  if (!id) {
    // The maker's shared folder: "Orrelwick" in the user's data folder.
    char data[KEL_MAX_PATH];
    if (!sysfolders_userdata(data, sizeof data)) {
      std::string candidate = std::string(data) + "/Orrelwick/";
      short isfile = 1;
      if (candidate.size() < KEL_MAX_PATH && !path_nametospec(candidate.c_str(), &spec, &isfile) && !isfile)
        id = genpath(&spec);
    }
  }
  if (!id) id = s.appid;
  s.supportid = id;
  if (!id) return;
  if (is_volume_root(id)) {
    error("%s", kRootRefusal);
    return;
  }
  path_build(&s.lists[PATH_LIST_SEARCH], id, 1);
}

void path_addappfolder(short recursive) {
  PathState &s = state();
  if (!s.appid) return;
  path_build(&s.lists[PATH_LIST_SEARCH], s.appid, recursive);
  if (recursive) return;
  FSSpec spec;
  if (path_tospec(s.appid, "support", &spec)) return;
  short id = genpath(&spec);
  if (!id) return;
  if (is_volume_root(id)) {
    error("%s", kRootRefusal);
    return;
  }
  append_node(&s.lists[PATH_LIST_SEARCH], id, id, 0);
  enumerate(&s.lists[PATH_LIST_SEARCH], id, id);
}

void path_postlist(t_pathlink **list) {
  if (!list) return;
  for (t_pathlink *n = *list; n; n = n->next) {
    char buf[KEL_MAX_PATH];
    if (!path_topathname(n->id, "", buf)) post(" %s", buf);
  }
}

void path_setsearchpath(t_atom_long n, t_symbol *path) {
  add_named_folder(&state().lists[PATH_LIST_SEARCH], path);
  path_setprefstring(1, n, path ? path : _sym_nothing, 0);
}

void path_sethelppath(t_symbol *path) {
  add_named_folder(&state().lists[PATH_LIST_HELP], path);
  path_setprefstring(3, 0, path ? path : _sym_nothing, 0);
}

void path_setactionpath(t_symbol *path) {
  add_named_folder(&state().lists[PATH_LIST_ACTION], path);
  path_setprefstring(2, 0, path ? path : _sym_nothing, 0);
}

void path_sendapppath(t_symbol *receiver) {
  if (!receiver || !receiver->s_thing) return;
  char buf[KEL_MAX_PATH];
  if (path_topathname(state().appid, "", buf)) return;
  t_symbol *sel = gensym(buf);
  t_object *o = receiver->s_thing;
  t_messlist *m = typedmess_lookup(o, sel);
  if (m && m != &messlist_nonmethod && m->m_fun) typedmess_call(o, m, sel, 0, nullptr);
}

void path_reset(void) {
  PathState &s = state();
  for (auto &l : s.lists) free_list(&l);
  free_list(&s.defaults);
  s.table.clear();
  s.index.clear();
  s.highest = 0;
  s.searchstrings.clear();
  s.actionstring = s.helpstring = nullptr;
  s.appid = s.supportid = 0;
}

}  // extern "C"

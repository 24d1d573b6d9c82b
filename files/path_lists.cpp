// Path lists: the five lists through which files are found, built from folders and their
// subfolders, and the messages that add to them.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "files/files_internal.h"
#include "kel/kel_obex.h"

namespace {

// Keeps linked lists of folder ids, held in the shared PathState, in the order the folders were
// added. path_build appends a folder and, when asked, has path_enumerate walk what lies below it;
// both go through path_appendnode, which refuses an id already listed. Each node carries the root
// it was added for, and removal and marking select by that root. A folder must be listed before it
// is enumerated, or a link back to it would list it as its own descendant.
void mark_list(t_pathlink *list, short root, bool all) {
  for (t_pathlink *n = list; n; n = n->next)
    if (all || n->root == root) n->marked = 1;
}

// "setsearchpath" and its siblings: the named folder and its subfolders join the list.
void add_named_folder(t_pathlink **list, t_symbol *path) {
  if (!path || path == _sym_nothing) return;
  FSSpec spec;
  short isfile;
  // isfile is not looked at: the name of a file, even one still to be made, brings in the folder
  // that holds it.
  if (path_nametospec(path->s_name, &spec, &isfile)) return;
  short id = genpath(&spec);
  if (!id) return;
  path_build(list, id, 1);
  mark_list(*list, 0, true);
}

}  // namespace

t_pathlink *path_newnode(short id, short root, short parent) {
  auto *n = reinterpret_cast<t_pathlink *>(getbytes(sizeof(t_pathlink)));
  if (!n) return nullptr;
  n->id = id;
  n->root = root;
  n->marked = 0;
  n->next = nullptr;
  n->parent = parent;
  return n;
}

void path_freelist(t_pathlink **list) {
  t_pathlink *n = *list;
  while (n) {
    t_pathlink *next = n->next;
    freebytes(n, sizeof(t_pathlink));
    n = next;
  }
  *list = nullptr;
}

static bool list_has(t_pathlink *list, short id) {
  for (t_pathlink *n = list; n; n = n->next)
    if (n->id == id) return true;
  return false;
}

// Appends a node unless the list holds the id already; true when appended.
bool path_appendnode(t_pathlink **list, short id, short root, short parent) {
  // tail points at the link itself, so an empty list needs no case of its own. A folder reached
  // under two roots keeps the root and parent of its first node.
  t_pathlink **tail = list;
  while (*tail) {
    if ((*tail)->id == id) return false;
    tail = &(*tail)->next;
  }
  t_pathlink *n = path_newnode(id, root, parent);
  if (!n) return false;
  *tail = n;
  return true;
}


// Depth-first enumeration of a folder into a list: every subfolder (and every folder an
// alias leads to) that the list does not hold is appended and entered before the next
// entry. An explicit stack keeps deep trees off the C stack. Returns the status that ended
// the top folder's enumeration.
OSErr path_enumerate(t_pathlink **list, short top, short root) {
  struct Frame {
    short id;
    int16_t vRefNum;
    int32_t dirID;
    std::string path;
    int index;
  };
  std::vector<Frame> stack;
  // A folder's spec carries the folder's own directory id in parID. When no spec or path can be
  // had, the folder stays listed but is not entered.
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
    // ioFDirIndex is 16 bits wide, so 32767 is the last index that can be asked for. Counting
    // starts at 1, as index is raised before use.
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
    OSErr err = tb_catinfo_kind(&pb);
    // Running out of entries also arrives as an error, so even a complete walk returns a non-zero
    // status. After the pop, the parent folder resumes at its own kept index.
    if (err != noErr) {
      if (stack.size() == 1) status = err;
      stack.pop_back();
      continue;
    }
    short parent = f.id;
    int32_t dirID = 0;
    int16_t vol = f.vRefNum;
    if ((pb.ioFlAttrib & kioFlAttribDirMask) && pb.ioDrDirID) {
      dirID = pb.ioDrDirID;  // the catalog already resolved and numbered the folder
      vol = kTbRootVRefNum;
    } else if (pb.ioFlAttrib & kioFlAttribDirMask) {
      char cname[KEL_MAX_FILENAME];
      tb_pstr_to_cstr(name, cname);
      // The root already ends in a slash: "/" and "usr" give "/usr", "/usr" and "lib" give
      // "/usr/lib".
      std::string full = f.path;
      if (full != "/") full += '/';
      full += cname;
      if (ASI_DirIDFromPath(full.c_str(), &vol, &dirID) != noErr) continue;
    } else if (pb.ioFlFndrInfo.fdFlags & kIsAlias) {
      FSSpec spec;
      FSMakeFSSpec(f.vRefNum, f.dirID, name, &spec);
      Boolean isfolder = 0, aliased = 0;
      if (ResolveAliasFile(&spec, 1, &isfolder, &aliased) != noErr || !isfolder) continue;
      if (!path_specfolder(&spec, &dirID)) continue;
      vol = spec.vRefNum;
    } else {
      continue;
    }
    short id = path_registerfolder(dirID, vol);
    // The list doubles as the record of visited folders, so a link to an ancestor is not entered
    // again. push can move the stack's storage, so f must not be used after it.
    if (id && path_appendnode(list, id, root, parent)) push(id);
  }
  return status;
}


extern "C" {

// Without recursion the result is 1 or 0 for appended or not; with it, the enumeration's status,
// or -1 for a refused volume root. A folder already listed is still enumerated, but its listed
// subfolders are not entered again.
short path_build(t_pathlink **list, short path, short recursive) {
  if (!list || path == 0) return 0;
  if (recursive && path_isvolumeroot(path)) {
    error("%s", kPathRootRefusal);
    return -1;
  }
  bool appended = path_appendnode(list, path, path, 0);
  if (!recursive) return appended ? 1 : 0;
  return path_enumerate(list, path, path);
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
    // After a removal p stays where it is, since it now leads to the following node, which needs
    // the same test.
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
  PathState &s = path_state();
  if (path >= 0) return;
  if (list_has(s.lists[PATH_LIST_SEARCH], path)) return;
  path_freelist(&s.defaults);
  path_build(&s.defaults, path, recursive);
}

void path_setdefault_single(short path) {
  PathState &s = path_state();
  // Zero passes here, unlike in path_setdefault, and empties the list.
  if (path > 0) return;
  path_freelist(&s.defaults);
  if (path) s.defaults = path_newnode(path, path, 0);  // 0: no default folder, as before any
}

short path_getdefault(void) {
  PathState &s = path_state();
  return s.defaults ? s.defaults->id : 0;
}

t_pathlink **path_list(t_atom_long type) {
  if (type < PATH_LIST_STARTUP || type > PATH_LIST_HELP) return nullptr;
  return &path_state().lists[type];
}

t_pathlink **path_defaultlist(void) { return &path_state().defaults; }

void path_postlist(t_pathlink **list) {
  if (!list) return;
  for (t_pathlink *n = *list; n; n = n->next) {
    char buf[KEL_MAX_PATH];
    if (!path_topathname(n->id, "", buf)) post(" %s", buf);
  }
}

// The string is stored even when its folder could not be added. An index that path_setprefstring
// refuses does not keep the folder out of the list.
void path_setsearchpath(t_atom_long n, t_symbol *path) {
  add_named_folder(&path_state().lists[PATH_LIST_SEARCH], path);
  path_setprefstring(1, n, path ? path : _sym_nothing, 0);
}

void path_sethelppath(t_symbol *path) {
  add_named_folder(&path_state().lists[PATH_LIST_HELP], path);
  path_setprefstring(3, 0, path ? path : _sym_nothing, 0);
}

void path_setactionpath(t_symbol *path) {
  add_named_folder(&path_state().lists[PATH_LIST_ACTION], path);
  path_setprefstring(2, 0, path ? path : _sym_nothing, 0);
}

}  // extern "C"

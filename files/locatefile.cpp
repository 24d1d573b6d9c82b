// Finding files by name: open collectives first, then the default list and the search list,
// with type matching, shortcut following and the suffixes registered for the wanted types.
#include <cstring>
#include <string>

#include "kel/kel.h"
#include "kel/kel_fileformat.h"
#include "kel/kel_path.h"
#include "files/xpcoll.h"
#include "files/files_internal.h"

namespace {

// Turns a file name into a path id, a type and, in locatefile_extended, the name found. Three of
// the searches ask the open collectives before the folder lists, and leave the lists out while
// collective_only is set; locatefilelist uses the lists alone. folder_check judges one folder and
// list_check repeats it over both lists. The searches return 0 when they find a file and 1 when
// they don't.
bool collective_only = false;

bool in_list(t_fourcc type, const t_fourcc *types, short n) {
  for (short i = 0; i < n; i++)
    if (types[i] == type) return true;
  return false;
}

struct Found {
  short path;
  t_fourcc type;
  std::string name;  // the stored spelling, or a shortcut's target
};

// Looks for the name in one folder.
bool folder_check(const std::string &name, short folder, const t_fourcc *types, short n, bool typecond,
                  t_fourcc creator, bool resolve, Found &out) {
  char buf[KEL_MAX_FILENAME];
  if (name.size() >= sizeof buf) return false;
  std::strcpy(buf, name.c_str());
  t_fileinfo info;
  if (path_extendedfileinfo(buf, folder, &info, types, n, 1)) return false;
  short where = folder;
  // A shortcut is either refused or replaced by its target: buf and where then name the target,
  // and the creator and type tests below judge that file.
  if (info.flags & PATH_FILEINFO_ALIAS) {
    if (!resolve) return false;
    short target;
    if (path_resolvefile(buf, folder, &target)) return false;
    if (path_extendedfileinfo(buf, target, &info, types, n, 1)) return false;
    where = target;
  }
  if (creator && info.creator != creator) return false;
  if (typecond && n > 0 && !in_list(info.type, types, n)) return false;
  out = Found{where, info.type, buf};
  return true;
}

bool list_check(const std::string &name, const t_fourcc *types, short n, bool typecond, t_fourcc creator,
                bool resolve, Found &out) {
  // The default list comes before the search list and the first match ends the search, so node
  // order is precedence.
  for (t_pathlink **list : {path_defaultlist(), path_list(PATH_LIST_SEARCH)})
    for (t_pathlink *node = *list; node; node = node->next)
      if (folder_check(name, node->id, types, n, typecond, creator, resolve, out)) return true;
  return false;
}

bool collective_check(const std::string &name, const t_fourcc *types, short n, Found &out) {
  short path;
  t_fourcc type = 0;
  if (xpcoll_lookupname(name.c_str(), types, n, &path, &type) != 0) return false;
  out = Found{path, type, name};
  return true;
}

// namebuf must hold KEL_MAX_FILENAME characters, as the name found can be longer than the one
// asked for, by an added suffix for instance.
short report(const Found &f, char *namebuf, short *outpath, t_fourcc *outtype) {
  if (outpath) *outpath = f.path;
  if (outtype) *outtype = f.type;
  if (namebuf) std::strcpy(namebuf, f.name.c_str());
  return 0;
}

}  // namespace

extern "C" {

void locatefile_setcollectiveonly(short on) { collective_only = on != 0; }
short locatefile_getcollectiveonly(void) { return collective_only; }

// Replaces the name with the target's own; a target that is a folder leaves it empty. Path and
// name are written only once every step has succeeded.
short path_resolvefile(char *name, short path, short *outpath) {
  FSSpec spec;
  short err = path_tospec(path, name, &spec);
  if (err) return err;
  Boolean isfolder = 0, aliased = 0;
  // Rewrites spec in place; the 1 makes it follow a chain of aliases to the end.
  err = ResolveAliasFile(&spec, 1, &isfolder, &aliased);
  if (err) return err;
  short id = genpath(&spec);
  if (!id) return -1;
  if (outpath) *outpath = id;
  if (name) {
    if (isfolder)
      name[0] = 0;
    else
      tb_pstr_to_cstr(spec.name, name);
  }
  return 0;
}

// Tries in turn the name as a path, the collectives, the folder lists, and the name with suffixes
// added. On failure the name is unchanged.
short locatefile_extended(char *name, short *outpath, t_fourcc *outtype, const t_fourcc *typelist, short numtypes) {
  if (!name) return 1;
  const std::string kept = name;
  if (kept.size() >= KEL_MAX_FILENAME) return 1;  // no name this long fits the buffer
  Found f;
  bool collective_step_only = false;
  std::string search = kept;
  if (path_namehasseparator(kept.c_str(), nullptr)) {
    char buf[KEL_MAX_FILENAME];
    std::strcpy(buf, kept.c_str());
    short target;
    t_fileinfo info;
    if (!path_resolvefile(buf, 0, &target) && !path_extendedfileinfo(buf, target, &info, typelist, numtypes, 1) &&
        (numtypes <= 0 || in_list(info.type, typelist, numtypes)))
      return report(Found{target, info.type, buf}, name, outpath, outtype);
    if (!path_nameisrelative(kept.c_str(), nullptr)) {
      // A full path not found on disk may still name a file held in a collective, so its last part
      // is looked up there and nowhere else: "C:/music/a.pat" becomes "a.pat".
      size_t sep = kept.find_last_of("/:\\");
      search = kept.substr(sep + 1);
      collective_step_only = true;
    }
  }
  if (collective_check(search, typelist, numtypes, f)) return report(f, name, outpath, outtype);
  if (!collective_step_only) {
    if (!collective_only && list_check(search, typelist, numtypes, true, 0, true, f))
      return report(f, name, outpath, outtype);
    // Skipped if the name already ends in a suffix of a wanted type. With the default table,
    // "song" wanted as FILETYPE_KELB or FILETYPE_TEXT is tried as "song.klb", "song.pat",
    // "song.txt" and "song.pat" again; ".help" is left out because it is marked to be kept.
    if (numtypes > 0 && !fileformat_hasregisteredsuffix(search.c_str(), typelist, numtypes)) {
      for (short i = 0; i < numtypes; i++) {
        t_symbol *suffixes[64];
        short count = fileformat_suffixesfortype(typelist[i], 1, suffixes, 64);
        for (short j = 0; j < count; j++) {
          std::string candidate = search + suffixes[j]->s_name;
          if (candidate.size() >= KEL_MAX_FILENAME) continue;  // would not fit the buffer
          if (collective_check(candidate, typelist, numtypes, f)) return report(f, name, outpath, outtype);
          // The suffix stands in for the type test here, so typecond is false.
          if (!collective_only && list_check(candidate, typelist, numtypes, false, 0, true, f))
            return report(f, name, outpath, outtype);
        }
      }
    }
    if (collective_only) post("%s: no such file in collective", kept.c_str());
  }
  std::strcpy(name, kept.c_str());
  return 1;
}

// A collective is asked without a type list, while the folders are searched for the two listed
// types only, with shortcuts refused.
short locatefile(const char *name, short *outpath, short *binflag) {
  if (!name) return 1;
  Found f;
  if (collective_check(name, nullptr, 0, f)) {
    if (outpath) *outpath = f.path;
    if (binflag) *binflag = f.type == FILETYPE_KELB;
    return 0;
  }
  if (collective_only) {
    post("%s: can't find in collective", name);
    return 1;
  }
  const t_fourcc types[2] = {FILETYPE_KELB, FILETYPE_TEXT};
  if (!list_check(name, types, 2, true, 0, false, f)) return 1;
  if (outpath) *outpath = f.path;
  if (binflag) *binflag = f.type == FILETYPE_KELB;
  return 0;
}

// A type of 0 gives an empty list, which lets files of any type in the folders match. The creator
// is not checked for collective entries.
short locatefiletype(const char *name, short *outpath, t_fourcc type, t_fourcc creator) {
  if (!name) return 1;
  Found f;
  short n = type ? 1 : 0;
  if (collective_check(name, &type, n, f)) {
    if (outpath) *outpath = f.path;
    return 0;
  }
  if (collective_only) return 1;
  if (!list_check(name, &type, n, true, creator, false, f)) return 1;
  if (outpath) *outpath = f.path;
  return 0;
}

short locatefilelist(char *name, short *outpath, t_fourcc *outtype, const t_fourcc *typelist, short numtypes) {
  if (!name) return 1;
  Found f;
  if (!list_check(name, typelist, numtypes, true, 0, false, f)) return 1;
  if (outpath) *outpath = f.path;
  if (outtype) *outtype = f.type;
  return 0;
}

}  // extern "C"

// Path ids: the table from small ids to folders, and the file spec of a name in a folder.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "files/files_internal.h"
#include "kel/kel_obex.h"
#include "kel/kel_path.h"

const char *const kPathRootRefusal = "cannot build search path from root directory";

namespace {

constexpr int kMaxSlot = 32767;  // ids are 16-bit

uint64_t folder_key(int32_t dirID, int16_t vRefNum) { return ((uint64_t)(uint16_t)vRefNum << 32) | (uint32_t)dirID; }

}  // namespace

PathState &path_state() {
  static PathState s;
  return s;
}

// Slots are never emptied, so a new folder takes the slot after the last.
short path_registerfolder(int32_t dirID, int16_t vRefNum) {
  PathState &s = path_state();
  auto found = s.index.find(folder_key(dirID, vRefNum));
  if (found != s.index.end()) return (short)-found->second;
  if (s.table.empty()) s.table.push_back(PathSlot{0, 0});  // slot 0 is never used
  int slot = (int)s.table.size();
  if (slot > kMaxSlot) return 0;
  s.table.push_back(PathSlot{dirID, vRefNum});
  s.index.emplace(folder_key(dirID, vRefNum), slot);
  return (short)-slot;
}

bool path_specfolder(const FSSpec *spec, int32_t *dirID) {
  if (spec->name[0] == 0) {
    *dirID = spec->parID;
    return true;
  }
  CInfoPBRec pb;
  Str255 stored;
  if (tb_fsp_catinfo(spec, &pb, stored) != noErr) return false;
  if ((pb.ioFlAttrib & kioFlAttribDirMask) && pb.ioDrDirID) {
    *dirID = pb.ioDrDirID;
    return true;
  }
  if (!(pb.ioFlFndrInfo.fdFlags & kIsAlias)) return false;
  FSSpec target = *spec;
  Boolean isfolder = 0, aliased = 0;
  if (ResolveAliasFile(&target, 1, &isfolder, &aliased) != noErr || !isfolder) return false;
  if (target.name[0] == 0) {  // the root
    *dirID = target.parID;
    return true;
  }
  if (tb_fsp_catinfo(&target, &pb, stored) != noErr || !(pb.ioFlAttrib & kioFlAttribDirMask) || !pb.ioDrDirID)
    return false;
  *dirID = pb.ioDrDirID;
  return true;
}

bool path_isvolumeroot(short id) {
  FSSpec spec;
  return path_tospec(id, nullptr, &spec) == 0 && spec.parID == fsRtDirID;
}

extern "C" {

short genpath(const FSSpec *spec) {
  if (!spec) return 0;
  int32_t dirID = spec->parID;
  path_specfolder(spec, &dirID);
  return path_registerfolder(dirID, spec->vRefNum);
}

short path_tospec(short path, const char *name, FSSpec *spec) {
  if (!spec) return -1;
  PathState &s = path_state();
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
  if (path >= 0 || -path >= (int)s.table.size()) return -1;
  const PathSlot &slot = s.table[-path];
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

short path_getapppath(void) { return path_state().appid; }
short path_getsupportpath(void) { return path_state().supportid; }

void path_reset(void) {
  PathState &s = path_state();
  for (auto &l : s.lists) path_freelist(&l);
  path_freelist(&s.defaults);
  s.table.clear();
  s.index.clear();
  s.searchstrings.clear();
  s.actionstring = s.helpstring = nullptr;
  s.appid = s.supportid = 0;
}

}  // extern "C"

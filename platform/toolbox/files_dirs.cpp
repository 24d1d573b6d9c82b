// File Manager folders and names: folders get stable directory ids (keyed by their canonical
// path), file specs name entries in folders, and full native names convert to file specs and back.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "files_internal.h"
#include "platsys/macroman.h"
#include "pstring.h"

namespace tbx {
namespace {

constexpr int32_t kFirstDirID = 3;

struct DirTable {
  std::mutex lock;
  std::unordered_map<std::string, int32_t> ids;
  std::unordered_map<int32_t, std::string> paths;
  int32_t next = kFirstDirID;
};

DirTable &dirs() {
  static DirTable t;
  return t;
}

// Folders' names as the case-insensitive look-up compares them (the system's text, and the
// spelling on disk), kept while a folder is unchanged: a search along many folders for a name
// that none of them holds (a file looked for under each of its suffixes) would otherwise read
// every folder whole each time. A folder counts as unchanged while its device, inode,
// modification and change times are those it had before it was read. Only a folder last
// changed over a second before the reading is kept: file times come from a coarse clock, so a
// change just after the reading could carry the very times the folder had before it.
struct FoldedFolder {
  dev_t dev;
  ino_t ino;
  struct timespec mtime, ctime;
  std::vector<std::pair<std::string, std::string>> names;
};

struct FoldedFolders {
  std::mutex lock;
  std::unordered_map<std::string, FoldedFolder> folders;
};

FoldedFolders &folded() {
  static FoldedFolders f;
  return f;
}

constexpr size_t kFoldedFoldersMax = 512;

bool same_time(const struct timespec &a, const struct timespec &b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool unchanged(const FoldedFolder &f, const struct stat &st) {
  return f.dev == st.st_dev && f.ino == st.st_ino && same_time(f.mtime, st.st_mtim) && same_time(f.ctime, st.st_ctim);
}

// The one entry whose name matches wanted ignoring case; false for none or several.
bool match_folded(const std::vector<std::pair<std::string, std::string>> &names, const std::string &wanted,
                  std::string &spelling) {
  int found = 0;
  for (const auto &n : names)
    if (macroman_equal_ignoring_case(n.first, wanted) && found++ == 0) spelling = n.second;
  return found == 1;
}

}  // namespace

std::string fm_native_text(const char *text) { return macroman_to_utf8(text ? text : ""); }

std::string fm_native_name(ConstStr255Param p) {
  std::string s = pstr_string(p);
  return macroman_to_utf8(s.data(), s.size());
}

std::string fm_system_text(const std::string &native) { return utf8_to_macroman(native.data(), native.size()); }

void fm_set_name(StringPtr out, const std::string &native) { pstr_assign(out, fm_system_text(native)); }

std::string fm_join(const std::string &dir, const std::string &name) {
  if (name.empty()) return dir;
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

std::string fm_last_component(const std::string &path) {
  if (path == "/") return std::string();
  size_t p = path.find_last_of('/');
  return p == std::string::npos ? path : path.substr(p + 1);
}

OSErr fm_last_error() { return tb_oserr_from_errno(errno); }

bool fm_find_entry(const std::string &dir, const std::string &name, std::string &spelling) {
  struct stat st;
  if (lstat(fm_join(dir, name).c_str(), &st) == 0) {
    spelling = name;
    return true;
  }
  if (errno != ENOENT || name.find('/') != std::string::npos) return false;
  // Documents made where names ignore case name files that way. The comparison is on the
  // system's text, so accented letters fold too; a name on disk with no exact Mac Roman form
  // takes part in none. Two such entries count as none.
  std::string wanted = fm_system_text(name);
  struct stat before;
  const bool known = stat(dir.c_str(), &before) == 0;
  FoldedFolders &cache = folded();
  if (known) {
    std::lock_guard<std::mutex> g(cache.lock);
    auto it = cache.folders.find(dir);
    if (it != cache.folders.end()) {
      if (unchanged(it->second, before)) return match_folded(it->second.names, wanted, spelling);
      cache.folders.erase(it);
    }
  }
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  DIR *d = opendir(dir.c_str());
  if (!d) return false;
  std::vector<std::pair<std::string, std::string>> names;
  while (struct dirent *e = readdir(d)) {
    size_t n = std::strlen(e->d_name);
    std::string sys = utf8_to_macroman(e->d_name, n);
    if (macroman_to_utf8(sys.data(), sys.size()) != e->d_name) continue;
    names.emplace_back(std::move(sys), e->d_name);
  }
  closedir(d);
  const bool found = match_folded(names, wanted, spelling);
  if (known && before.st_mtim.tv_sec < now.tv_sec - 1 && before.st_ctim.tv_sec < now.tv_sec - 1) {
    std::lock_guard<std::mutex> g(cache.lock);
    if (cache.folders.size() >= kFoldedFoldersMax) cache.folders.clear();
    cache.folders[dir] = FoldedFolder{before.st_dev, before.st_ino, before.st_mtim, before.st_ctim, std::move(names)};
  }
  return found;
}

int32_t fm_register_dir(const std::string &real) {
  if (real == "/") return fsRtDirID;
  DirTable &t = dirs();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.ids.find(real);
  if (it != t.ids.end()) return it->second;
  if (t.next == INT32_MAX) return 0;
  int32_t id = t.next++;
  t.ids.emplace(real, id);
  t.paths.emplace(id, real);
  return id;
}

bool fm_dir_path(int16_t vRefNum, int32_t dirID, std::string &out) {
  if (vRefNum != kTbRootVRefNum && vRefNum != 0) return false;
  if (dirID == fsRtDirID) {
    out.assign(1, '/');
    return true;
  }
  DirTable &t = dirs();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.paths.find(dirID);
  if (it == t.paths.end()) return false;
  out = it->second;
  return true;
}

OSErr fm_resolve_dir(const std::string &path, std::string &real) {
  if (path.empty() || path[0] != '/') return nsvErr;
  char buf[PATH_MAX];
  if (realpath(path.c_str(), buf)) {
    struct stat st;
    if (stat(buf, &st) != 0) return fm_last_error();
    if (!S_ISDIR(st.st_mode)) return dirNFErr;
    real = buf;
    return noErr;
  }
  if (errno != ENOENT) return fm_last_error();
  std::string cur = "/";
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string comp = path.substr(i, j - i);
    i = j + 1;
    if (comp.empty() || comp == ".") continue;
    std::string spelling = comp;
    if (comp != ".." && !fm_find_entry(cur, comp, spelling)) return fnfErr;
    if (!realpath(fm_join(cur, spelling).c_str(), buf)) return fm_last_error();
    cur = buf;
  }
  struct stat st;
  if (stat(cur.c_str(), &st) != 0) return fm_last_error();
  if (!S_ISDIR(st.st_mode)) return dirNFErr;
  real = cur;
  return noErr;
}

OSErr fm_spec_path(int16_t vRefNum, int32_t dirID, const std::string &name, std::string &path,
                   std::string *spelling) {
  std::string dir;
  if (!fm_dir_path(vRefNum, dirID, dir)) return dirNFErr;
  if (name.empty()) {
    path = dir;
    if (spelling) *spelling = fm_last_component(dir);
    return noErr;
  }
  std::string stored;
  if (fm_find_entry(dir, name, stored)) {
    path = fm_join(dir, stored);
    if (spelling) *spelling = stored;
    return noErr;
  }
  path = fm_join(dir, name);
  if (spelling) *spelling = name;
  return fnfErr;
}

OSErr fm_spec_path(const FSSpec *spec, std::string &path, std::string *spelling) {
  if (!spec) return paramErr;
  return fm_spec_path(spec->vRefNum, spec->parID, fm_native_name(spec->name), path, spelling);
}

}  // namespace tbx

using namespace tbx;

extern "C" {

OSErr FSMakeFSSpec(int16_t vRefNum, int32_t dirID, ConstStr255Param fileName, FSSpec *spec) {
  if (!spec) return paramErr;
  std::string name = fm_native_name(fileName), path, spelling;
  spec->vRefNum = vRefNum ? vRefNum : (int16_t)kTbRootVRefNum;
  spec->parID = dirID;
  pstr_assign(spec->name, pstr_string(fileName));
  OSErr err = fm_spec_path(spec->vRefNum, dirID, name, path, &spelling);
  if (err == noErr && !name.empty()) fm_set_name(spec->name, spelling);
  return err;
}

OSErr ASI_HFSpec(const FSSpec *spec, char *out, int32_t size) {
  if (!out || size <= 0) return paramErr;
  out[0] = 0;
  std::string path;
  OSErr err = fm_spec_path(spec, path);
  if (err != noErr && err != fnfErr) return err;
  std::string text = fm_system_text(path);
  if ((int32_t)text.size() >= size) return bdNamErr;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return noErr;
}

OSErr ASI_DirIDFromPath(const char *path, int16_t *vRefNum, int32_t *dirID) {
  if (!path) return paramErr;
  std::string real;
  OSErr err = fm_resolve_dir(fm_native_text(path), real);
  if (err != noErr) return err;
  int32_t id = fm_register_dir(real);
  if (!id) return dirFulErr;
  if (vRefNum) *vRefNum = kTbRootVRefNum;
  if (dirID) *dirID = id;
  return noErr;
}

OSErr ASI_FullPathToFSSpec(const char *cpath, FSSpec *spec) {
  if (!cpath || !spec) return paramErr;
  std::string path = fm_native_text(cpath);
  if (path.empty() || path[0] != '/') return nsvErr;  // not on the one volume
  spec->vRefNum = kTbRootVRefNum;
  spec->name[0] = 0;
  while (path.size() > 1 && path.back() == '/' && path[path.size() - 2] == '/') path.pop_back();
  if (path.back() == '/') {  // a folder itself
    std::string real;
    OSErr err = fm_resolve_dir(path, real);
    if (err != noErr) return err;
    spec->parID = fm_register_dir(real);
    return spec->parID ? (OSErr)noErr : (OSErr)dirFulErr;
  }
  size_t slash = path.find_last_of('/');
  std::string parent = slash == 0 ? "/" : path.substr(0, slash);
  std::string leaf = path.substr(slash + 1);
  if (fm_system_text(leaf).size() > 255) return bdNamErr;
  std::string real;
  OSErr err = fm_resolve_dir(parent, real);
  if (err != noErr) return err == fnfErr ? (OSErr)dirNFErr : err;  // the folder is missing
  spec->parID = fm_register_dir(real);
  if (!spec->parID) return dirFulErr;
  std::string spelling;
  bool exists = fm_find_entry(real, leaf, spelling);
  fm_set_name(spec->name, exists ? spelling : leaf);
  return exists ? (OSErr)noErr : (OSErr)fnfErr;
}

}  // extern "C"

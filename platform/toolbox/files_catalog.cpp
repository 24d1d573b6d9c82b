// File Manager over POSIX: folders get stable directory ids (keyed by their canonical path),
// specs name entries in folders, refnums stand for open descriptors, symbolic links are aliases.
#include "toolbox/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int32_t kFirstDirID = 3;
constexpr int kMaxRefNums = 32767;
constexpr const char *kTypeAttr = "user.kel.type";
constexpr const char *kCreatorAttr = "user.kel.creator";
constexpr uint32_t kTimeOffset1904 = 2082844800u;  // seconds from 1904 to 1970

struct DirTable {
  std::mutex lock;
  std::unordered_map<std::string, int32_t> ids;
  std::unordered_map<int32_t, std::string> paths;
  int32_t next = kFirstDirID;
  // Sorted listings of folders being read by index, taken at index 1.
  std::map<int32_t, std::vector<std::string>> listings;
};

DirTable &dirs() {
  static DirTable t;
  return t;
}

struct RefTable {
  std::mutex lock;
  std::vector<int> fds;  // refnum n is fds[n - 1]; -1 when free
};

RefTable &refs() {
  static RefTable t;
  return t;
}

std::string pstr(ConstStr255Param p) {
  if (!p) return std::string();
  return std::string(reinterpret_cast<const char *>(p + 1), p[0]);
}

void set_pstr(StringPtr out, const std::string &s) {
  if (!out) return;
  size_t n = std::min<size_t>(s.size(), 255);
  out[0] = static_cast<uint8_t>(n);
  std::memcpy(out + 1, s.data(), n);
}

std::string join(const std::string &dir, const std::string &name) {
  if (name.empty()) return dir;
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

std::string last_component(const std::string &path) {
  if (path == "/") return std::string();
  size_t p = path.find_last_of('/');
  return p == std::string::npos ? path : path.substr(p + 1);
}

OSErr last_error() { return tb_oserr_from_errno(errno); }

int ascii_lower(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

bool same_ignoring_case(const std::string &a, const std::string &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (ascii_lower((unsigned char)a[i]) != ascii_lower((unsigned char)b[i])) return false;
  return true;
}

// The fixed order of a folder's entries: ASCII case-insensitive, then by bytes.
bool listing_before(const std::string &a, const std::string &b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; i++) {
    int x = ascii_lower((unsigned char)a[i]), y = ascii_lower((unsigned char)b[i]);
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

OSErr read_listing(const std::string &dir, std::vector<std::string> &out) {
  DIR *d = opendir(dir.c_str());
  if (!d) return last_error();
  out.clear();
  while (struct dirent *e = readdir(d)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    out.emplace_back(e->d_name);
  }
  closedir(d);
  std::sort(out.begin(), out.end(), listing_before);
  return noErr;
}

// The entry of a folder that a name stands for: the exact name when it exists, else the one
// entry whose name matches ignoring case (documents made where names ignore case name files
// that way); two such entries count as none. Sets spelling to the stored name when found.
bool find_entry(const std::string &dir, const std::string &name, std::string &spelling) {
  struct stat st;
  if (lstat(join(dir, name).c_str(), &st) == 0) {
    spelling = name;
    return true;
  }
  if (errno != ENOENT || name.find('/') != std::string::npos) return false;
  DIR *d = opendir(dir.c_str());
  if (!d) return false;
  int found = 0;
  while (struct dirent *e = readdir(d)) {
    if (same_ignoring_case(e->d_name, name) && found++ == 0) spelling = e->d_name;
  }
  closedir(d);
  return found == 1;
}

int32_t register_dir(const std::string &real) {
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

bool dir_path(int16_t vRefNum, int32_t dirID, std::string &out) {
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

// A folder's canonical path, trying each missing component ignoring case.
OSErr resolve_dir(const std::string &path, std::string &real) {
  if (path.empty() || path[0] != '/') return nsvErr;
  char buf[PATH_MAX];
  if (realpath(path.c_str(), buf)) {
    struct stat st;
    if (stat(buf, &st) != 0) return last_error();
    if (!S_ISDIR(st.st_mode)) return dirNFErr;
    real = buf;
    return noErr;
  }
  if (errno != ENOENT) return last_error();
  std::string cur = "/";
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string comp = path.substr(i, j - i);
    i = j + 1;
    if (comp.empty() || comp == ".") continue;
    std::string spelling = comp;
    if (comp != ".." && !find_entry(cur, comp, spelling)) return fnfErr;
    if (!realpath(join(cur, spelling).c_str(), buf)) return last_error();
    cur = buf;
  }
  struct stat st;
  if (stat(cur.c_str(), &st) != 0) return last_error();
  if (!S_ISDIR(st.st_mode)) return dirNFErr;
  real = cur;
  return noErr;
}

// The native name of a spec's entry. noErr when the entry exists (the path then uses its
// stored spelling), fnfErr when it does not (the path uses the name as given).
OSErr spec_path(int16_t vRefNum, int32_t dirID, const std::string &name, std::string &path,
                std::string *spelling = nullptr) {
  std::string dir;
  if (!dir_path(vRefNum, dirID, dir)) return dirNFErr;
  if (name.empty()) {
    path = dir;
    if (spelling) *spelling = last_component(dir);
    return noErr;
  }
  std::string stored;
  if (find_entry(dir, name, stored)) {
    path = join(dir, stored);
    if (spelling) *spelling = stored;
    return noErr;
  }
  path = join(dir, name);
  if (spelling) *spelling = name;
  return fnfErr;
}

OSErr spec_path(const FSSpec *spec, std::string &path, std::string *spelling = nullptr) {
  if (!spec) return paramErr;
  return spec_path(spec->vRefNum, spec->parID, pstr(spec->name), path, spelling);
}

uint32_t read_code_attr(const std::string &path, const char *attr) {
  uint8_t b[4];
  if (getxattr(path.c_str(), attr, b, 4) != 4) return 0;
  return TB_FOURCC(b[0], b[1], b[2], b[3]);
}

// Types and creators have no home in POSIX files; an extended attribute keeps them where the
// file system allows it, and they read as 0 elsewhere.
void write_code_attr(const std::string &path, const char *attr, uint32_t code) {
  if (code == 0) {
    removexattr(path.c_str(), attr);
    return;
  }
  uint8_t b[4] = {(uint8_t)(code >> 24), (uint8_t)(code >> 16), (uint8_t)(code >> 8), (uint8_t)code};
  setxattr(path.c_str(), attr, b, 4, 0);
}

void finder_info(const std::string &path, const struct stat &st, FInfo *info) {
  std::memset(info, 0, sizeof *info);
  if (S_ISLNK(st.st_mode)) {
    info->fdFlags = kIsAlias;
  } else if (S_ISREG(st.st_mode)) {
    info->fdType = read_code_attr(path, kTypeAttr);
    info->fdCreator = read_code_attr(path, kCreatorAttr);
  }
}

void fill_catinfo(CInfoPBRec *pb, const std::string &path, const struct stat &st, int32_t parID) {
  pb->ioFlAttrib = S_ISDIR(st.st_mode) ? kioFlAttribDirMask : 0;
  finder_info(path, st, &pb->ioFlFndrInfo);
  pb->ioDrDirID = 0;
  if (S_ISDIR(st.st_mode)) {
    char buf[PATH_MAX];
    if (realpath(path.c_str(), buf)) pb->ioDrDirID = register_dir(buf);
  }
  pb->ioFlParID = parID;
  pb->ioFlLgLen = st.st_size > INT32_MAX ? INT32_MAX : (int32_t)st.st_size;
  pb->ioFlCrDat = tb_seconds_from_time(st.st_ctime);
  pb->ioFlMdDat = tb_seconds_from_time(st.st_mtime);
}

int fd_of(int16_t refNum) {
  RefTable &t = refs();
  std::lock_guard<std::mutex> g(t.lock);
  if (refNum < 1 || refNum > (int)t.fds.size()) return -1;
  return t.fds[refNum - 1];
}

OSErr write_all(int fd, const char *p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    p += w;
    n -= (size_t)w;
  }
  return noErr;
}

// The POSIX time of Toolbox seconds: the inverse of tb_seconds_from_time, with the offset from
// UTC in force at that date (not today's, which differs across a daylight-saving change).
time_t time_from_seconds(uint32_t secs) {
  int64_t local = (int64_t)secs - kTimeOffset1904;
  time_t t = (time_t)local;
  for (int i = 0; i < 2; i++) {
    struct tm lt;
    long offset = localtime_r(&t, &lt) ? lt.tm_gmtoff : 0;
    t = (time_t)(local - offset);
  }
  return t;
}

}  // namespace

extern "C" {

uint32_t tb_seconds_from_time(time_t t) {
  struct tm lt;
  long offset = localtime_r(&t, &lt) ? lt.tm_gmtoff : 0;
  return (uint32_t)((int64_t)t + offset + kTimeOffset1904);
}

OSErr tb_cstr_to_pstr(const char *s, Str255 out) {
  size_t n = s ? std::strlen(s) : 0;
  if (n > 255) {
    out[0] = 0;
    return bdNamErr;
  }
  out[0] = (uint8_t)n;
  if (n) std::memcpy(out + 1, s, n);
  return noErr;
}

void tb_pstr_to_cstr(ConstStr255Param p, char *out) {
  size_t n = p ? p[0] : 0;
  if (n) std::memcpy(out, p + 1, n);
  out[n] = 0;
}

OSErr FSMakeFSSpec(int16_t vRefNum, int32_t dirID, ConstStr255Param fileName, FSSpec *spec) {
  if (!spec) return paramErr;
  std::string name = pstr(fileName), path, spelling;
  spec->vRefNum = vRefNum ? vRefNum : (int16_t)kTbRootVRefNum;
  spec->parID = dirID;
  set_pstr(spec->name, name);
  OSErr err = spec_path(spec->vRefNum, dirID, name, path, &spelling);
  if (err == noErr) set_pstr(spec->name, name.empty() ? name : spelling);
  return err;
}

OSErr ASI_HFSpec(const FSSpec *spec, char *out, int32_t size) {
  if (!out || size <= 0) return paramErr;
  out[0] = 0;
  std::string path;
  OSErr err = spec_path(spec, path);
  if (err != noErr && err != fnfErr) return err;
  if ((int32_t)path.size() >= size) return bdNamErr;
  std::memcpy(out, path.c_str(), path.size() + 1);
  return noErr;
}

OSErr ASI_DirIDFromPath(const char *path, int16_t *vRefNum, int32_t *dirID) {
  if (!path) return paramErr;
  std::string real;
  OSErr err = resolve_dir(path, real);
  if (err != noErr) return err;
  int32_t id = register_dir(real);
  if (!id) return dirFulErr;
  if (vRefNum) *vRefNum = kTbRootVRefNum;
  if (dirID) *dirID = id;
  return noErr;
}

OSErr ASI_FullPathToFSSpec(const char *cpath, FSSpec *spec) {
  if (!cpath || !spec) return paramErr;
  std::string path = cpath;
  if (path.empty() || path[0] != '/') return nsvErr;  // not on the one volume
  spec->vRefNum = kTbRootVRefNum;
  spec->name[0] = 0;
  while (path.size() > 1 && path.back() == '/' && path[path.size() - 2] == '/') path.pop_back();
  if (path.back() == '/') {  // a folder itself
    std::string real;
    OSErr err = resolve_dir(path, real);
    if (err != noErr) return err;
    spec->parID = register_dir(real);
    return spec->parID ? (OSErr)noErr : (OSErr)dirFulErr;
  }
  size_t slash = path.find_last_of('/');
  std::string parent = slash == 0 ? "/" : path.substr(0, slash);
  std::string leaf = path.substr(slash + 1);
  if (leaf.size() > 255) return bdNamErr;
  std::string real;
  OSErr err = resolve_dir(parent, real);
  if (err != noErr) return err == fnfErr ? (OSErr)dirNFErr : err;  // the folder is missing
  spec->parID = register_dir(real);
  if (!spec->parID) return dirFulErr;
  std::string spelling;
  bool exists = find_entry(real, leaf, spelling);
  set_pstr(spec->name, exists ? spelling : leaf);
  return exists ? (OSErr)noErr : (OSErr)fnfErr;
}

OSErr PBGetCatInfoSync(CInfoPBRec *pb) {
  if (!pb) return paramErr;
  std::string dir, path, name;
  int16_t vol = pb->ioVRefNum ? pb->ioVRefNum : (int16_t)kTbRootVRefNum;
  if (!dir_path(vol, pb->ioDirID, dir)) return pb->ioResult = dirNFErr;
  int32_t parID = pb->ioDirID;
  struct stat st;
  // An empty name by name stands for the folder itself, as index -1 does: it lies in its parent.
  if (pb->ioFDirIndex < 0 || (pb->ioFDirIndex == 0 && (!pb->ioNamePtr || pb->ioNamePtr[0] == 0))) {
    path = dir;
    name = last_component(dir);
    char buf[PATH_MAX];
    std::string parent = dir.substr(0, dir.find_last_of('/'));
    if (parent.empty()) parent.assign(1, '/');
    parID = dir == "/" ? (int32_t)fsRtParID : (realpath(parent.c_str(), buf) ? register_dir(buf) : 0);
  } else if (pb->ioFDirIndex == 0) {
    OSErr err = spec_path(vol, pb->ioDirID, pstr(pb->ioNamePtr), path, &name);
    if (err != noErr) return pb->ioResult = err;
  } else {
    // The listing is taken at index 1 and kept while the folder is read by index, so the
    // order stays fixed whatever happens to the folder meanwhile.
    DirTable &t = dirs();
    bool have;
    {
      std::lock_guard<std::mutex> g(t.lock);
      have = pb->ioFDirIndex != 1 && t.listings.count(pb->ioDirID);
    }
    if (!have) {
      std::vector<std::string> listing;
      OSErr err = read_listing(dir, listing);
      if (err != noErr) return pb->ioResult = err;
      std::lock_guard<std::mutex> g(t.lock);
      t.listings[pb->ioDirID] = std::move(listing);
    }
    for (;;) {
      {
        std::lock_guard<std::mutex> g(t.lock);
        auto &listing = t.listings[pb->ioDirID];
        if ((size_t)pb->ioFDirIndex > listing.size()) {
          t.listings.erase(pb->ioDirID);
          return pb->ioResult = fnfErr;
        }
        name = listing[pb->ioFDirIndex - 1];
      }
      path = join(dir, name);
      if (lstat(path.c_str(), &st) == 0) break;
      if (errno != ENOENT) return pb->ioResult = last_error();
      // Gone since the listing was taken: it leaves the listing, so that this index and the
      // later ones go on with the entries after it. An error here would end the reading and
      // lose them all.
      std::lock_guard<std::mutex> g(t.lock);
      auto it = t.listings.find(pb->ioDirID);
      if (it == t.listings.end()) continue;
      auto &listing = it->second;
      if ((size_t)pb->ioFDirIndex <= listing.size() && listing[pb->ioFDirIndex - 1] == name)
        listing.erase(listing.begin() + (pb->ioFDirIndex - 1));
    }
  }
  if (pb->ioFDirIndex <= 0 && lstat(path.c_str(), &st) != 0) return pb->ioResult = last_error();
  fill_catinfo(pb, path, st, parID);
  set_pstr(pb->ioNamePtr, name);
  return pb->ioResult = noErr;
}

OSErr ResolveAliasFile(FSSpec *spec, Boolean /*resolveAliasChains*/, Boolean *targetIsFolder,
                       Boolean *wasAliased) {
  if (targetIsFolder) *targetIsFolder = 0;
  if (wasAliased) *wasAliased = 0;
  std::string path;
  OSErr err = spec_path(spec, path);
  if (err != noErr) return err;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return last_error();
  if (!S_ISLNK(st.st_mode)) {
    if (targetIsFolder) *targetIsFolder = S_ISDIR(st.st_mode);
    return noErr;
  }
  // A link is followed to its end; a dangling or looping one has no target.
  char buf[PATH_MAX];
  if (!realpath(path.c_str(), buf) || stat(buf, &st) != 0) return fnfErr;
  FSSpec target;
  std::string real = buf;
  if (real == "/") {
    target.vRefNum = kTbRootVRefNum;
    target.parID = fsRtDirID;
    target.name[0] = 0;
  } else if ((err = ASI_FullPathToFSSpec(buf, &target)) != noErr) {
    return err;
  }
  *spec = target;
  if (targetIsFolder) *targetIsFolder = S_ISDIR(st.st_mode);
  if (wasAliased) *wasAliased = 1;
  return noErr;
}

OSErr FSpOpenDF(const FSSpec *spec, SignedByte permission, int16_t *refNum) {
  if (refNum) *refNum = 0;
  std::string path;
  OSErr err = spec_path(spec, path);
  if (err != noErr) return err;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return last_error();
  if (S_ISDIR(st.st_mode)) return fnfErr;
  // Opened without waiting (a named pipe would wait for its other end, and stop the program
  // if nobody comes); reads and writes then wait as usual.
  constexpr int kOpen = O_CLOEXEC | O_NONBLOCK;
  int fd;
  switch (permission) {
    case fsRdPerm: fd = open(path.c_str(), O_RDONLY | kOpen); break;
    case fsWrPerm: fd = open(path.c_str(), O_WRONLY | kOpen); break;
    case fsRdWrPerm: fd = open(path.c_str(), O_RDWR | kOpen); break;
    default:  // the current permission: read and write where allowed, else read
      fd = open(path.c_str(), O_RDWR | kOpen);
      if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
        fd = open(path.c_str(), O_RDONLY | kOpen);
  }
  if (fd < 0) return last_error();
  int fl = fcntl(fd, F_GETFL);
  if (fl < 0 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
    OSErr err = last_error();
    close(fd);
    return err;
  }
  RefTable &t = refs();
  std::lock_guard<std::mutex> g(t.lock);
  size_t slot = 0;
  while (slot < t.fds.size() && t.fds[slot] >= 0) slot++;
  if (slot == t.fds.size()) {
    if ((int)slot >= kMaxRefNums) {
      close(fd);
      return tmfoErr;
    }
    t.fds.push_back(-1);
  }
  t.fds[slot] = fd;
  if (refNum) *refNum = (int16_t)(slot + 1);
  return noErr;
}

int tb_refnum_fd(int16_t refNum) { return fd_of(refNum); }

OSErr FSClose(int16_t refNum) {
  RefTable &t = refs();
  int fd;
  {
    std::lock_guard<std::mutex> g(t.lock);
    if (refNum < 1 || refNum > (int)t.fds.size() || t.fds[refNum - 1] < 0) return rfNumErr;
    fd = t.fds[refNum - 1];
    t.fds[refNum - 1] = -1;
  }
  return close(fd) == 0 ? (OSErr)noErr : last_error();
}

OSErr FSRead(int16_t refNum, int32_t *count, void *buffer) {
  int fd = fd_of(refNum);
  if (fd < 0) return rfNumErr;
  if (!count || *count < 0 || (*count > 0 && !buffer)) return paramErr;
  int32_t want = *count, got = 0;
  while (got < want) {
    ssize_t r = read(fd, static_cast<char *>(buffer) + got, (size_t)(want - got));
    if (r < 0) {
      if (errno == EINTR) continue;
      *count = got;
      return last_error();
    }
    if (r == 0) break;
    got += (int32_t)r;
  }
  *count = got;
  return got < want ? (OSErr)eofErr : (OSErr)noErr;
}

OSErr FSWrite(int16_t refNum, int32_t *count, const void *buffer) {
  int fd = fd_of(refNum);
  if (fd < 0) return rfNumErr;
  if (!count || *count < 0 || (*count > 0 && !buffer)) return paramErr;
  int32_t done = 0;
  while (done < *count) {
    ssize_t w = write(fd, static_cast<const char *>(buffer) + done, (size_t)(*count - done));
    if (w < 0) {
      if (errno == EINTR) continue;
      *count = done;
      return last_error();
    }
    done += (int32_t)w;
  }
  return noErr;
}

OSErr GetEOF(int16_t refNum, int32_t *logEOF) {
  int fd = fd_of(refNum);
  if (fd < 0) return rfNumErr;
  struct stat st;
  if (fstat(fd, &st) != 0) return last_error();
  if (st.st_size > INT32_MAX) return posErr;  // beyond what a 32-bit length can say
  if (logEOF) *logEOF = (int32_t)st.st_size;
  return noErr;
}

OSErr SetEOF(int16_t refNum, int32_t logEOF) {
  int fd = fd_of(refNum);
  if (fd < 0) return rfNumErr;
  if (logEOF < 0) return paramErr;
  return ftruncate(fd, logEOF) == 0 ? (OSErr)noErr : last_error();
}

OSErr GetFPos(int16_t refNum, int32_t *filePos) {
  int fd = fd_of(refNum);
  if (fd < 0) return rfNumErr;
  off_t p = lseek(fd, 0, SEEK_CUR);
  if (p < 0) return last_error();
  if (p > INT32_MAX) return posErr;
  if (filePos) *filePos = (int32_t)p;
  return noErr;
}

OSErr SetFPos(int16_t refNum, int16_t posMode, int32_t posOff) {
  int fd = fd_of(refNum);
  if (fd < 0) return rfNumErr;
  int whence;
  switch (posMode) {
    case fsAtMark: return noErr;
    case fsFromStart: whence = SEEK_SET; break;
    case fsFromLEOF: whence = SEEK_END; break;
    case fsFromMark: whence = SEEK_CUR; break;
    default: return paramErr;
  }
  return lseek(fd, posOff, whence) < 0 ? (OSErr)posErr : (OSErr)noErr;
}

OSErr FlushVol(ConstStr255Param, int16_t) { return noErr; }

OSErr FSpCreate(const FSSpec *spec, OSType creator, OSType fileType, int16_t) {
  std::string path;
  if (!spec || spec->name[0] == 0) return bdNamErr;
  OSErr err = spec_path(spec, path);
  if (err == noErr) return dupFNErr;
  if (err != fnfErr) return err;
  int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return last_error();
  close(fd);
  write_code_attr(path, kTypeAttr, fileType);
  write_code_attr(path, kCreatorAttr, creator);
  return noErr;
}

OSErr FSpDelete(const FSSpec *spec) {
  std::string path;
  if (!spec || spec->name[0] == 0) return bdNamErr;
  OSErr err = spec_path(spec, path);
  if (err != noErr) return err;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return last_error();
  int r = S_ISDIR(st.st_mode) ? rmdir(path.c_str()) : unlink(path.c_str());
  return r == 0 ? (OSErr)noErr : last_error();
}

OSErr FSpGetFInfo(const FSSpec *spec, FInfo *info) {
  std::string path;
  OSErr err = spec_path(spec, path);
  if (err != noErr) return err;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return last_error();
  if (S_ISDIR(st.st_mode)) return fnfErr;  // folders have no file information
  if (info) finder_info(path, st, info);
  return noErr;
}

OSErr FSpSetFInfo(const FSSpec *spec, const FInfo *info) {
  std::string path;
  OSErr err = spec_path(spec, path);
  if (err != noErr) return err;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return last_error();
  if (S_ISDIR(st.st_mode)) return fnfErr;
  if (info && S_ISREG(st.st_mode)) {
    write_code_attr(path, kTypeAttr, info->fdType);
    write_code_attr(path, kCreatorAttr, info->fdCreator);
  }
  return noErr;
}

OSErr FSpDirCreate(const FSSpec *spec, int16_t, int32_t *createdDirID) {
  std::string path;
  if (!spec || spec->name[0] == 0) return bdNamErr;
  OSErr err = spec_path(spec, path);
  if (err == noErr) return dupFNErr;
  if (err != fnfErr) return err;
  if (mkdir(path.c_str(), 0777) != 0) return last_error();
  char buf[PATH_MAX];
  int32_t id = realpath(path.c_str(), buf) ? register_dir(buf) : 0;
  if (createdDirID) *createdDirID = id;
  return noErr;
}

// The path and status of the item a parameter block names.
static OSErr param_block_stat(HParamBlockRec *pb, std::string &path, struct stat &st) {
  OSErr err = spec_path(pb->ioVRefNum ? pb->ioVRefNum : (int16_t)kTbRootVRefNum, pb->ioDirID,
                        pstr(pb->ioNamePtr), path);
  if (err != noErr) return err;
  if (lstat(path.c_str(), &st) != 0) return last_error();
  return noErr;
}

OSErr PBHGetFInfoSync(HParamBlockRec *pb) {
  if (!pb) return paramErr;
  std::string path;
  struct stat st;
  if (OSErr err = param_block_stat(pb, path, st)) return pb->ioResult = err;
  finder_info(path, st, &pb->ioFlFndrInfo);
  pb->ioFlCrDat = tb_seconds_from_time(st.st_ctime);
  pb->ioFlMdDat = tb_seconds_from_time(st.st_mtime);
  return pb->ioResult = noErr;
}

// Sets the type, creator and modification date; POSIX keeps no settable creation date.
OSErr PBHSetFInfoSync(HParamBlockRec *pb) {
  if (!pb) return paramErr;
  std::string path;
  struct stat st;
  if (OSErr err = param_block_stat(pb, path, st)) return pb->ioResult = err;
  if (S_ISREG(st.st_mode)) {
    write_code_attr(path, kTypeAttr, pb->ioFlFndrInfo.fdType);
    write_code_attr(path, kCreatorAttr, pb->ioFlFndrInfo.fdCreator);
    struct timespec times[2];
    times[0].tv_nsec = UTIME_OMIT;
    times[0].tv_sec = 0;
    times[1].tv_sec = time_from_seconds(pb->ioFlMdDat);
    times[1].tv_nsec = 0;
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return pb->ioResult = last_error();
  }
  return pb->ioResult = noErr;
}

// Copies a file into a folder; dupFNErr when the copy's name is taken. A copy that fails
// part way is removed, so no partial file is left under the new name.
OSErr PBHCopyFileSync(HParamBlockRec *pb) {
  if (!pb) return paramErr;
  std::string src, dstdir;
  OSErr err = spec_path(pb->ioVRefNum ? pb->ioVRefNum : (int16_t)kTbRootVRefNum, pb->ioDirID,
                        pstr(pb->ioNamePtr), src);
  if (err != noErr) return pb->ioResult = err;
  if (!dir_path(pb->ioDstVRefNum ? pb->ioDstVRefNum : (int16_t)kTbRootVRefNum, pb->ioNewDirID, dstdir))
    return pb->ioResult = dirNFErr;
  std::string name = pb->ioCopyName ? pstr(pb->ioCopyName) : last_component(src);
  if (name.empty()) return pb->ioResult = bdNamErr;
  std::string spelling;
  if (find_entry(dstdir, name, spelling)) return pb->ioResult = dupFNErr;
  std::string dst = join(dstdir, name);
  int in = open(src.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);  // a pipe must not wait here
  if (in < 0) return pb->ioResult = last_error();
  struct stat st;
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(in);
    return pb->ioResult = fnfErr;
  }
  int out = open(dst.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0777);
  if (out < 0) {
    err = last_error();
    close(in);
    return pb->ioResult = err;
  }
  char buf[65536];
  err = noErr;
  for (;;) {
    ssize_t r = read(in, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      err = last_error();
      break;
    }
    if (r == 0) break;
    if ((err = write_all(out, buf, (size_t)r)) != noErr) break;
  }
  close(in);
  if (close(out) != 0 && err == noErr) err = last_error();
  if (err != noErr) {
    unlink(dst.c_str());
    return pb->ioResult = err;
  }
  write_code_attr(dst, kTypeAttr, read_code_attr(src, kTypeAttr));
  write_code_attr(dst, kCreatorAttr, read_code_attr(src, kCreatorAttr));
  return pb->ioResult = noErr;
}

OSErr tb_fsp_replace(const FSSpec *src, const FSSpec *dst) {
  std::string from, to;
  OSErr err = spec_path(src, from);
  if (err != noErr) return err;
  if (!dst || dst->name[0] == 0) return bdNamErr;
  err = spec_path(dst, to);
  if (err != noErr && err != fnfErr) return err;
  // The replacement takes the old file's permissions and is on disk before it takes the name,
  // so a crash leaves the old file or the whole new one.
  int fd = open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return last_error();
  struct stat old;
  if (err == noErr && stat(to.c_str(), &old) == 0) fchmod(fd, old.st_mode & 07777);
  if (fsync(fd) != 0) {
    err = last_error();
    close(fd);
    return err;
  }
  close(fd);
  return rename(from.c_str(), to.c_str()) == 0 ? (OSErr)noErr : last_error();
}

}  // extern "C"

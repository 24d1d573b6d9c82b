// File Manager catalog: entries by name and by index in a fixed order, Finder information
// (types and creators in extended attributes), aliases (symbolic links), creating, deleting,
// copying and replacing entries.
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
#include <vector>

#include "files_internal.h"

namespace {

using namespace tbx;

// An entry of a listing: its name and the kind readdir gave (DT_UNKNOWN where the file
// system gives none).
struct Listed {
  std::string name;
  unsigned char kind;
};

// Sorted listings of folders being read by index, taken at index 1.
struct Listings {
  std::mutex lock;
  std::map<int32_t, std::vector<Listed>> folders;
};

Listings &listings() {
  static Listings l;
  return l;
}

int ascii_lower(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// The fixed order of a folder's entries: ASCII case-insensitive, then by bytes.
bool listing_before(const Listed &first, const Listed &second) {
  const std::string &a = first.name, &b = second.name;
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; i++) {
    int x = ascii_lower((unsigned char)a[i]), y = ascii_lower((unsigned char)b[i]);
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

OSErr read_listing(const std::string &dir, std::vector<Listed> &out) {
  DIR *d = opendir(dir.c_str());
  if (!d) return fm_last_error();
  out.clear();
  while (struct dirent *e = readdir(d)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    out.push_back(Listed{e->d_name, e->d_type});
  }
  closedir(d);
  std::sort(out.begin(), out.end(), listing_before);
  return noErr;
}

constexpr const char *kTypeAttr = "user.kel.type";
constexpr const char *kCreatorAttr = "user.kel.creator";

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

}  // namespace

namespace tbx {

void fm_write_codes(const std::string &path, uint32_t type, uint32_t creator) {
  write_code_attr(path, kTypeAttr, type);
  write_code_attr(path, kCreatorAttr, creator);
}

void fm_copy_codes(const std::string &from, const std::string &to) {
  fm_write_codes(to, read_code_attr(from, kTypeAttr), read_code_attr(from, kCreatorAttr));
}

void fm_finder_info(const std::string &path, const struct stat &st, FInfo *info) {
  std::memset(info, 0, sizeof *info);
  if (S_ISLNK(st.st_mode)) {
    info->fdFlags = kIsAlias;
  } else if (S_ISREG(st.st_mode)) {
    info->fdType = read_code_attr(path, kTypeAttr);
    info->fdCreator = read_code_attr(path, kCreatorAttr);
  }
}

void fm_fill_catinfo(CInfoPBRec *pb, const std::string &path, const struct stat &st, int32_t parID,
                     bool canonical, bool codes) {
  pb->ioFlAttrib = S_ISDIR(st.st_mode) ? kioFlAttribDirMask : 0;
  if (codes) {
    fm_finder_info(path, st, &pb->ioFlFndrInfo);
  } else {
    std::memset(&pb->ioFlFndrInfo, 0, sizeof pb->ioFlFndrInfo);
    if (S_ISLNK(st.st_mode)) pb->ioFlFndrInfo.fdFlags = kIsAlias;
  }
  pb->ioDrDirID = 0;
  if (S_ISDIR(st.st_mode)) {
    char buf[PATH_MAX];
    if (canonical)
      pb->ioDrDirID = fm_register_dir(path);
    else if (realpath(path.c_str(), buf))
      pb->ioDrDirID = fm_register_dir(buf);
  }
  pb->ioFlParID = parID;
  pb->ioFlLgLen = st.st_size > INT32_MAX ? INT32_MAX : (int32_t)st.st_size;
  pb->ioFlCrDat = tb_seconds_from_time(st.st_ctime);
  pb->ioFlMdDat = tb_seconds_from_time(st.st_mtime);
}

}  // namespace tbx

using namespace tbx;

extern "C" {

OSErr tb_fsp_catinfo(const FSSpec *spec, CInfoPBRec *pb, Str255 name) {
  if (!spec || !pb || !name) return paramErr;
  std::memcpy(name, spec->name, (size_t)spec->name[0] + 1);
  *pb = CInfoPBRec{};
  pb->ioNamePtr = name;
  pb->ioVRefNum = spec->vRefNum;
  pb->ioDirID = spec->parID;
  pb->ioFDirIndex = spec->name[0] ? 0 : -1;
  return PBGetCatInfoSync(pb);
}

// The catalog information of an entry. Kinds only (by index): an entry the listing already
// knows as neither folder nor link is told as a plain file without looking at it, and no
// file's Finder information is read, for walks that only look for folders and links.
static OSErr catinfo(CInfoPBRec *pb, bool kinds_only) {
  if (!pb) return paramErr;
  std::string dir, path, name;
  int16_t vol = pb->ioVRefNum ? pb->ioVRefNum : (int16_t)kTbRootVRefNum;
  if (!fm_dir_path(vol, pb->ioDirID, dir)) return pb->ioResult = dirNFErr;
  int32_t parID = pb->ioDirID;
  struct stat st;
  // A registered folder's path is resolved, and so are its leading parts and the entries
  // listed in it that lstat calls folders: those need no second resolving.
  bool canonical = pb->ioFDirIndex != 0;
  // An empty name by name stands for the folder itself, as index -1 does: it lies in its parent.
  if (pb->ioFDirIndex < 0 || (pb->ioFDirIndex == 0 && (!pb->ioNamePtr || pb->ioNamePtr[0] == 0))) {
    canonical = true;
    path = dir;
    name = fm_last_component(dir);
    std::string parent = dir.substr(0, dir.find_last_of('/'));
    if (parent.empty()) parent.assign(1, '/');
    parID = dir == "/" ? (int32_t)fsRtParID : fm_register_dir(parent);
  } else if (pb->ioFDirIndex == 0) {
    OSErr err = fm_spec_path(vol, pb->ioDirID, fm_native_name(pb->ioNamePtr), path, &name);
    if (err != noErr) return pb->ioResult = err;
  } else {
    // The listing is taken at index 1 and kept while the folder is read by index, so the
    // order stays fixed whatever happens to the folder meanwhile.
    Listings &t = listings();
    bool have;
    {
      std::lock_guard<std::mutex> g(t.lock);
      have = pb->ioFDirIndex != 1 && t.folders.count(pb->ioDirID);
    }
    if (!have) {
      std::vector<Listed> listing;
      OSErr err = read_listing(dir, listing);
      if (err != noErr) return pb->ioResult = err;
      std::lock_guard<std::mutex> g(t.lock);
      t.folders[pb->ioDirID] = std::move(listing);
    }
    for (;;) {
      unsigned char kind;
      {
        std::lock_guard<std::mutex> g(t.lock);
        auto &listing = t.folders[pb->ioDirID];
        if ((size_t)pb->ioFDirIndex > listing.size()) {
          t.folders.erase(pb->ioDirID);
          return pb->ioResult = fnfErr;
        }
        name = listing[pb->ioFDirIndex - 1].name;
        kind = listing[pb->ioFDirIndex - 1].kind;
      }
      path = fm_join(dir, name);
      if (kinds_only && kind != DT_UNKNOWN && kind != DT_DIR && kind != DT_LNK) {
        pb->ioFlAttrib = 0;
        pb->ioFlFndrInfo = FInfo{};
        pb->ioDrDirID = 0;
        pb->ioFlParID = parID;
        pb->ioFlLgLen = 0;
        pb->ioFlCrDat = pb->ioFlMdDat = 0;
        fm_set_name(pb->ioNamePtr, name);
        return pb->ioResult = noErr;
      }
      if (lstat(path.c_str(), &st) == 0) break;
      if (errno != ENOENT) return pb->ioResult = fm_last_error();
      // Gone since the listing was taken: it leaves the listing, so that this index and the
      // later ones go on with the entries after it. An error here would end the reading and
      // lose them all.
      std::lock_guard<std::mutex> g(t.lock);
      auto it = t.folders.find(pb->ioDirID);
      if (it == t.folders.end()) continue;
      auto &listing = it->second;
      if ((size_t)pb->ioFDirIndex <= listing.size() && listing[pb->ioFDirIndex - 1].name == name)
        listing.erase(listing.begin() + (pb->ioFDirIndex - 1));
    }
  }
  if (pb->ioFDirIndex <= 0 && lstat(path.c_str(), &st) != 0) return pb->ioResult = fm_last_error();
  fm_fill_catinfo(pb, path, st, parID, canonical, !kinds_only);
  fm_set_name(pb->ioNamePtr, name);
  return pb->ioResult = noErr;
}

OSErr PBGetCatInfoSync(CInfoPBRec *pb) { return catinfo(pb, false); }

OSErr tb_catinfo_kind(CInfoPBRec *pb) { return catinfo(pb, true); }

OSErr ResolveAliasFile(FSSpec *spec, Boolean /*resolveAliasChains*/, Boolean *targetIsFolder,
                       Boolean *wasAliased) {
  if (targetIsFolder) *targetIsFolder = 0;
  if (wasAliased) *wasAliased = 0;
  std::string path;
  OSErr err = fm_spec_path(spec, path);
  if (err != noErr) return err;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return fm_last_error();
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

OSErr FSpCreate(const FSSpec *spec, OSType creator, OSType fileType, int16_t) {
  std::string path;
  if (!spec || spec->name[0] == 0) return bdNamErr;
  OSErr err = fm_spec_path(spec, path);
  if (err == noErr) return dupFNErr;
  if (err != fnfErr) return err;
  int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return fm_last_error();
  close(fd);
  fm_write_codes(path, fileType, creator);
  return noErr;
}

OSErr FSpDelete(const FSSpec *spec) {
  std::string path;
  if (!spec || spec->name[0] == 0) return bdNamErr;
  OSErr err = fm_spec_path(spec, path);
  if (err != noErr) return err;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return fm_last_error();
  int r = S_ISDIR(st.st_mode) ? rmdir(path.c_str()) : unlink(path.c_str());
  return r == 0 ? (OSErr)noErr : fm_last_error();
}

OSErr FSpGetFInfo(const FSSpec *spec, FInfo *info) {
  std::string path;
  OSErr err = fm_spec_path(spec, path);
  if (err != noErr) return err;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return fm_last_error();
  if (S_ISDIR(st.st_mode)) return fnfErr;  // folders have no file information
  if (info) fm_finder_info(path, st, info);
  return noErr;
}

OSErr FSpSetFInfo(const FSSpec *spec, const FInfo *info) {
  std::string path;
  OSErr err = fm_spec_path(spec, path);
  if (err != noErr) return err;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return fm_last_error();
  if (S_ISDIR(st.st_mode)) return fnfErr;
  if (info && S_ISREG(st.st_mode)) fm_write_codes(path, info->fdType, info->fdCreator);
  return noErr;
}

OSErr FSpDirCreate(const FSSpec *spec, int16_t, int32_t *createdDirID) {
  std::string path;
  if (!spec || spec->name[0] == 0) return bdNamErr;
  OSErr err = fm_spec_path(spec, path);
  if (err == noErr) return dupFNErr;
  if (err != fnfErr) return err;
  if (mkdir(path.c_str(), 0777) != 0) return fm_last_error();
  char buf[PATH_MAX];
  int32_t id = realpath(path.c_str(), buf) ? fm_register_dir(buf) : 0;
  if (createdDirID) *createdDirID = id;
  return noErr;
}

// The path and status of the item a parameter block names.
static OSErr param_block_stat(HParamBlockRec *pb, std::string &path, struct stat &st) {
  OSErr err = fm_spec_path(pb->ioVRefNum ? pb->ioVRefNum : (int16_t)kTbRootVRefNum, pb->ioDirID,
                        fm_native_name(pb->ioNamePtr), path);
  if (err != noErr) return err;
  if (lstat(path.c_str(), &st) != 0) return fm_last_error();
  return noErr;
}

OSErr PBHGetFInfoSync(HParamBlockRec *pb) {
  if (!pb) return paramErr;
  std::string path;
  struct stat st;
  if (OSErr err = param_block_stat(pb, path, st)) return pb->ioResult = err;
  fm_finder_info(path, st, &pb->ioFlFndrInfo);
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
    fm_write_codes(path, pb->ioFlFndrInfo.fdType, pb->ioFlFndrInfo.fdCreator);
    struct timespec times[2];
    times[0].tv_nsec = UTIME_OMIT;
    times[0].tv_sec = 0;
    times[1].tv_sec = fm_time_from_seconds(pb->ioFlMdDat);
    times[1].tv_nsec = 0;
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return pb->ioResult = fm_last_error();
  }
  return pb->ioResult = noErr;
}

// Copies a file into a folder; dupFNErr when the copy's name is taken. A copy that fails
// part way is removed, so no partial file is left under the new name.
OSErr PBHCopyFileSync(HParamBlockRec *pb) {
  if (!pb) return paramErr;
  std::string src, dstdir;
  OSErr err = fm_spec_path(pb->ioVRefNum ? pb->ioVRefNum : (int16_t)kTbRootVRefNum, pb->ioDirID,
                        fm_native_name(pb->ioNamePtr), src);
  if (err != noErr) return pb->ioResult = err;
  if (!fm_dir_path(pb->ioDstVRefNum ? pb->ioDstVRefNum : (int16_t)kTbRootVRefNum, pb->ioNewDirID, dstdir))
    return pb->ioResult = dirNFErr;
  std::string name = pb->ioCopyName ? fm_native_name(pb->ioCopyName) : fm_last_component(src);
  if (name.empty()) return pb->ioResult = bdNamErr;
  std::string spelling;
  if (fm_find_entry(dstdir, name, spelling)) return pb->ioResult = dupFNErr;
  std::string dst = fm_join(dstdir, name);
  int in = fm_open_regular(src, &err);  // a pipe must not wait here
  if (in < 0) return pb->ioResult = err;
  struct stat st;
  if (fstat(in, &st) != 0) {
    err = fm_last_error();
    close(in);
    return pb->ioResult = err;
  }
  int out = open(dst.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0777);
  if (out < 0) {
    err = fm_last_error();
    close(in);
    return pb->ioResult = err;
  }
  err = fm_read_all(in, [&](const uint8_t *p, size_t n) {
    return fm_write_all(out, reinterpret_cast<const char *>(p), n);
  });
  close(in);
  if (close(out) != 0 && err == noErr) err = fm_last_error();
  if (err != noErr) {
    unlink(dst.c_str());
    return pb->ioResult = err;
  }
  fm_copy_codes(src, dst);
  return pb->ioResult = noErr;
}

OSErr tb_fsp_replace(const FSSpec *src, const FSSpec *dst) {
  std::string from, to, target;
  OSErr err = fm_spec_path(src, from);
  if (err != noErr) return err;
  if (!dst || dst->name[0] == 0) return bdNamErr;
  err = fm_spec_path(dst, to);
  if (err != noErr && err != fnfErr) return err;
  // A link in the destination's place is written through: its target is replaced and the
  // link stays. The replacement takes the old file's permissions and is on disk before it
  // takes the name, so a crash leaves the old file or the whole new one.
  if ((err = fm_write_target(to, target)) != noErr) return err;
  int fd = open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return fm_last_error();
  err = fm_rename_over(fd, from, target);
  close(fd);
  return err;
}

}  // extern "C"

// File Manager open files: refnums stand for open descriptors; reading, writing and
// positioning them; and whole-file reads and writes for the toolbox's own readers and writers.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <functional>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "files_internal.h"
#include "platsys/folders.h"

namespace {

using namespace tbx;

constexpr int kMaxRefNums = 32767;

struct RefTable {
  std::mutex lock;
  std::vector<int> fds;  // refnum n is fds[n - 1]; -1 when free
};

RefTable &refs() {
  static RefTable t;
  return t;
}

int fd_of(int16_t refNum) {
  RefTable &t = refs();
  std::lock_guard<std::mutex> g(t.lock);
  if (refNum < 1 || refNum > (int)t.fds.size()) return -1;
  return t.fds[refNum - 1];
}


// A private name beside a file: made with O_EXCL and O_NOFOLLOW, so nothing already there is
// truncated or followed. Created as a plain create would (the umask applies).
int make_temporary(const std::string &path, std::string &temp) {
  static std::atomic<uint32_t> counter{0};
  size_t slash = path.find_last_of('/');
  for (int attempt = 0; attempt < 100; attempt++) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%d.%u.%lx", (int)getpid(), (unsigned)++counter, (unsigned long)now.tv_nsec);
    temp = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + suffix;
    int fd = open(temp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

namespace tbx {

// Opens a regular file for reading without waiting (a named pipe would wait for its other
// end, and reading it would never end); anything else is refused.
int fm_open_regular(const std::string &path, OSErr *err) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *err = fm_last_error();
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *err = fnfErr;
    close(fd);
    return -1;
  }
  return fd;
}

OSErr fm_read_all(int fd, const std::function<OSErr(const uint8_t *, size_t)> &sink) {
  uint8_t buf[65536];
  for (;;) {
    ssize_t r = read(fd, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return fm_last_error();
    if (r == 0) return noErr;
    if (OSErr err = sink(buf, size_t(r))) return err;
  }
}

OSErr fm_write_all(int fd, const char *p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return fm_last_error();
    }
    p += w;
    n -= (size_t)w;
  }
  return noErr;
}

OSErr fm_write_target(const std::string &path, std::string &target) {
  struct stat st;
  target = path;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return noErr;
  char buf[PATH_MAX];
  if (!realpath(path.c_str(), buf)) return fnfErr;
  target = buf;
  return noErr;
}

OSErr fm_read_file(const std::string &path, std::vector<uint8_t> &out) {
  OSErr err = noErr;
  int fd = fm_open_regular(path, &err);
  if (fd < 0) return err;
  out.clear();
  err = fm_read_all(fd, [&](const uint8_t *p, size_t n) -> OSErr {
    if (out.size() + n > size_t(INT32_MAX)) return posErr;  // beyond what a 32-bit size can say
    out.insert(out.end(), p, p + n);
    return noErr;
  });
  close(fd);
  return err;
}

// A file directly in this process's private temporary folder ("kel-", the process id, "-" and
// six characters, in the temporary folder): it goes at quit, or at the next start-up after a
// crash, so it never has to reach the disk.
static bool in_private_temp(const std::string &path) {
  char base[4096];
  if (sysfolders_temp(base, sizeof base)) return false;
  const std::string prefix = std::string(base) + "/kel-" + std::to_string(getpid()) + "-";
  if (path.compare(0, prefix.size(), prefix) != 0) return false;
  const size_t slash = path.find('/', prefix.size());
  return slash == prefix.size() + 6 && path.find('/', slash + 1) == std::string::npos;
}

OSErr fm_write_new_file(const std::string &path, const std::vector<uint8_t> &bytes) {
  int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return fm_last_error();
  OSErr err = fm_write_all(fd, reinterpret_cast<const char *>(bytes.data()), bytes.size());
  // Syncing waits for the disk's journal (tens of milliseconds at start-up, where the scratch
  // resource file is made); only files that must outlive a crash are synced.
  if (err == noErr && !in_private_temp(path) && fsync(fd) != 0) err = fm_last_error();
  if (close(fd) != 0 && err == noErr) err = fm_last_error();
  if (err != noErr) unlink(path.c_str());  // a cut file would be taken for a damaged one
  return err;
}

OSErr fm_rename_over(int fd, const std::string &from, const std::string &to) {
  struct stat old;
  if (stat(to.c_str(), &old) == 0 && fchmod(fd, old.st_mode & 07777) != 0) return fm_last_error();
  if (fsync(fd) != 0) return fm_last_error();
  return rename(from.c_str(), to.c_str()) == 0 ? (OSErr)noErr : fm_last_error();
}

OSErr fm_replace_file(const std::string &path, const std::vector<uint8_t> &bytes) {
  std::string target, temp;
  OSErr err = fm_write_target(path, target);
  if (err != noErr) return err;
  int fd = make_temporary(target, temp);
  if (fd < 0) return fm_last_error();
  // A replaced file keeps its type and creator (and, below, its permissions).
  struct stat st;
  if (stat(target.c_str(), &st) == 0) fm_copy_codes(target, temp);
  err = fm_write_all(fd, reinterpret_cast<const char *>(bytes.data()), bytes.size());
  if (err == noErr) err = fm_rename_over(fd, temp, target);
  if (close(fd) != 0 && err == noErr) err = fm_last_error();
  if (err != noErr) unlink(temp.c_str());
  return err;
}

}  // namespace tbx

extern "C" {

OSErr FSpOpenDF(const FSSpec *spec, SignedByte permission, int16_t *refNum) {
  if (refNum) *refNum = 0;
  std::string path;
  OSErr err = fm_spec_path(spec, path);
  if (err != noErr) return err;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return fm_last_error();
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
  if (fd < 0) return fm_last_error();
  int fl = fcntl(fd, F_GETFL);
  if (fl < 0 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
    OSErr err = fm_last_error();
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
  return close(fd) == 0 ? (OSErr)noErr : fm_last_error();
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
      return fm_last_error();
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
      return fm_last_error();
    }
    done += (int32_t)w;
  }
  return noErr;
}

OSErr GetEOF(int16_t refNum, int32_t *logEOF) {
  int fd = fd_of(refNum);
  if (fd < 0) return rfNumErr;
  struct stat st;
  if (fstat(fd, &st) != 0) return fm_last_error();
  if (st.st_size > INT32_MAX) return posErr;  // beyond what a 32-bit length can say
  if (logEOF) *logEOF = (int32_t)st.st_size;
  return noErr;
}

OSErr SetEOF(int16_t refNum, int32_t logEOF) {
  int fd = fd_of(refNum);
  if (fd < 0) return rfNumErr;
  if (logEOF < 0) return paramErr;
  return ftruncate(fd, logEOF) == 0 ? (OSErr)noErr : fm_last_error();
}

OSErr GetFPos(int16_t refNum, int32_t *filePos) {
  int fd = fd_of(refNum);
  if (fd < 0) return rfNumErr;
  off_t p = lseek(fd, 0, SEEK_CUR);
  if (p < 0) return fm_last_error();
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

}  // extern "C"

// The platform's folders on Linux: /proc/self/exe, the XDG base folders and the temporary folder.
#include "platsys/folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// Finds the platform's folders from environment variables, /proc and the password database, and
// manages the temporary folders made below them. Names leave through copy_out, which hands over a
// whole name or fails. The private temporary folder is made lazily and remembered in private_dir
// under private_lock, so later calls answer the same folder until it is removed. Its name carries
// the process id, which lets a later sweep by sysfolders_removestaletemp tell whether its owner
// still runs.
int copy_out(const std::string &s, char *out, size_t size) {
  if (!out || size == 0) return -1;
  // The NUL needs a byte too: a name of 10 characters needs a size of 11. An empty name counts as
  // a failure, so callers pass "" to clear out and get -1 in one step.
  if (s.empty() || s.size() >= size) {
    out[0] = 0;
    return -1;
  }
  std::memcpy(out, s.c_str(), s.size() + 1);
  return 0;
}

std::string home() {
  const char *h = std::getenv("HOME");
  if (h && h[0] == '/') return h;
  struct passwd *pw = getpwuid(getuid());
  return pw && pw->pw_dir ? pw->pw_dir : "";
}

// An XDG base folder: the variable when it holds an absolute name, else the default under home.
std::string xdg(const char *var, const char *fallback) {
  const char *v = std::getenv(var);
  if (v && v[0] == '/') return v;
  std::string h = home();
  return h.empty() ? "" : h + fallback;
}

std::mutex private_lock;
std::string private_dir;

}  // namespace

extern "C" {

int sysfolders_program(char *out, size_t size) {
  char buf[4096];
  // readlink adds no NUL, so one byte of the buffer is held back for it.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return copy_out("", out, size);
  buf[n] = 0;
  return copy_out(buf, out, size);
}

int sysfolders_appdata(char *out, size_t size) { return copy_out(xdg("XDG_CONFIG_HOME", "/.config"), out, size); }

int sysfolders_userdata(char *out, size_t size) {
  return copy_out(xdg("XDG_DATA_HOME", "/.local/share"), out, size);
}

int sysfolders_temp(char *out, size_t size) {
  const char *t = std::getenv("TMPDIR");
  return copy_out(t && t[0] == '/' ? t : "/tmp", out, size);
}

int sysfolders_current(char *out, size_t size) {
  char buf[4096];
  return getcwd(buf, sizeof buf) ? copy_out(buf, out, size) : -1;
}

int sysfolders_privatetemp(char *out, size_t size) {
  std::lock_guard<std::mutex> g(private_lock);
  if (private_dir.empty()) {
    char base[4096];
    // sysfolders_temp takes no lock, so it can be called while private_lock is held.
    if (sysfolders_temp(base, sizeof base)) return copy_out("", out, size);
    std::string tmpl = std::string(base) + "/kel-" + std::to_string(getpid()) + "-XXXXXX";
    // mkdtemp writes the chosen characters into tmpl itself. private_dir is set only after it
    // succeeds, so a failed call is tried afresh next time.
    if (!mkdtemp(tmpl.data())) return copy_out("", out, size);
    private_dir = tmpl;
  }
  return copy_out(private_dir, out, size);
}

void sysfolders_removeprivatetemp(int only_if_empty) {
  std::lock_guard<std::mutex> g(private_lock);
  if (private_dir.empty()) return;
  if (only_if_empty) {
    // While files remain, rmdir fails and the name is kept, so the folder stays in use and a later
    // call can still remove it.
    if (rmdir(private_dir.c_str()) == 0) private_dir.clear();
    return;
  }
  sysfolders_emptyandremove(private_dir.c_str());
  private_dir.clear();
}

int sysfolders_removestaletemp(void) {
  char base[4096];
  if (sysfolders_temp(base, sizeof base)) return 0;
  DIR *d = opendir(base);
  if (!d) return 0;
  int removed = 0;
  // The closing "-" matters: for process 120 it keeps "kel-1205-a1B2c3" from passing as this
  // process's own.
  const std::string own = "kel-" + std::to_string(getpid()) + "-";
  while (struct dirent *e = readdir(d)) {
    // "kel-", the process id, "-" and the six characters mkdtemp chose.
    const char *name = e->d_name;
    if (std::strncmp(name, "kel-", 4) != 0 || !std::strncmp(name, own.c_str(), own.size())) continue;
    char *end = nullptr;
    const long pid = std::strtol(name + 4, &end, 10);
    // "kel-120-a1B2c3" passes, with end on the second "-" and six characters after it. A name such
    // as "kel-1000" has no second "-" and is left alone.
    if (pid <= 0 || end == name + 4 || *end != '-' || std::strlen(end + 1) != 6) continue;
    // Only a folder of this user's, never through a link, and only once its process is gone.
    struct stat st;
    if (fstatat(dirfd(d), name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
      continue;
    // Signal 0 only tests for the process. ESRCH alone proves it gone; EPERM means that it exists
    // under another user.
    if (kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
    if (sysfolders_emptyandremove((std::string(base) + "/" + name).c_str()) == 0) ++removed;
  }
  closedir(d);
  return removed;
}

int sysfolders_maketempfolder(const char *prefix, char *out, size_t size) {
  char base[4096];
  if (!prefix || std::strchr(prefix, '/') || sysfolders_temp(base, sizeof base)) return copy_out("", out, size);
  std::string tmpl = std::string(base) + "/" + prefix + "XXXXXX";
  if (!mkdtemp(tmpl.data())) return copy_out("", out, size);
  if (copy_out(tmpl, out, size)) {
    // The caller never learns the name, so the new folder would otherwise stay behind.
    rmdir(tmpl.c_str());
    return -1;
  }
  return 0;
}

int sysfolders_emptyandremove(const char *folder) {
  if (!folder || !folder[0]) return -1;
  // Only the entries of the folder itself go, through its descriptor, never following a link.
  int dfd = open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dfd < 0) return -1;
  // On success the stream owns dfd and closedir closes it; only the failing branch closes it
  // directly.
  if (DIR *d = fdopendir(dfd)) {
    while (struct dirent *e = readdir(d)) {
      if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
      // Without AT_REMOVEDIR this fails on a subfolder, which then makes the rmdir below fail too.
      unlinkat(dirfd(d), e->d_name, 0);
    }
    closedir(d);
  } else {
    close(dfd);
  }
  return rmdir(folder) == 0 ? 0 : -1;
}

}  // extern "C"

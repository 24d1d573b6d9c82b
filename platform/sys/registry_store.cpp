// The registry store: name=value lines in one file per key, replaced atomically.
#include "platsys/registry.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platsys/folders.h"

namespace {

// Stores named 32-bit values in one text file per key, under a folder whose name is made from the
// key. A get reads the file into a map and looks the name up; a set makes the folders, reads the
// map, changes one entry and replaces the file. This mutex is held over that whole read, change
// and write, as two threads setting different names could otherwise each write back a map without
// the other's value.
std::mutex lock;

std::string sanitise(const char *key) {
  std::string s = key ? key : "";
  for (char &c : s) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (!(std::isalnum(u) || c == ' ' || c == '.' || c == '_' || c == '-')) c = '-';
  }
  // The key becomes one path component: "a/b" has turned into "a-b" above, and an empty key
  // becomes "-", ".." becomes "-..".
  if (s.empty() || s == "." || s == "..") s = "-" + s;
  return s;
}

bool folder_of(const char *key, std::string *folder) {
  char base[4096];
  if (sysfolders_appdata(base, sizeof base) != 0) return false;
  *folder = std::string(base) + "/Orrelwick/" + sanitise(key) + " Preferences";
  return true;
}

bool make_folders(const std::string &path) {
  // Each prefix that ends before a slash is made in turn, then the full path: "/a/b" gives "/a" at
  // i = 2 and "/a/b" at i = 4. Starting at 1 skips the root, and a folder that exists already is
  // no failure.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    const std::string part = path.substr(0, i);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

std::map<std::string, uint32_t> read_all(const std::string &file) {
  std::map<std::string, uint32_t> values;
  FILE *f = std::fopen(file.c_str(), "r");
  if (!f) return values;
  char line[1024];
  while (std::fgets(line, sizeof line, f)) {
    char *eq = std::strchr(line, '=');
    if (!eq || eq == line) continue;
    *eq = 0;
    char *end = nullptr;
    // strtoul sets errno on overflow but does not clear it, so an old error would reject a good
    // line.
    errno = 0;
    const unsigned long v = std::strtoul(eq + 1, &end, 10);
    // Lines that are not a name and a 32-bit decimal value are skipped, not trusted.
    if (errno || end == eq + 1 || (*end && *end != '\n') || v > 0xFFFFFFFFul) continue;
    // The '=' was overwritten with a null, so line now holds just the name; of duplicate names the
    // last one wins.
    values[line] = uint32_t(v);
  }
  std::fclose(f);
  return values;
}

bool write_all(const std::string &folder, const std::string &file, const std::map<std::string, uint32_t> &values) {
  std::string text;
  for (const auto &[name, v] : values) text += name + "=" + std::to_string(v) + "\n";
  // mkstemp fills in the X's in place, and the same folder lets rename replace the file in one
  // step.
  std::string tmp = folder + "/.registry.XXXXXX";
  int fd = mkstemp(tmp.data());
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (ok && done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += size_t(n);
  }
  ok = ok && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && rename(tmp.c_str(), file.c_str()) == 0;
  if (!ok) unlink(tmp.c_str());
  return ok;
}

}  // namespace

extern "C" {

int sysreg_path(const char *key, char *out, size_t size) {
  std::string folder;
  if (!out || !folder_of(key, &folder)) return -1;
  const std::string file = folder + "/registry.txt";
  if (file.size() >= size) return -1;
  std::memcpy(out, file.c_str(), file.size() + 1);
  return 0;
}

int sysreg_get_dword(const char *key, const char *name, uint32_t *value) {
  std::string folder;
  if (!name || !value || !folder_of(key, &folder)) return -1;
  std::lock_guard<std::mutex> g(lock);
  const auto values = read_all(folder + "/registry.txt");
  const auto it = values.find(name);
  if (it == values.end()) return -1;
  *value = it->second;
  return 0;
}

int sysreg_set_dword(const char *key, const char *name, uint32_t value) {
  std::string folder;
  // A '=' or line break would change how the line is read back. The length limit keeps a line
  // within read_all's buffer: 900 for the name, 1 for '=', up to 10 digits and the line break make
  // 912 of 1024.
  if (!name || !*name || std::strpbrk(name, "=\r\n") || std::strlen(name) > 900 || !folder_of(key, &folder)) return -1;
  std::lock_guard<std::mutex> g(lock);
  if (!make_folders(folder)) return -1;
  const std::string file = folder + "/registry.txt";
  auto values = read_all(file);
  values[name] = value;
  return write_all(folder, file, values) ? 0 : -1;
}

}  // extern "C"

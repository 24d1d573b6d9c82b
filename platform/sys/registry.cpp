// The runtime's registry values in a text store of the user's configuration folder.
#include "platsys/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platsys/folders.h"

namespace {

// Keeps 32-bit values in a text file, one line per value, with root, key, name and decimal number
// split by tabs. Both entry points first read the whole file into a vector of these records; a set
// then changes or appends a record and writes the whole vector back through a temporary file.
// Nothing is cached between calls, so a get sees what the file holds at that moment.
struct Value {
  std::string root, key, name;
  uint32_t value;
};

std::string store_folder() {
  char base[4096];
  if (sysfolders_appdata(base, sizeof base)) return "";
  return std::string(base) + "/Orrelwick";
}

// Keys and names are one line each: a tab or line break in them would split the line.
bool plain(const char *s) {
  if (!s) return false;
  for (; *s; s++)
    if (*s == '\t' || *s == '\n' || *s == '\r') return false;
  return true;
}

bool load(std::vector<Value> &out) {
  std::string folder = store_folder();
  if (folder.empty()) return false;
  std::ifstream in(folder + "/registry.txt");
  if (!in) return true;  // no store: no values
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    std::string part;
    while (std::getline(ss, part, '\t')) f.push_back(part);
    // A line with nothing after its last tab yields three parts and is dropped here. Dropped lines
    // never reach the vector, so the next save writes the file without them.
    if (f.size() != 4) continue;
    char *end = nullptr;
    unsigned long v = std::strtoul(f[3].c_str(), &end, 10);
    if (end == f[3].c_str() || *end || v > 0xffffffffUL) continue;
    out.push_back(Value{f[0], f[1], f[2], (uint32_t)v});
  }
  return true;
}

bool save(const std::vector<Value> &values) {
  std::string folder = store_folder();
  if (folder.empty()) return false;
  mkdir(folder.substr(0, folder.rfind('/')).c_str(), 0700);  // the configuration folder, when missing
  mkdir(folder.c_str(), 0700);
  // The temporary lies in the target's own folder so that rename can replace the target in one
  // step; the process id keeps two processes off each other's temporary.
  std::string target = folder + "/registry.txt", temp = target + ".new-" + std::to_string(getpid());
  std::string text;
  for (const auto &v : values) text += v.root + "\t" + v.key + "\t" + v.name + "\t" + std::to_string(v.value) + "\n";
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // A short write counts as failure, and fsync comes before the rename so that the target's name
  // is not given to data still waiting to be written.
  bool ok = write(fd, text.data(), text.size()) == (ssize_t)text.size() && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (ok) ok = rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

}  // namespace

extern "C" {

int32_t sysregistry_getdword(const char *key, int32_t root, const char *name, uint32_t *value) {
  std::vector<Value> values;
  if (!plain(key) || !plain(name) || !value || !load(values)) return SYSREGISTRY_E_FAIL;
  std::string r = std::to_string(root);
  for (const auto &v : values)
    if (v.root == r && v.key == key && v.name == name) {
      *value = v.value;
      return 0;
    }
  return SYSREGISTRY_E_FAIL;
}

int32_t sysregistry_setdword(const char *key, int32_t root, const char *name, uint32_t value) {
  std::vector<Value> values;
  if (!plain(key) || !plain(name) || !load(values)) return SYSREGISTRY_E_FAIL;
  std::string r = std::to_string(root);
  bool found = false;
  // The loop goes on after a match, so duplicate lines all take the new value; get reads the
  // first.
  for (auto &v : values)
    if (v.root == r && v.key == key && v.name == name) {
      v.value = value;
      found = true;
    }
  if (!found) values.push_back(Value{r, key, name, value});
  return save(values) ? 0 : SYSREGISTRY_E_FAIL;
}

}  // extern "C"

// Finding a loaded module by its file's name, among the dynamic linker's list of loaded objects.
#include "platsys/module_loaded.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>

namespace {

struct Search {
  const char *filename;
  std::string found;  // the first match's name as the linker keeps it
};

int visit(struct dl_phdr_info *info, size_t, void *data) {
  auto *s = static_cast<Search *>(data);
  const char *name = info->dlpi_name;
  if (!name || name[0] != '/') return 0;  // the program itself and the vDSO have no such name
  const char *last = std::strrchr(name, '/') + 1;
  if (std::strcmp(last, s->filename)) return 0;
  s->found = name;
  return 1;
}

}  // namespace

void *platsys_module_loaded(const char *filename, char *path, unsigned size) {
  if (path && size) path[0] = 0;
  if (!filename || !*filename || std::strchr(filename, '/')) return nullptr;
  Search s{filename, {}};
  // The list is walked under the linker's lock; the module is opened after, outside it.
  dl_iterate_phdr(visit, &s);
  if (s.found.empty()) return nullptr;
  // Already loaded: this only counts one more user of it (it went away meanwhile: null).
  void *m = dlopen(s.found.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  if (m && path && size && s.found.size() < size) std::memcpy(path, s.found.c_str(), s.found.size() + 1);
  return m;
}

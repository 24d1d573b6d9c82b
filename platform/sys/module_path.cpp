// The file a loaded module came from, through the dynamic linker.
#include "platsys/module_path.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <cstring>

int platsys_module_pathof(const void *address, char *buf, unsigned size) {
  Dl_info info;
  if (!buf || !size || !dladdr(address, &info) || !info.dli_fname) return -1;
  // The name as the module was opened: made absolute, links resolved.
  char full[PATH_MAX];
  if (!realpath(info.dli_fname, full)) return -1;
  const size_t n = std::strlen(full);
  if (n >= size) return -1;
  std::memcpy(buf, full, n + 1);
  return 0;
}

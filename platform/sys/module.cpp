// Loadable modules through the dynamic linker.
#include "platsys/module.h"

#include <dlfcn.h>

#include <cstdio>

void *platsys_module_open(const char *path, char *reason, unsigned size) {
  if (reason && size) reason[0] = 0;
  // Only an absolute name: a bare name would send the dynamic linker through its own search.
  if (!path || path[0] != '/') {
    if (reason && size) std::snprintf(reason, size, "not an absolute name");
    return nullptr;
  }
  void *m = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!m && reason && size) {
    const char *why = dlerror();
    std::snprintf(reason, size, "%s", why ? why : "unknown reason");
  }
  return m;
}

void *platsys_module_entry(void *module, const char *name) { return module ? dlsym(module, name) : nullptr; }

void platsys_module_close(void *module) {
  if (module) dlclose(module);
}

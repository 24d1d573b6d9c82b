// The plug-in shell: the file an audio plug-in host loads. Its entry hands the host's callback
// and the shell's own file name to the plug-in helper library and returns the helper's answer;
// the file also carries the plug-in's parameter description (MPF2) and its stored collective
// of patchers (KL@C), found through kel_resource_get.
//
// The helper is bound on the first call of the entry that finds it, and every later call goes
// to the same helper. A helper already loaded in the process (a file named sembrolib.so, loaded
// by the host or by another plug-in) is the one used, and the install folder is then not looked
// up. Otherwise it is opened by its absolute name, <install folder>/support/sembrolib.so: the
// install folder is VREKKO_INSTALLDIR when set, else the shell's own folder. The host's library
// search path and environment are left alone. A helper that cannot be opened, or has no entry,
// gives the host a null answer and a line on standard error: a host takes null for "not a
// plug-in", where a failed load must not bring it down. The shell lets go of its helper when the
// host unloads it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platsys/module.h"
#include "platsys/module_loaded.h"
#include "platsys/module_path.h"
#include "plugin/kel_rsrc.h"
#include "plugin/sembro.h"

// The directory and payloads, placed in the kel_rsrc section by vrekko_rsrc.S.
extern "C" const unsigned char vrekko_rsrc_begin[] __attribute__((visibility("hidden")));
extern "C" const unsigned char vrekko_rsrc_end[] __attribute__((visibility("hidden")));

extern "C" __attribute__((visibility("default"))) void *vrekko_main(void *callback) __asm__("main");
extern "C" __attribute__((visibility("default"))) const void *kel_resource_get(uint32_t type, const char *name,
                                                                               uint32_t *size);

namespace {

// An address inside this file: the entry's own name may bind to the host program's "main".
const char vrekko_anchor = 0;

const char kHelperFile[] = "sembrolib.so";

// Calls of the entry may come from several of the host's threads at once.
std::mutex helper_lock;
void *helper_module;
sembro_load_fn helper_entry;

// The helper the process already has, or the one in the install folder; null with the error
// line posted. The absolute name goes in path.
void *helper_open(const std::string &own_path, std::string &path) {
  char loaded[4096];
  if (void *module = platsys_module_loaded(kHelperFile, loaded, sizeof loaded)) {
    path = loaded;
    return module;
  }
  std::string folder;
  if (const char *dir = std::getenv("VREKKO_INSTALLDIR"); dir && *dir) folder = dir;
  else folder = own_path.substr(0, own_path.rfind('/'));
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();  // one trailing separator
  path = folder + "/support/" + kHelperFile;
  char reason[512];
  void *module = platsys_module_open(path.c_str(), reason, sizeof reason);
  if (!module) std::fprintf(stderr, "vrekko: cannot load the plug-in helper %s: %s\n", path.c_str(), reason);
  return module;
}

// The helper's entry, bound on the first call that finds it.
sembro_load_fn helper(const std::string &own_path) {
  std::lock_guard<std::mutex> hold(helper_lock);
  if (helper_entry) return helper_entry;
  std::string path;
  void *module = helper_open(own_path, path);
  if (!module) return nullptr;
  auto entry = (sembro_load_fn)platsys_module_entry(module, "sembro_load");
  if (!entry) {
    std::fprintf(stderr, "vrekko: the plug-in helper %s has no sembro_load\n", path.c_str());
    platsys_module_close(module);
    return nullptr;
  }
  helper_module = module;
  helper_entry = entry;
  return entry;
}

// The host unloads the shell: its hold on the helper goes with it.
__attribute__((destructor)) void helper_release() {
  std::lock_guard<std::mutex> hold(helper_lock);
  helper_entry = nullptr;
  platsys_module_close(helper_module);
  helper_module = nullptr;
}

}  // namespace

void *vrekko_main(void *callback) {
  char own[4096];
  if (platsys_module_pathof(&vrekko_anchor, own, sizeof own)) {
    std::fprintf(stderr, "vrekko: cannot find the plug-in's own file\n");
    return nullptr;
  }
  sembro_load_fn entry = helper(own);
  return entry ? entry(callback, own, 0, 0) : nullptr;
}

const void *kel_resource_get(uint32_t type, const char *name, uint32_t *size) {
  if (!name) return nullptr;
  const char t[5] = {char(type >> 24), char(type >> 16), char(type >> 8), char(type), 0};
  return kel_rsrc_find(vrekko_rsrc_begin, size_t(vrekko_rsrc_end - vrekko_rsrc_begin), t, name, size);
}

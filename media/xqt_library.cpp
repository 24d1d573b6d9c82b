// The QuickTime access layer's library: loading KelQuicktime by its full name in the support
// folder, the use count, the load-failed latch, and binding names into slots.
#include <mutex>
#include <string>
#include <vector>

#include "kel/kel_console.h"
#include "media/media_internal.h"
#include "platsys/module.h"
#include "toolbox/resources.h"

namespace media {
namespace {

constexpr int32_t kImplicitCode = 0xAF0F;  // a load made by a binding: adds no use

struct XqtLibrary {
  std::recursive_mutex lock;
  void *module = nullptr;
  int32_t uses = 0;
  bool latch = false;
  std::string path;  // empty: the support folder's
};

XqtLibrary &lib() {
  static XqtLibrary l;
  return l;
}

std::vector<XqtSlot *> &slots() {
  static std::vector<XqtSlot *> s;
  return s;
}

std::string library_path() {
  XqtLibrary &l = lib();
  return l.path.empty() ? std::string(tb_support_folder()) + "/KelQuicktime.so" : l.path;
}

// Unloads the library; every binding made from it is forgotten first.
void unload() {
  XqtLibrary &l = lib();
  for (XqtSlot *s : slots()) s->fn.store(nullptr, std::memory_order_release);
  platsys_module_close(l.module);
  l.module = nullptr;
  l.uses = 0;
}

}  // namespace

XqtSlot::XqtSlot() {
  static std::mutex m;
  std::lock_guard<std::mutex> g(m);
  slots().push_back(this);
}

void *xqt_bind_raw(XqtSlot &slot, const char *name) {
  XqtLibrary &l = lib();
  std::lock_guard<std::recursive_mutex> g(l.lock);
  if (void *p = slot.fn.load(std::memory_order_acquire)) return p;
  if (XQT_InitializeQTML(kImplicitCode) != 0 || !l.module) return nullptr;
  void *p = platsys_module_entry(l.module, name);
  if (!p) {
    error("Could not load QuickTime function: %s", name);
    return nullptr;
  }
  slot.fn.store(p, std::memory_order_release);
  return p;
}

void xqt_setlibrary(const char *path) {
  std::lock_guard<std::recursive_mutex> g(lib().lock);
  xqt_reset();
  lib().path = path ? path : "";
}

bool xqt_loaded(void) {
  std::lock_guard<std::recursive_mutex> g(lib().lock);
  return lib().module != nullptr;
}

void xqt_reset_caches(void);

void xqt_reset(void) {
  std::lock_guard<std::recursive_mutex> g(lib().lock);
  if (lib().module) unload();
  lib().latch = false;
  xqt_reset_caches();
}

}  // namespace media

using namespace media;

extern "C" {

int16_t XQT_InitializeQTML(int32_t code) {
  XqtLibrary &l = lib();
  std::lock_guard<std::recursive_mutex> g(l.lock);
  if (l.latch) return -1;
  if (l.module) {
    if (code != kImplicitCode) ++l.uses;
    return 0;
  }
  // By its full name only: a bare name would let the dynamic linker search, and load a
  // library of that name from wherever it found one first.
  const std::string path = library_path();
  char reason[512];
  l.module = platsys_module_open(path.c_str(), reason, sizeof reason);
  if (!l.module) {
    error("Unable to load %s.  Error code %d", path.c_str(), 0);
    l.latch = true;
    return -1;
  }
  auto init = reinterpret_cast<int16_t (*)(int32_t)>(platsys_module_entry(l.module, "InitializeQTML"));
  if (!init) {
    // Without its entry the library cannot be started: a failed load, not a loaded library
    // that later calls would take as ready.
    unload();
    l.latch = true;
    return -1;
  }
  const int16_t r = init(0);
  if (r != 0) {
    unload();
    l.latch = true;
    return r;
  }
  ++l.uses;
  return 0;
}

int16_t XQT_TerminateQTML(void) {
  XqtLibrary &l = lib();
  std::lock_guard<std::recursive_mutex> g(l.lock);
  if (!l.module) return 0;
  if (l.uses > 0) --l.uses;
  if (l.uses > 0) return int16_t(l.uses);
  auto term = reinterpret_cast<int16_t (*)(void)>(platsys_module_entry(l.module, "TerminateQTML"));
  if (term) {
    term();
    unload();
  }
  return 0;
}

int16_t XQT_CheckFunPtr(void **slot, const char *name) {
  if (!slot || !name) return 1;
  if (*slot) return 0;
  XqtLibrary &l = lib();
  std::lock_guard<std::recursive_mutex> g(l.lock);
  if (XQT_InitializeQTML(kImplicitCode) != 0 || !l.module) return 1;
  *slot = platsys_module_entry(l.module, name);
  if (!*slot) error("Could not load QuickTime function: %s", name);
  return *slot ? 0 : 1;
}

}  // extern "C"

// The SDL2 backend reached through its module, opened on the first opening of a display. A
// module that cannot be opened leaves the program headless, with a line saying why.
#include <cstdio>
#include <string>

#include "display_internal.h"
#include "display_module.h"
#include "platsys/module.h"
#include "toolbox/resources.h"

namespace {

const DisplayModule *sdl = nullptr;  // kept once opened: SDL2 stays loaded to the end

const DisplayModule *sdl_module() {
  if (sdl) return sdl;
  const std::string path = std::string(tb_support_folder()) + "/" + kDisplaySdlModule;
  char why[512];
  void *module = platsys_module_open(path.c_str(), why, sizeof why);
  auto entry = reinterpret_cast<DisplayModuleEntry>(platsys_module_entry(module, kDisplaySdlEntry));
  if (module && !entry) {
    std::snprintf(why, sizeof why, "it has no entry %s", kDisplaySdlEntry);
    platsys_module_close(module);
  }
  if (!entry) {
    std::fprintf(stderr, "display: cannot load %s: %s; running without a display\n", path.c_str(), why);
    return nullptr;
  }
  sdl = entry();
  return sdl;
}

}  // namespace

bool sdl_open() {
  const DisplayModule *m = sdl_module();
  return m && m->open();
}

void sdl_close() {
  if (sdl) sdl->close();
}

bool sdl_setplacement(int left, int top, int right, int bottom, bool maximised) {
  return sdl && sdl->setplacement(left, top, right, bottom, maximised);
}

bool sdl_placement(int *left, int *top, int *right, int *bottom, bool *maximised) {
  return sdl && sdl->placement(left, top, right, bottom, maximised);
}

bool sdl_settitle(const char *utf8) {
  if (!sdl) return false;
  sdl->settitle(utf8);
  return true;
}

int sdl_monitors(DisplayRect *out, int max) { return sdl ? sdl->monitors(out, max) : -1; }

bool sdl_setframefull(bool on, const DisplayRect *monitor) { return sdl && sdl->setframefull(on, monitor); }

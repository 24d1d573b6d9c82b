// The matrix library, opened at start-up from the support folder beside the program: its
// classes, the "zekra" object and the named matrices of the image classes come with it. The
// program runs on without it.
#include <string>

#include "kel/kel.h"
#include "kernel/kernel_internal.h"
#include "platsys/module.h"
#include "shell/shell_internal.h"
#include "toolbox/resources.h"

void shell_zeklib_load(void) {
  const std::string path = std::string(tb_support_folder()) + "/libzeklib.so";
  char why[512] = "";
  void *module = platsys_module_open(path.c_str(), why, sizeof why);
  auto init = reinterpret_cast<void (*)(void)>(platsys_module_entry(module, "zeklib_init"));
  if (!init) {
    if (kel_verbose) post("zeklib: cannot load %s: %s", path.c_str(), module ? "no entry zeklib_init" : why);
    if (module) platsys_module_close(module);
    return;
  }
  // Kept open to the end: its classes and hooks are in use until the program quits.
  init();
}

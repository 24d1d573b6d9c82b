// A stand-in for the plug-in helper library: records what the shell hands it, checks that the
// shell's resources are reachable through its accessor, and answers with its record, one per
// calling thread (hosts call from several). Built without its entry it is a helper that
// refuses the shell.
#include <cstdio>
#include <cstring>

#include "platsys/module.h"
#include "plugin/sembro.h"

#ifndef SEMBRO_REFUSE
namespace {

thread_local t_sembro_answer answer;

uint32_t fourcc(const char *s) {
  return uint32_t((unsigned char)s[0]) << 24 | uint32_t((unsigned char)s[1]) << 16 |
         uint32_t((unsigned char)s[2]) << 8 | uint32_t((unsigned char)s[3]);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void *sembro_load(void *callback, const char *path, intptr_t a,
                                                                    intptr_t b) {
  std::memset(&answer, 0, sizeof answer);
  std::memcpy(answer.magic, "SEMBRO", 7);
  answer.callback = callback;
  std::snprintf(answer.path, sizeof answer.path, "%s", path ? path : "");
  answer.a = a;
  answer.b = b;
  void *shell = path ? platsys_module_open(path, nullptr, 0) : nullptr;
  if (auto get = (kel_resource_get_fn)platsys_module_entry(shell, "kel_resource_get")) {
    get(fourcc("MPF2"), "VREKKO", &answer.mpf2_size);
    get(fourcc("KL@C"), "VREKKO", &answer.klc_size);
  }
  platsys_module_close(shell);
  return &answer;
}
#endif

// Alerts: the text goes to the shell's message box when the shell has installed one, and to the
// console as an error line while none is installed (as in headless runs).
#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "kel/kel_alert.h"
#include "kel/kel_console.h"
#include "kernel_internal.h"

namespace {
std::atomic<ouchstring_hook> alert_hook{nullptr};
}

void ouchstring_sethook(ouchstring_hook hook) { alert_hook.store(hook); }

extern "C" void ouchstring(const char *fmt, ...) {
  char text[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  if (ouchstring_hook hook = alert_hook.load()) hook(text);
  else error("%s", text);
}

// Debugger output: a length-prefixed message on standard error.
#include <cstdio>

#include "toolbox/resources.h"

extern "C" void DebugStr(ConstStr255Param message) {
  if (!message) return;
  std::fputs("DebugStr: ", stderr);
  std::fwrite(message + 1, 1, message[0], stderr);
  std::fputc('\n', stderr);
}

// The option files "keloptions.txt" and "runoptions.txt": preference files of messages to the
// kel receiver, read once at start-up, each with its default text when it is missing.
#include "kel/kel.h"
#include "kel/kel_filedialog.h"
#include "shell/shell_internal.h"

namespace {

constexpr short kKelOptionsDefault = 333;
constexpr short kRunOptionsDefault = 334;

}  // namespace

void kel_readoptions(short standalone) {
  preferences_read("keloptions.txt", 0, kKelOptionsDefault);
  // A standalone application runs with its own settings, never the runtime's.
  if (!standalone) preferences_read("runoptions.txt", 0, kRunOptionsDefault);
}

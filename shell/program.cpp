// The running program's own values as externals read them: its command line and its file.
#include <string>

#include "kel/kel_app.h"
#include "platsys/folders.h"
#include "shell/shell_internal.h"

namespace {

std::string command_line;

}  // namespace

void main_setcommandline(int argc, char **argv) {
  command_line.clear();
  for (int i = 1; i < argc; i++) {
    if (i > 1) command_line += ' ';
    command_line += argv[i];
  }
}

extern "C" {

void *main_get_instance(void) { return nullptr; }
void *main_get_frame(void) { return nullptr; }
void *main_get_client(void) { return nullptr; }
const char *main_get_commandline(void) { return command_line.c_str(); }

const char *main_get_appfilename(void) {
  // Found once: the program's file does not change while it runs.
  static const std::string name = [] {
    char path[4096];
    return sysfolders_program(path, sizeof path) ? std::string() : std::string(path);
  }();
  return name.c_str();
}

}  // extern "C"

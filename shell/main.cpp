// KelRT: installs the crash report, hands its document to a running instance on a screen or
// else opens the display, then runs the program from start-up to shut-down ("--verbose" shows
// the start-up's status lines and steps on the console).
#include <cstring>
#include <string>

#include "display/display.h"
#include "kernel/kernel_internal.h"
#include "platsys/crash.h"
#include "platsys/folders.h"
#include "platsys/signals.h"
#include "shell/shell_internal.h"

int main(int argc, char **argv) {
  const int headless = display_wants_headless(argc, argv);
  main_setcommandline(argc, argv);
  std::string document;
  for (int i = 1; i < argc; i++) {
    if (!std::strcmp(argv[i], "--headless")) continue;
    if (!std::strcmp(argv[i], "--verbose")) {
      kel_verbose = 1;
      continue;
    }
    if (document.empty() && argv[i][0])  // an empty argument names no document
      document = argv[i];
  }
  // A crash leaves a report and ends the process; nothing of the program runs after it.
  syscrash_install(nullptr);
  document = shell_unquoted(document);
  // A name relative to where the program was started from names a file there.
  char here[4096];
  if (!document.empty() && document[0] != '/' && !sysfolders_current(here, sizeof here))
    document = std::string(here) + "/" + document;
  // On a screen one instance runs: a second one hands its document to it and ends. Headless
  // runs are scripted and each runs on its own.
  const bool screen = !headless && display_available();
  if (screen && shell_handover_begin(document.c_str())) return 0;
  platsys_catchquitsignals();
  // A save past the file-size limit fails with its error and keeps the old file.
  platsys_ignorefilesizesignal();
  // Folders of extracted files that crashed or killed runs could not remove.
  sysfolders_removestaletemp();
  console_echo(1);
  // The frame is made with the application name as its title.
  display_settitle(main_appname());
  const bool shown = display_open(headless) == kDisplaySDL;
  if (shown)
    frame_restoreplacement();
  else
    shell_handover_end();
  const int status = main_startup(document.c_str(), shown);
  console_echo(0);
  return status;
}

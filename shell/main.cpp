// KelRT: starts the runtime in its order, opens the document named on the command line on the
// first visit of the event timer, runs until quit, then shuts down in its order.
#include <cstring>
#include <string>

#include "files/files_internal.h"
#include "kel/kel.h"
#include "kel/kel_fileformat.h"
#include "kel/kel_path.h"
#include "files/xpcoll.h"
#include "kernel/kernel_internal.h"
#include "objects/midi/midi_internal.h"
#include "platsys/folders.h"
#include "platsys/signals.h"
#include "shell/resource_byteswap.h"
#include "shell/shell_internal.h"
#include "toolbox/resources.h"

namespace {

int exit_status = 0;

// The command-line document, opened from the queue once the run loop runs. A document that
// cannot be opened ends a run that has nothing else to show.
void open_commandline(t_object *, t_symbol *s, short, t_atom *) {
  if (shell_opendocument(s->s_name)) {
    exit_status = 1;
    shell_quit();
  }
}

}  // namespace

int main(int argc, char **argv) {
  bool headless = false;
  std::string document;
  for (int i = 1; i < argc; i++) {
    if (!std::strcmp(argv[i], "--headless"))
      headless = true;
    else if (document.empty() && argv[i][0])  // an empty argument names no document
      document = argv[i];
  }
  (void)headless;  // every run is headless: windows are drawn offscreen
  platsys_catchquitsignals();
  console_echo(1);
  InitResources();  // the Toolbox's resources come before the kernel, and our types swap
  tb_resource_setswapproc(resource_byteswap, resource_swaptypes);
  tempresfile_open();
  kel_runtime_init();
  kel_new();
  message_classinit();
  fileformat_init();
  path_init();
  xpcoll_init();
  console_setcreatefile(path_createfile);
  sysmidi_init();
  // Standalone mode: a collective named after the program beside it runs first.
  xpcoll_openstandalone(0, nullptr);
  sched_starttimer();
  kel_settings.eventinterval = 2;
  kel_settings.sleep = 2;
  // One leading and one trailing double quote are not part of the name.
  if (!document.empty() && document.front() == '"') document.erase(0, 1);
  if (!document.empty() && document.back() == '"') document.pop_back();
  // A name relative to where the program was started from names a file there.
  char here[4096];
  if (!document.empty() && document[0] != '/' && !sysfolders_current(here, sizeof here))
    document = std::string(here) + "/" + document;
  if (!document.empty()) {
    // The name is the system's text: the runtime's symbols are in its own character set.
    t_symbol *name = gensym(document.c_str());
    defer_low(nullptr, (method)open_commandline, name, 0, nullptr);
  }
  main_runloop();
  sched_stop();
  tempresfile_close();
  xpcoll_cleartempfolder();
  path_deletetempfiles();
  quittask_runall();
  loader_freeexternals();
  console_echo(0);
  return exit_status;
}

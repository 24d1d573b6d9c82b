// KelRT: installs the crash report, hands its document to a running instance on a screen or
// else opens the display, starts the runtime in its order, opens the document named on the
// command line on the first visit of the event timer, runs until quit, then shuts down in its
// order.
#include <cstring>
#include <string>

#include "files/files_internal.h"
#include "kel/kel.h"
#include "kel/kel_fileformat.h"
#include "kel/kel_path.h"
#include "files/xpcoll.h"
#include "kernel/kernel_internal.h"
#include "objects/midi/midi_internal.h"
#include "display/display.h"
#include "platsys/crash.h"
#include "platsys/folders.h"
#include "platsys/signals.h"
#include "shell/resource_byteswap.h"
#include "shell/shell_internal.h"
#include "toolbox/resources.h"
#include "toolbox/scrap.h"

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
  const int headless = display_wants_headless(argc, argv);
  std::string document;
  for (int i = 1; i < argc; i++) {
    if (!std::strcmp(argv[i], "--headless")) continue;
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
  if (display_open(headless) == kDisplaySDL)
    frame_restoreplacement();
  else
    shell_handover_end();
  InitResources();  // the Toolbox's resources come before the kernel, and our types swap
  tb_resource_setswapproc(resource_byteswap, resource_swaptypes);
  tempresfile_open();
  const short standalone = path_standalonecheck();
  shell_toolbox_init();
  kel_runtime_init();
  kel_new();
  kel_setstandalone(standalone);
  // Quit closes every patcher before the run loop ends.
  shell_setclosewindows(shell_closeallpatchers);
  message_classinit();
  comment_classinit();
  inoutbox_classinit();
  dialogfilter_init();
  fileformat_init();
  xpcoll_init();
  path_setstartup(nullptr, standalone);
  path_init();
  console_setcreatefile(path_createfile);
  boxcolor_init();
  startup_loadfolder("init");
  sysmidi_init();
  sched_starttimer();
  kel_readoptions(standalone);
  // Standalone mode: the collective named after the program runs its documents.
  if (standalone)
    if (t_xpcoll *coll = xpcoll_openstandalone()) xpcoll_load(coll, 0, nullptr);
  kel_settings.eventinterval = 2;
  main_seteventtimer();
  kel_settings.sleep = 2;
  if (!document.empty()) {
    // The name is the system's text: the runtime's symbols are in its own character set.
    t_symbol *name = gensym(document.c_str());
    defer_low(nullptr, (method)open_commandline, name, 0, nullptr);
  }
  main_runloop();
  frame_saveplacement();
  main_stopeventtimer();
  shell_handover_end();
  sched_stop();
  tempresfile_close();
  path_deletetempfiles();
  // Quit tasks may still read collectives and call into externals: both go after them.
  quittask_runall();
  loader_freeexternals();
  xpcoll_cleartempfolder();
  // The display's window closes with the process: the libraries its backend loaded stay
  // loaded to the end, as the rest of the program's.
  UnloadScrap();
  console_echo(0);
  return exit_status;
}

// KelRT: starts the runtime, opens the document named on the command line, runs until quit.
#include "kel/kel.h"
#include "kel/kel_fileformat.h"
#include "kel/kel_path.h"
#include "shell/resource_byteswap.h"
#include "toolbox/resources.h"
#include "files/files_internal.h"
#include "files/xpcoll.h"
#include "kernel/kernel_internal.h"

#include <cstdio>
#include <cstring>

// Opens the document named on the command line for reading: its name becomes a folder and a
// file name, then the file is opened. Posts "%s: error parsing path" or "%s: error opening
// file" and answers false when a step fails (a missing or unreadable file, a folder).
static bool document_open(const char *name) {
  FSSpec spec;
  short isfile = 0;
  short path = 0;
  char filename[KEL_MAX_FILENAME];
  if (path_nametospec(name, &spec, &isfile) || path_translate(&spec, filename, &path, 1)) {
    error("%s: error parsing path", name);
    return false;
  }
  t_sysfile *f = nullptr;
  if (!isfile || path_opensysfile(filename, path, &f, PATH_READ_PERM)) {
    error("%s: error opening file", name);
    return false;
  }
  sysfile_close(f);
  return true;
}

int main(int argc, char **argv) {
  bool headless = false;
  const char *document = nullptr;
  for (int i = 1; i < argc; i++) {
    if (!std::strcmp(argv[i], "--headless"))
      headless = true;
    else if (!document && argv[i][0])  // an empty argument names no document
      document = argv[i];
  }
  (void)headless;  // every run is headless: windows are drawn offscreen
  console_echo(1);
  InitResources();  // the Toolbox's resources come before the kernel, and our types swap
  tb_resource_setswapproc(resource_byteswap, resource_swaptypes);
  tempresfile_open();
  kel_kernel_init();
  fileformat_init();
  path_init();
  xpcoll_init();
  console_setcreatefile(path_createfile);
  // Standalone mode: a collective named after the program beside it runs first.
  xpcoll_openstandalone(0, nullptr);
  // A document that cannot be opened ends the run with a failure status.
  int status = document && !document_open(document) ? 1 : 0;
  sched_stop();
  tempresfile_close();
  quittask_runall();
  xpcoll_cleartempfolder();
  path_deletetempfiles();
  console_echo(0);
  return status;
}

// KelRT: starts the runtime, opens the document named on the command line, runs until quit.
#include "kel/kel.h"
#include "kel/kel_fileformat.h"
#include "kel/kel_path.h"
#include "shell/resource_byteswap.h"
#include "shell/shell_internal.h"
#include "toolbox/resources.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
  bool headless = false;
  const char *document = nullptr;
  for (int i = 1; i < argc; i++) {
    if (!std::strcmp(argv[i], "--headless"))
      headless = true;
    else if (!document)
      document = argv[i];
  }
  (void)headless;  // there is no display layer yet: every run is headless
  console_echo(1);
  InitResources();  // the Toolbox's resources come before the kernel, and our types swap
  tb_resource_setswapproc(resource_byteswap, resource_swaptypes);
  kel_runtime_init();
  fileformat_init();
  path_init();
  if (document) error("%s: can't open documents yet", document);
  quittask_runall();
  path_deletetempfiles();
  console_echo(0);
  return 0;
}

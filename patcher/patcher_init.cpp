// Start-up of the patcher layer: its classes and the object maker bound to #N.
#include "files/xpcoll.h"
#include "patcher/patcher_internal.h"

void patcher_init(void) {
  patcher_classinit();
  patcher_saveinit();
  loadstack_classinit();  // after the patcher class, which keeps the name in the name space
  newobj_classinit();
  bogus_classinit();
  uibogus_classinit();
  bpatcher_classinit();  // after the patcher class, whose "bpatcher" line it installs
  patchline_classinit();
  patcher_drawinit();  // after the patcher and object box classes it draws for
  objectmaker_init();
  xpcoll_setdocumentopener(loader_opencollectivedocument);
}

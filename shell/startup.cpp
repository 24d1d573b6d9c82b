// Start-up of the runtime's layers, in their order: each lower layer before the ones above it;
// and the Toolbox managers with the hooks through which the Toolbox's event pump reaches the
// event timer and the internal messages.
#include "kel/kel.h"
#include "kernel/kernel_internal.h"
#include "objects/objects_internal.h"
#include "patcher/patcher_internal.h"
#include "platform/toolbox/host_internal.h"
#include "shell/shell_internal.h"
#include "toolbox/cursors.h"
#include "toolbox/dialogs.h"
#include "toolbox/events.h"
#include "toolbox/menus.h"
#include "toolbox/textedit.h"

void kel_runtime_init(void) {
  kel_kernel_init();
  wind_init();
  patcher_init();
  objects_init();
  // Registers the sketch classes only: OpenGL itself is opened when the first sketch is made.
  sketch_init();
}

void shell_toolbox_init(void) {
  FlushEvents(everyEvent, 0);
  SetEventMask(everyEvent);
  InitMenus();
  TEInit();
  InitDialogs(nullptr);
  InitCursor();
  tb_set_internal_hook(main_internalmessage, nullptr);
  tb_set_eventtimer_hook(main_eventtimer_hook, nullptr);
}

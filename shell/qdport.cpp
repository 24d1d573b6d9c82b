// The drawing-port check: the graphics world current when the Toolbox started is kept, and at
// fixed places (start-up, each event-timer visit) a current port that no longer exists, left
// behind by code that disposed of its window, is reported and replaced by that world, so that
// no drawing goes to freed memory.
#include <cinttypes>

#include "kel/kel.h"
#include "shell/shell_internal.h"
#include "toolbox/quickdraw.h"

namespace {

CGrafPtr startup_port = nullptr;
GDHandle startup_device = nullptr;

}  // namespace

void qdport_keepstartup(void) { GetGWorld(&startup_port, &startup_device); }

void qdport_enforce(const char *location) {
  if (!kel_settings.portcheck) return;
  GrafPtr port = nullptr;
  GetPort(&port);
  // The start-up world is sound by definition, even with no port in it.
  if (port == startup_port) return;
  const int valid = IsValidPort(port) ? 1 : 0;
  if (valid) return;
  cpost("KelDwe qdport_enforce: location=%s, port=%" PRIxPTR ", valid=%d\n", location ? location : "",
        uintptr_t(port), valid);
  SetGWorld(startup_port, startup_device);
}

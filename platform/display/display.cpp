// Choosing the display backend at start-up: SDL2 when there is a display, else headless.
#include "display/display.h"

#include <cstdlib>
#include <cstring>

#include "display_internal.h"
#include "platform/toolbox/ui_internal.h"

extern "C" {

int display_wants_headless(int argc, char **argv) {
  for (int i = 1; i < argc && argv; ++i)
    if (argv[i] && std::strcmp(argv[i], "--headless") == 0) return 1;
  return 0;
}

int display_available(void) {
  const char *x = std::getenv("DISPLAY"), *wl = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wl && *wl);
}

int display_open(int headless) {
  display_close();
  if (!headless && display_available() && sdl_open()) return kDisplaySDL;
  tbx::set_backend(nullptr);
  return kDisplayHeadless;
}

int display_setplacement(int left, int top, int right, int bottom, int maximised) {
  return sdl_setplacement(left, top, right, bottom, maximised != 0) ? 0 : -1;
}

int display_placement(int *left, int *top, int *right, int *bottom, int *maximised) {
  bool max = false;
  if (!sdl_placement(left, top, right, bottom, &max)) return -1;
  if (maximised) *maximised = max;
  return 0;
}

void display_close(void) {
  tbx::set_backend(nullptr);
  sdl_close();
}

const char *display_name(void) { return tbx::backend().name; }

}  // extern "C"

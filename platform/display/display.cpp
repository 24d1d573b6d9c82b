// Choosing the display backend at start-up: SDL2 when there is a display, else headless.
#include "display/display.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display_internal.h"
#include "platform/toolbox/ui_internal.h"
#include "platsys/macroman.h"

namespace {

std::string title;  // the system's text; shown by every display opened
// The monitors a headless run stands in, and whether a test gave them.
constexpr int kMaxMonitors = 16;
std::vector<DisplayRect> virtual_monitors;
// Kept apart from the list because an empty list that was given means no monitors, while none
// given means the desktop counts as one.
bool monitors_given = false;
// The frame in full screen and the monitor it covers.
bool frame_full = false;
DisplayRect frame_monitor{0, 0, 0, 0};

}  // namespace

extern "C" {

int display_wants_headless(int argc, char **argv) {
  for (int i = 1; i < argc && argv; ++i)
    if (argv[i] && std::strcmp(argv[i], "--headless") == 0) return 1;
  return 0;
}

int display_available(void) {
  const char *x = std::getenv("DISPLAY"), *wl = std::getenv("WAYLAND_DISPLAY");
  // A variable that is set but empty counts as no display.
  return (x && *x) || (wl && *wl);
}

// Closing first makes a second call start afresh. The display variables are tested before
// sdl_open, so a run without them never loads the module; on success sdl_open has installed the
// backend itself.
int display_open(int headless) {
  display_close();
  if (!headless && display_available() && sdl_open()) {
    sdl_settitle(macroman_to_utf8(title.c_str()).c_str());
    return kDisplaySDL;
  }
  tbx::set_backend(nullptr);
  return kDisplayHeadless;
}

int display_setplacement(int left, int top, int right, int bottom, int maximised) {
  return sdl_setplacement(left, top, right, bottom, maximised != 0) ? 0 : -1;
}

int display_placement(int *left, int *top, int *right, int *bottom, int *maximised) {
  bool max = false;
  // On failure the caller's maximised is left as it was.
  if (!sdl_placement(left, top, right, bottom, &max)) return -1;
  if (maximised) *maximised = max;
  return 0;
}

int display_setframefull(int on, const DisplayRect *monitor) {
  // Asking for the state already held fails, so moving to another monitor means leaving full
  // screen first.
  if (bool(on) == frame_full || (on && !monitor)) return -1;
  frame_full = on != 0;
  frame_monitor = on ? *monitor : DisplayRect{0, 0, 0, 0};
  // The result is not needed: the state above is kept without a window too, so display_framefull
  // answers in a headless run.
  sdl_setframefull(frame_full, monitor);
  return 0;
}

int display_framefull(DisplayRect *monitor) {
  if (monitor) *monitor = frame_monitor;
  return frame_full ? 1 : 0;
}

void display_close(void) {
  // The backend goes first, so nothing is drawn through it once its window is destroyed.
  tbx::set_backend(nullptr);
  sdl_close();
}

const char *display_name(void) { return tbx::backend().name; }

void display_settitle(const char *text) {
  title = text ? text : "";
  sdl_settitle(macroman_to_utf8(title.c_str()).c_str());
}

const char *display_title(void) { return title.c_str(); }

// Returns how many monitors there are, not how many were written: with three given and max 2, two
// are filled in and 3 comes back.
int display_monitors(DisplayRect *out, int max) {
  const int shown = sdl_monitors(out, max);
  if (shown >= 0) return shown;
  if (!monitors_given) {
    Rect desk;
    tb_desktop_getrect(&desk);
    if (out && max > 0) out[0] = DisplayRect{desk.left, desk.top, desk.right, desk.bottom};
    return 1;
  }
  const int n = int(virtual_monitors.size());
  for (int i = 0; out && i < std::min(n, max); ++i) out[i] = virtual_monitors[size_t(i)];
  return n;
}

void display_setmonitors(const DisplayRect *monitors, int count) {
  // A negative count brings back the desktop as the one monitor; 0 leaves none, and 20 keeps the
  // first 16.
  monitors_given = count >= 0;
  virtual_monitors.assign(monitors && count > 0 ? monitors : nullptr,
                          monitors && count > 0 ? monitors + std::min(count, kMaxMonitors) : nullptr);
}

}  // extern "C"

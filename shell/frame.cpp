// The frame's placement on the host's screen, kept in the registry store under the
// application's name: read when the display opens, written when the program ends (headless
// there is no frame to place and nothing is read or written); and its full-screen style.
#include <cstdint>

#include "display/display.h"
#include "platsys/registry.h"
#include "shell/monitor.h"
#include "shell/shell_internal.h"
#include "shell/windows/wind_internal.h"

namespace {

constexpr const char *kNames[5] = {"main_frametop", "main_frameleft", "main_framebottom", "main_frameright",
                                   "main_framestate"};

}  // namespace

int frame_restoreplacement(void) {
  uint32_t v[5];
  for (int i = 0; i < 5; i++)
    if (sysreg_get_dword(main_appname(), kNames[i], &v[i])) return -1;  // any one missing: the default place
  // The values are signed screen coordinates kept as 32-bit words.
  return display_setplacement(int32_t(v[1]), int32_t(v[0]), int32_t(v[3]), int32_t(v[2]), v[4] != 0);
}

void frame_fullscreen(t_wind *w, int on) {
  if (!on) {
    display_setframefull(0, nullptr);
    return;
  }
  Point corner{0, 0};
  if (w) {
    const Rect g = wind_globalrect(w);
    corner = Point{g.top, g.left};
  }
  Rect m;
  monitor_rectatpoint(&m, corner);
  const DisplayRect monitor{m.left, m.top, m.right, m.bottom};
  display_setframefull(1, &monitor);
}

void frame_saveplacement(void) {
  int left, top, right, bottom, maximised;
  if (display_placement(&left, &top, &right, &bottom, &maximised)) return;
  const uint32_t v[5] = {uint32_t(top), uint32_t(left), uint32_t(bottom), uint32_t(right), maximised ? 1u : 0u};
  for (int i = 0; i < 5; i++) sysreg_set_dword(main_appname(), kNames[i], v[i]);
}

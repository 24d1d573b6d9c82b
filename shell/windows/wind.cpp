// The window object: the record behind every patcher window, its title and its place in the
// list of shown windows. A window is shown headless: it keeps its state and its place in the
// window order, and its system window is the window record itself.
#include <cstdio>
#include <cstring>

#include "kel/kel.h"
#include "kel/kel_wind.h"
#include "patcher/patcher_internal.h"
#include "shell/shell_internal.h"

namespace {

t_class *wind_class = nullptr;
t_wind *front_window = nullptr;  // the shown windows, front to back

// Twelve stagger places for windows made without an origin, with how often each is used.
constexpr int kStaggers = 12;
int stagger_use[kStaggers];

void unlink_shown(t_wind *w) {
  for (t_wind **link = &front_window; *link; link = &(*link)->w_nextwind) {
    if (*link == w) {
      *link = w->w_nextwind;
      w->w_nextwind = nullptr;
      return;
    }
  }
}

void *wind_free(t_wind *w) {
  wind_invis(w);
  return nullptr;
}

// The window services the patcher layer calls.
const t_windowservice services = {wind_new, wind_vis, wind_invis, wind_settitle, wind_front, wind_next, wind_filename};

}  // namespace

void wind_init(void) {
  if (!wind_class) {
    wind_class = class_new("wind", nullptr, (method)wind_free, sizeof(t_wind), nullptr, 0);
    if (wind_class) wind_class->c_noheader = 1;
  }
  patcher_windowservice_install(&services);
}

extern "C" {

t_wind *wind_new(void *owner, int16_t left, int16_t top, int16_t right, int16_t bottom, t_atom_long flags) {
  if (!wind_class) return nullptr;
  auto *w = (t_wind *)object_alloc(wind_class);
  if (!w) return nullptr;
  w->w_owner = owner;
  if (!left && !top) {
    int best = 0;
    for (int i = 1; i < kStaggers; i++)
      if (stagger_use[i] < stagger_use[best]) best = i;
    stagger_use[best]++;
    const int16_t offset = (int16_t)(40 + 20 * best);
    right = (int16_t)(right + offset);
    bottom = (int16_t)(bottom + offset);
    left = top = offset;
  }
  w->w_left = left;
  w->w_top = top;
  w->w_right = right;
  w->w_bottom = bottom;
  w->w_font = 3;
  w->w_fontsize = 9;
  w->w_flags = flags;
  std::snprintf(w->w_title, sizeof w->w_title, "Untitled");
  return w;
}

void wind_vis(t_wind *w) {
  if (!w) return;
  unlink_shown(w);
  w->w_vis = 1;
  w->w_syswind = w;
  w->w_nextwind = front_window;
  front_window = w;
}

void wind_invis(t_wind *w) {
  if (!w) return;
  unlink_shown(w);
  w->w_vis = 0;
  w->w_syswind = nullptr;
}

void wind_settitle(t_wind *w, const char *title, int16_t) {
  if (!w || !title) return;
  std::snprintf(w->w_title, sizeof w->w_title, "%s", title);
}

void wind_filename(t_wind *w, const char *name, int16_t path, int16_t saveformat) {
  if (!w || !name) return;
  std::snprintf(w->w_title, sizeof w->w_title, "%s", name);
  w->w_path = path;
  w->w_saveformat = saveformat;
  w->w_hasfile = 1;
}

t_wind *wind_front(void) { return front_window; }
t_wind *wind_next(t_wind *w) { return w ? w->w_nextwind : nullptr; }

}  // extern "C"

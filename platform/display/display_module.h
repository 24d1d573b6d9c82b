// The SDL2 backend's module: a shared object of the program's own, in its support folder,
// opened when a display is, so that a run without one maps neither SDL2 nor the libraries
// SDL2 needs. Its one entry, a C function, answers the module's functions.
#pragma once

#include "display/display.h"

struct DisplayModule {
  // Opens the window showing the desktop and installs it as the backend; false when SDL
  // cannot start its video.
  bool (*open)();
  void (*close)();
  bool (*setplacement)(int left, int top, int right, int bottom, bool maximised);
  bool (*placement)(int *left, int *top, int *right, int *bottom, bool *maximised);
  void (*settitle)(const char *utf8);
  // The monitors relative to the window's inside, the primary first; -1 without the window.
  int (*monitors)(DisplayRect *out, int max);
  // Full screen: no border, over the rectangle relative to the window's inside; or back.
  bool (*setframefull)(bool on, const DisplayRect *monitor);
};

constexpr const char *kDisplaySdlModule = "display_sdl.so";
constexpr const char *kDisplaySdlEntry = "display_sdl_module";
extern "C" {
typedef const DisplayModule *(*DisplayModuleEntry)(void);
}

// The display backends' private entry points.
#pragma once

#include "display/display.h"

// Opens the SDL2 window showing the desktop and installs it as the backend; false when SDL
// cannot start its video.
bool sdl_open();
void sdl_close();
bool sdl_setplacement(int left, int top, int right, int bottom, bool maximised);
bool sdl_placement(int *left, int *top, int *right, int *bottom, bool *maximised);
// The window's title (UTF-8), and the host's monitors relative to the window's inside; false
// (monitors: -1) without the SDL2 window.
bool sdl_settitle(const char *utf8);
// The window without its border over the rectangle (relative to its inside), or back to its
// kept place and border; false without the SDL2 window.
bool sdl_setframefull(bool on, const DisplayRect *monitor);
int sdl_monitors(DisplayRect *out, int max);

// A window's outer edges on the host's screen.
using PlaceRect = DisplayRect;
// Fits a placement to the screens given: at most the size of the screen it overlaps most
// (else the first), moved wholly onto it. False when there is no usable screen.
bool display_fitplacement(const PlaceRect *screens, int count, PlaceRect *r);

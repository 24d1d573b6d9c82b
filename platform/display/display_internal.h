// The display backends' private entry points.
#pragma once

// Opens the SDL2 window showing the desktop and installs it as the backend; false when SDL
// cannot start its video.
bool sdl_open();
void sdl_close();
bool sdl_setplacement(int left, int top, int right, int bottom, bool maximised);
bool sdl_placement(int *left, int *top, int *right, int *bottom, bool *maximised);

// A window's outer edges on the host's screen.
struct PlaceRect {
  int left, top, right, bottom;
};
// Fits a placement to the screens given: at most the size of the screen it overlaps most
// (else the first), moved wholly onto it. False when there is no usable screen.
bool display_fitplacement(const PlaceRect *screens, int count, PlaceRect *r);

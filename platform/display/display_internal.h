// The display backends' private entry points.
#pragma once

// Opens the SDL2 window showing the desktop and installs it as the backend; false when SDL
// cannot start its video.
bool sdl_open();
void sdl_close();
bool sdl_setplacement(int left, int top, int right, int bottom, bool maximised);
bool sdl_placement(int *left, int *top, int *right, int *bottom, bool *maximised);

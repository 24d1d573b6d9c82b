// Reading back what the SDL2 window shows on the X server (kept apart from the Toolbox headers,
// whose Region clashes with X11's).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The first SDL window's pixels as 0xRRGGBB, width x height from its top-left corner; false
// with the reason when they cannot be read.
bool capture_sdl_window(int width, int height, std::vector<uint32_t> *pixels, std::string *why);

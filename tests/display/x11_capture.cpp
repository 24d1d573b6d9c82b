// Reads the SDL2 window's pixels from the X server with XGetImage.
#include "x11_capture.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

bool capture_sdl_window(int width, int height, std::vector<uint32_t> *pixels, std::string *why) {
  // SDL numbers its windows from 1, so this finds the first one made in this process, and only
  // while it exists.
  SDL_Window *sw = SDL_GetWindowFromID(1);
  if (!sw) return *why = "no SDL window", false;
  SDL_SysWMinfo info;
  // SDL reads the version to know the layout of info, so it must be set before the call.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(sw, &info) || info.subsystem != SDL_SYSWM_X11) return *why = "not an X11 window", false;
  Display *dpy = info.info.x11.display;
  // Lets the server finish the drawing already sent on this connection before the pixels are read.
  XSync(dpy, False);
  XImage *img = XGetImage(dpy, info.info.x11.window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  if (!img) return *why = "XGetImage failed", false;
  pixels->resize(size_t(width) * size_t(height));
  // Rows are stored top to bottom, and the mask leaves just the 24 colour bits.
  for (int v = 0; v < height; ++v)
    for (int h = 0; h < width; ++h) (*pixels)[size_t(v) * size_t(width) + size_t(h)] = uint32_t(XGetPixel(img, h, v)) & 0xFFFFFF;
  XDestroyImage(img);
  return true;
}

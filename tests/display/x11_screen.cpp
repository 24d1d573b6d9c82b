// The backend's window seen from the X server: found by its UTF-8 title among the windows,
// read back with XGetImage, and sent input through XTest.
#include "x11_screen.h"

#include <algorithm>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

constexpr const char *kTitle = "Kel";

// A window's title for the window manager (_NET_WM_NAME, UTF-8); empty when it has none.
std::string net_wm_name(Display *dpy, Window w) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char *data = nullptr;
  std::string title;
  if (XGetWindowProperty(dpy, w, XInternAtom(dpy, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(dpy, "UTF8_STRING", False), &type, &format, &count, &after, &data) == Success &&
      data) {
    title.assign(reinterpret_cast<const char *>(data), count);
    XFree(data);
  }
  return title;
}

bool viewable(Display *dpy, Window w) {
  XWindowAttributes a;
  return XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable;
}

// The first window whose title begins with kTitle at or below w; with mapped, only one shown
// on the screen (the backend makes its window hidden and shows it with its first present, and
// reading or focusing a window before then is an X error).
Window find_titled(Display *dpy, Window w, bool mapped) {
  if (net_wm_name(dpy, w).rfind(kTitle, 0) == 0 && (!mapped || viewable(dpy, w))) return w;
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(dpy, w, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) found = find_titled(dpy, children[i], mapped);
  if (children) XFree(children);
  return found;
}

Display *dpy_of(void *d) { return static_cast<Display *>(d); }

}  // namespace

bool capture_sdl_window(const std::string &display, int width, int height, std::vector<uint32_t> *pixels,
                        std::string *why) {
  Display *dpy = XOpenDisplay(display.c_str());
  if (!dpy) return *why = "cannot open the display", false;
  bool ok = false;
  if (Window w = find_titled(dpy, DefaultRootWindow(dpy), true)) {
    if (XImage *img = XGetImage(dpy, w, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap)) {
      pixels->resize(size_t(width) * size_t(height));
      for (int v = 0; v < height; ++v)
        for (int h = 0; h < width; ++h)
          (*pixels)[size_t(v) * size_t(width) + size_t(h)] = uint32_t(XGetPixel(img, h, v)) & 0xFFFFFF;
      XDestroyImage(img);
      // A shown window nothing has been drawn in yet is one colour (black), which a test looking
      // for dark pixels would take for the drawing: only a capture of two colours or more counts.
      const uint32_t first = pixels->front();
      ok = std::any_of(pixels->begin(), pixels->end(), [first](uint32_t p) { return p != first; });
      if (!ok) *why = "the window is shown but nothing is drawn in it yet";
    } else {
      *why = "XGetImage failed";
    }
  } else {
    *why = "no window of the backend shown";
  }
  XCloseDisplay(dpy);
  return ok;
}

std::string sdl_window_title(const std::string &display) {
  Display *dpy = XOpenDisplay(display.c_str());
  if (!dpy) return "";
  const Window w = find_titled(dpy, DefaultRootWindow(dpy), false);
  std::string title = w ? net_wm_name(dpy, w) : "";
  XCloseDisplay(dpy);
  return title;
}

X11Input::X11Input(const std::string &display) {
  Display *dpy = XOpenDisplay(display.c_str());
  if (!dpy) return;
  display_ = dpy;
  int event, error, major, minor;
  xtest_ = XTestQueryExtension(dpy, &event, &error, &major, &minor);
  window_ = find_titled(dpy, DefaultRootWindow(dpy), true);
}

X11Input::~X11Input() {
  if (display_) XCloseDisplay(dpy_of(display_));
}

bool X11Input::ready(std::string *why) const {
  if (!display_) return *why = "cannot open the display", false;
  if (!xtest_) return *why = "the server has no XTest", false;
  if (!window_) return *why = "no window of the backend shown", false;
  return true;
}

void X11Input::focus() {
  XSetInputFocus(dpy_of(display_), window_, RevertToParent, CurrentTime);
  XSync(dpy_of(display_), False);
}

void X11Input::move(int h, int v) {
  Display *dpy = dpy_of(display_);
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(dpy, window_, DefaultRootWindow(dpy), h, v, &x, &y, &child);
  XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x, y, CurrentTime);
  XSync(dpy, False);
}

void X11Input::key(unsigned long keysym, bool down) {
  Display *dpy = dpy_of(display_);
  XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, KeySym(keysym)), down, CurrentTime);
  XSync(dpy, False);
}

void X11Input::button(unsigned number, bool down) {
  XTestFakeButtonEvent(dpy_of(display_), number, down, CurrentTime);
  XSync(dpy_of(display_), False);
}

// The X server's side of the SDL2 backend's window: reading back what it shows, and sending it
// keys, buttons and the wheel through the server's test extension, as a person at the screen
// would (kept apart from the Toolbox headers, whose Region clashes with X11's).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The backend's window's pixels as 0xRRGGBB, width x height from its top-left corner, read on
// the named display; false with the reason when they cannot be read (as before its first
// present, which shows it) or hold nothing drawn yet (the shown window before its first
// picture reached the server, all one colour).
bool capture_sdl_window(const std::string &display, int width, int height, std::vector<uint32_t> *pixels,
                        std::string *why);

// The title the window manager is given for the backend's window (_NET_WM_NAME, UTF-8); empty
// when there is none.
std::string sdl_window_title(const std::string &display);

// A connection of its own to the X server, aimed at the backend's window.
class X11Input {
 public:
  explicit X11Input(const std::string &display);
  ~X11Input();
  // False with the reason when the server, its test extension or the window is missing.
  bool ready(std::string *why) const;
  // Gives the window the keyboard and moves the pointer to a point of it.
  void focus();
  void move(int h, int v);
  // A key by its X key symbol (XK_a, XK_Return ...), pressed or released.
  void key(unsigned long keysym, bool down);
  void tap(unsigned long keysym) {
    key(keysym, true);
    key(keysym, false);
  }
  // X's buttons: 1 left, 2 middle, 3 right, 4 and 5 the wheel's notches away from and towards
  // the user.
  void button(unsigned number, bool down);
  void click(unsigned number) {
    button(number, true);
    button(number, false);
  }

 private:
  void *display_ = nullptr;
  unsigned long window_ = 0;
  bool xtest_ = false;
};

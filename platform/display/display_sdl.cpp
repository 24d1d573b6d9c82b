// The SDL2 backend, built as the display module: one window showing the desktop 1:1, its
// mouse buttons and wheel, keys with their key codes and modifiers, the text they type, focus,
// dropped files, quitting, and the clipboard's text. Only its entry is seen outside it.
#include <algorithm>
#include <SDL.h>
#include <langinfo.h>

#include <clocale>
#include <cstdio>
#include <cstring>

#include <string>
#include <vector>

#include "display_internal.h"
#include "display_module.h"
#include "display_sdl_keys.h"
#include "platform/toolbox/host_internal.h"
#include "platform/toolbox/ui_internal.h"
#include "platsys/macroman.h"
#include "toolbox/controls.h"
#include "toolbox/events.h"

namespace {

SDL_Window *window = nullptr;

Point point(int x, int y) { return Point{int16_t(y), int16_t(x)}; }

uint16_t toolbox_modifiers(unsigned m) {
  uint16_t r = 0;
  if (m & KMOD_CTRL) r |= cmdKey;
  if (m & KMOD_SHIFT) r |= shiftKey;
  if (m & KMOD_ALT) r |= optionKey;
  if (m & KMOD_CAPS) r |= alphaLock;
  return r;
}

uint16_t modifiers() { return toolbox_modifiers(SDL_GetModState()); }

// Keys. A key that types text comes as its key-down and then the text: the key-down waits for
// the text and goes out with its first character, or with a stand-in when no text follows in
// the same batch. A key's up event carries the character its down event carried.
struct PendingKey {
  bool waiting = false;
  int16_t what = keyDown;
  SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
  uint8_t code = 0;
  uint8_t stand_in = 0;
  uint16_t modifiers = 0;
};
PendingKey pending;
uint8_t held_char[SDL_NUM_SCANCODES];
bool typed_with_command = false;  // the last key-down had the command key held
// Text that comes without a key (an input method's) is typed on no key: this key code.
constexpr uint8_t kNoKey = 255;

void post_keydown(int16_t what, SDL_Scancode scancode, uint8_t code, uint8_t c, uint16_t mods) {
  held_char[scancode] = c;
  tb_post_key(what, c, code, mods);
}

void flush_pending() {
  if (!pending.waiting) return;
  pending.waiting = false;
  post_keydown(pending.what, pending.scancode, pending.code, pending.stand_in, pending.modifiers);
}

// The character of a key as the keyboard's layout has it unshifted, else the table's.
uint8_t layout_char(const SdlKey &k, const SDL_Keysym &sym) {
  return sym.sym >= 0x20 && sym.sym < 0x7F ? uint8_t(sym.sym) : k.character;
}

void key(const SDL_KeyboardEvent &e) {
  const SdlKey *k = sdlkey_find(e.keysym.scancode);
  if (!k) return;
  const bool down = e.state == SDL_PRESSED;
  // A modifier key only changes what is held; its state goes with the other events.
  if (k->kind == SdlKey::kModifier) {
    tbx::keys_note(k->code, down);
    return;
  }
  flush_pending();
  const uint16_t mods = toolbox_modifiers(e.keysym.mod);
  if (!down) {
    tb_post_key(keyUp, k->kind == SdlKey::kControl ? k->character : held_char[k->scancode], k->code, mods);
    return;
  }
  const int16_t what = e.repeat ? autoKey : keyDown;
  typed_with_command = (mods & cmdKey) != 0;
  if (k->kind == SdlKey::kControl) {
    post_keydown(what, k->scancode, k->code, k->character, mods);
  } else if (typed_with_command) {
    // With the command key held no text comes: the key itself is the character.
    post_keydown(what, k->scancode, k->code, layout_char(*k, e.keysym), mods);
  } else {
    uint8_t c = layout_char(*k, e.keysym);
    if (c >= 'a' && c <= 'z' && bool(mods & shiftKey) != bool(mods & alphaLock)) c = uint8_t(c - 'a' + 'A');
    pending = PendingKey{true, what, k->scancode, k->code, c, mods};
  }
}

void text(const char *utf8) {
  const std::string mac = utf8_to_macroman(utf8, SDL_strlen(utf8));
  if (mac.empty()) return;
  if (pending.waiting) {
    // A key that types several characters (a composed sequence) types each on that key.
    pending.waiting = false;
    for (char c : mac) post_keydown(pending.what, pending.scancode, pending.code, uint8_t(c), pending.modifiers);
    return;
  }
  if (typed_with_command) return;
  const uint16_t mods = modifiers();
  for (char c : mac) {
    tb_post_key(keyDown, uint8_t(c), kNoKey, mods);
    tb_post_key(keyUp, uint8_t(c), kNoKey, mods);
  }
}

// Mouse. The Toolbox has one button: a press of any of the three begins when the first goes
// down and ends when the last comes up; a press begun by the right button carries controlKey
// (0x1000) in its down and up events, which is how the runtime tells the right button.
Point pointer{0, 0};  // the last place the mouse was seen, global
uint32_t buttons_held = 0;
uint16_t press_mark = 0;

void mouse_button(const SDL_MouseButtonEvent &b) {
  if (b.button != SDL_BUTTON_LEFT && b.button != SDL_BUTTON_MIDDLE && b.button != SDL_BUTTON_RIGHT) return;
  pointer = point(b.x, b.y);
  const uint32_t bit = SDL_BUTTON(b.button);
  if (b.state == SDL_PRESSED) {
    const bool first = buttons_held == 0;
    buttons_held |= bit;
    if (!first) return;
    press_mark = b.button == SDL_BUTTON_RIGHT ? uint16_t(controlKey) : uint16_t(0);
    tb_post_mouse(mouseDown, pointer, modifiers() | press_mark);
  } else {
    if (!(buttons_held & bit)) return;
    buttons_held &= ~bit;
    if (!buttons_held) tb_post_mouse(mouseUp, pointer, modifiers() | press_mark);
  }
}

// Focus lost with a button held: the press ends there, so no tracking waits for a release
// that the window will not see.
void release_buttons() {
  if (!buttons_held) return;
  buttons_held = 0;
  tb_post_mouse(mouseUp, pointer, modifiers() | press_mark);
}

void wheel(const SDL_MouseWheelEvent &w) {
  const int notches = w.direction == SDL_MOUSEWHEEL_FLIPPED ? -w.y : w.y;
  if (notches) tb_scroll_wheel(pointer, int16_t(SDL_clamp(notches, -1000, 1000)));
}

void input_reset() {
  pending = PendingKey{};
  SDL_memset(held_char, 0, sizeof held_char);
  typed_with_command = false;
  buttons_held = 0;
  press_mark = 0;
  int x = 0, y = 0;
  SDL_GetMouseState(&x, &y);
  pointer = point(x, y);
}

// The window's place while neither maximised nor minimised: what is saved as its placement.
SDL_Rect normal_place{0, 0, 0, 0};

// In full screen the place before it is kept, bordered or not, and the normal place stays.
bool full = false;
bool full_wasmaximised = false;

void note_normal() {
  if (!window || full || (SDL_GetWindowFlags(window) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED))) return;
  SDL_GetWindowPosition(window, &normal_place.x, &normal_place.y);
  SDL_GetWindowSize(window, &normal_place.w, &normal_place.h);
}

// The desktop is the window's inside, pixel for pixel.
void fit_desktop() {
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  if (w > 0 && h > 0 && w <= INT16_MAX && h <= INT16_MAX) tb_desktop_setsize(int16_t(w), int16_t(h));
}

void poll() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type != SDL_TEXTINPUT) flush_pending();
    switch (e.type) {
      case SDL_MOUSEMOTION:
        pointer = point(e.motion.x, e.motion.y);
        tb_post_mousemove(pointer);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        mouse_button(e.button);
        break;
      case SDL_MOUSEWHEEL:
        wheel(e.wheel);
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        key(e.key);
        break;
      case SDL_TEXTINPUT:
        text(e.text.text);
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) tb_post_appactive(true);
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          release_buttons();
          tb_post_appactive(false);
        }
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) fit_desktop();
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED) tbx::desktop_changed();
        if (e.window.event == SDL_WINDOWEVENT_MOVED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) note_normal();
        break;
      case SDL_DROPFILE:
        tb_post_internal(kInternalDrop, e.drop.file);
        SDL_free(e.drop.file);
        break;
      case SDL_QUIT:
        tb_post_internal(kInternalQuitRequest, nullptr);
        break;
      default:
        break;
    }
  }
  flush_pending();
}

// The window is made hidden and shown with its first present, already at its place and size:
// showing it at once would map it at the default size and then move and resize it on the
// screen, each a wait for the X server, before anything is drawn in it.
bool shown() { return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) != 0; }

// Copies the changed rectangles of the desktop to the window and shows only them.
void present(const PixMap *pm, const Rect *changed, int count) {
  if (!window || !pm || !changed || count <= 0) return;
  if (!shown()) SDL_ShowWindow(window);
  SDL_Surface *screen = SDL_GetWindowSurface(window);
  if (!screen) return;
  const int w = pm->bounds.right - pm->bounds.left, h = pm->bounds.bottom - pm->bounds.top;
  // A window surface of 32-bit pixels blue, green, red, x in memory (X11's usual one) takes ours
  // with each pixel's bytes reversed, row by row, without SDL's general conversion.
  const Uint32 format = screen->format->format;
  if ((format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) && screen->w >= w && screen->h >= h &&
      SDL_BYTEORDER == SDL_LIL_ENDIAN) {
    if (SDL_MUSTLOCK(screen)) SDL_LockSurface(screen);
    std::vector<SDL_Rect> rects;
    const int stride = tbx::pixmap_stride(pm);
    for (int i = 0; i < count; ++i) {
      const int left = std::max(0, int(changed[i].left)), top = std::max(0, int(changed[i].top));
      const int right = std::min(w, int(changed[i].right)), bottom = std::min(h, int(changed[i].bottom));
      if (left >= right || top >= bottom) continue;
      for (int y = top; y < bottom; ++y) {
        const auto *from = reinterpret_cast<const Uint32 *>(reinterpret_cast<const Uint8 *>(pm->baseAddr) + size_t(y) * stride);
        auto *to = reinterpret_cast<Uint32 *>(static_cast<Uint8 *>(screen->pixels) + size_t(y) * size_t(screen->pitch));
        for (int x = left; x < right; ++x) to[x] = SDL_Swap32(from[x]);
      }
      rects.push_back(SDL_Rect{left, top, right - left, bottom - top});
    }
    if (SDL_MUSTLOCK(screen)) SDL_UnlockSurface(screen);
    if (!rects.empty()) SDL_UpdateWindowSurfaceRects(window, rects.data(), int(rects.size()));
    return;
  }
  // Our pixels are the bytes alpha, red, green, blue in memory: SDL's ARGB32.
  SDL_Surface *src = SDL_CreateRGBSurfaceWithFormatFrom(pm->baseAddr, w, h, 32, tbx::pixmap_stride(pm),
                                                        SDL_PIXELFORMAT_ARGB32);
  if (!src) return;
  SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
  std::vector<SDL_Rect> rects;
  for (int i = 0; i < count; ++i) {
    SDL_Rect r{changed[i].left, changed[i].top, changed[i].right - changed[i].left, changed[i].bottom - changed[i].top};
    SDL_Rect to = r;
    SDL_BlitSurface(src, &r, screen, &to);
    rects.push_back(r);
  }
  SDL_FreeSurface(src);
  SDL_UpdateWindowSurfaceRects(window, rects.data(), int(rects.size()));
}

// Everything shown anew: the window is moved or resized. While it is still hidden the whole
// desktop only waits for the first present, which shows the window.
void present_all() {
  tbx::desktop_changed();
  if (shown()) tbx::desktop_present(true);
}

void clipboard_put(const std::string &utf8) { SDL_SetClipboardText(utf8.c_str()); }

bool clipboard_get(std::string *utf8) {
  if (!SDL_HasClipboardText()) return false;
  char *t = SDL_GetClipboardText();
  if (!t) return false;
  *utf8 = t;
  SDL_free(t);
  return true;
}

SDL_Cursor *cursor = nullptr;

void set_cursor(const Cursor *c) {
  SDL_ShowCursor(c ? SDL_ENABLE : SDL_DISABLE);
  if (!c) return;
  // Both use a set data bit for black and a set mask bit for opaque, rows of big-endian bits.
  Uint8 data[32], mask[32];
  for (int i = 0; i < 16; ++i) {
    data[2 * i] = Uint8(c->data[i] >> 8), data[2 * i + 1] = Uint8(c->data[i]);
    mask[2 * i] = Uint8(c->mask[i] >> 8), mask[2 * i + 1] = Uint8(c->mask[i]);
  }
  SDL_Cursor *made = SDL_CreateCursor(data, mask, 16, 16, c->hotSpot.h, c->hotSpot.v);
  if (!made) return;
  SDL_SetCursor(made);
  if (cursor) SDL_FreeCursor(cursor);
  cursor = made;
}

void raise() {
  if (!window) return;
  SDL_RestoreWindow(window);
  SDL_RaiseWindow(window);
}

void warp(Point global) {
  if (window) SDL_WarpMouseInWindow(window, global.h, global.v);
}

// The main thread sleeps on the display's connection until input comes; another thread's post
// wakes it with an event of its own, which poll passes over.
void wait_input(int ms) { SDL_WaitEventTimeout(nullptr, ms); }

void wake_input() {
  SDL_Event e{};
  e.type = SDL_USEREVENT;
  SDL_PushEvent(&e);
}

const tbx::BackendWait sdl_wait{wait_input, wake_input};

// SDL2's clipboard carries text only, so pictures stay in the program's own scrap.
const tbx::Backend sdl_backend{"sdl2", true, poll, present, clipboard_put, clipboard_get, set_cursor, warp, nullptr, nullptr,
                               raise};

// X's text properties (the window's title) are made in the character set of LC_CTYPE: the
// title goes out in UTF-8, so the program's C default becomes C.UTF-8 (its other categories
// stay, and the program's own text conversions do not depend on it).
void utf8_ctype() {
  const char *set = nl_langinfo(CODESET);
  if (set && std::strcmp(set, "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

// A display that was asked for and cannot be opened: the program goes on without one, and says
// so where a person starting it looks.
bool cannot_open(const char *what) {
  std::fprintf(stderr, "display: %s (%s); running without a display\n", what, SDL_GetError());
  return false;
}

bool open_display() {
  if (window) return true;
  utf8_ctype();
  // A click that brings the window to the front also reaches it, as any other click does.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // The desktop is drawn in software and shown through the window's own surface (shared memory
  // on X11): an OpenGL texture in between would start the GL driver first, most of a second on
  // a machine that renders GL in software, and add nothing.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Only a screen a person sees: when the X server (or Wayland compositor) cannot be reached,
  // SDL2 would fall back to its offscreen driver and the program would run on, showing
  // nothing. A driver named in the environment still takes precedence.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return cannot_open("cannot open the screen");
  Rect desk;
  tb_desktop_getrect(&desk);
  // The title comes from the program once the window is made (display_settitle).
  window = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, desk.right - desk.left,
                            desk.bottom - desk.top, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  if (!window) {
    cannot_open("cannot make the window");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  SDL_StartTextInput();
  input_reset();
  note_normal();
  tbx::set_backend(&sdl_backend);
  tbx::set_backend_wait(&sdl_wait);
  present_all();
  return true;
}

void close_display() {
  if (!window) return;
  if (cursor) SDL_FreeCursor(cursor);
  cursor = nullptr;
  SDL_DestroyWindow(window);
  window = nullptr;
  input_reset();
  // SDL_Quit also closes the session-bus connection SDL made for input methods.
  SDL_Quit();
}

bool setplacement(int left, int top, int right, int bottom, bool maximised) {
  if (!window || right - left < 64 || bottom - top < 64) return false;
  // Only where the screens there now can show it.
  PlaceRect screens[16];
  int count = 0;
  for (int i = 0; i < SDL_GetNumVideoDisplays() && count < 16; ++i) {
    SDL_Rect b;
    if (SDL_GetDisplayUsableBounds(i, &b) == 0 || SDL_GetDisplayBounds(i, &b) == 0)
      screens[count++] = PlaceRect{b.x, b.y, b.x + b.w, b.y + b.h};
  }
  PlaceRect place{left, top, right, bottom};
  if (!display_fitplacement(screens, count, &place)) return false;
  left = place.left, top = place.top, right = place.right, bottom = place.bottom;
  SDL_RestoreWindow(window);
  SDL_SetWindowPosition(window, left, top);
  SDL_SetWindowSize(window, right - left, bottom - top);
  note_normal();
  if (maximised) SDL_MaximizeWindow(window);
  fit_desktop();
  present_all();
  return true;
}

bool placement(int *left, int *top, int *right, int *bottom, bool *maximised) {
  if (!window) return false;
  note_normal();
  if (left) *left = normal_place.x;
  if (top) *top = normal_place.y;
  if (right) *right = normal_place.x + normal_place.w;
  if (bottom) *bottom = normal_place.y + normal_place.h;
  if (maximised) *maximised = (SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED) != 0;
  return true;
}

void settitle(const char *utf8) {
  if (window) SDL_SetWindowTitle(window, utf8 ? utf8 : "");
}

// Each display's bounds moved so that the window's inside (the desktop) starts at 0, 0.
int monitors(DisplayRect *out, int max) {
  if (!window) return -1;
  int x = 0, y = 0;
  SDL_GetWindowPosition(window, &x, &y);
  const int n = SDL_GetNumVideoDisplays();
  int count = 0;
  for (int i = 0; i < n; ++i) {
    SDL_Rect b;
    if (SDL_GetDisplayBounds(i, &b) != 0) continue;
    if (out && count < max) out[count] = DisplayRect{b.x - x, b.y - y, b.x + b.w - x, b.y + b.h - y};
    ++count;
  }
  return count;
}

// Full screen: the border and caption go and the window covers the monitor; back, it has its
// border and normal place again (maximised when it was).
bool setframefull(bool on, const DisplayRect *monitor) {
  if (!window || on == full || (on && !monitor)) return false;
  if (on) {
    note_normal();
    full_wasmaximised = (SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED) != 0;
    int x = 0, y = 0;
    SDL_GetWindowPosition(window, &x, &y);
    full = true;
    SDL_RestoreWindow(window);
    SDL_SetWindowBordered(window, SDL_FALSE);
    SDL_SetWindowPosition(window, x + monitor->left, y + monitor->top);
    SDL_SetWindowSize(window, monitor->right - monitor->left, monitor->bottom - monitor->top);
  } else {
    full = false;
    SDL_SetWindowBordered(window, SDL_TRUE);
    SDL_SetWindowPosition(window, normal_place.x, normal_place.y);
    SDL_SetWindowSize(window, normal_place.w, normal_place.h);
    if (full_wasmaximised) SDL_MaximizeWindow(window);
  }
  fit_desktop();
  present_all();
  return true;
}

const DisplayModule module{open_display, close_display, setplacement, placement, settitle, monitors, setframefull};

}  // namespace

extern "C" __attribute__((visibility("default"))) const DisplayModule *display_sdl_module(void) { return &module; }

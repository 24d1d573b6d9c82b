// The SDL2 backend: one window showing the desktop 1:1, its mouse, keys with their modifiers,
// text input, focus, dropped files, quitting, and the clipboard's text.
#include <SDL.h>

#include <string>
#include <vector>

#include "display_internal.h"
#include "platform/toolbox/ui_internal.h"
#include "platsys/macroman.h"
#include "toolbox/events.h"

namespace {

SDL_Window *window = nullptr;

Point point(int x, int y) { return Point{int16_t(y), int16_t(x)}; }

uint16_t modifiers() {
  const SDL_Keymod m = SDL_GetModState();
  uint16_t r = 0;
  if (m & KMOD_CTRL) r |= cmdKey;
  if (m & KMOD_SHIFT) r |= shiftKey;
  if (m & KMOD_ALT) r |= optionKey;
  if (m & KMOD_CAPS) r |= alphaLock;
  return r;
}

// The Toolbox character of a key that gives no text: editing keys and arrows.
int key_char(SDL_Keycode k) {
  switch (k) {
    case SDLK_RETURN: return '\r';
    case SDLK_KP_ENTER: return 3;
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    case SDLK_ESCAPE: return 27;
    case SDLK_LEFT: return 28;
    case SDLK_RIGHT: return 29;
    case SDLK_UP: return 30;
    case SDLK_DOWN: return 31;
    case SDLK_DELETE: return 0x7F;
    case SDLK_HOME: return 1;
    case SDLK_END: return 4;
    case SDLK_PAGEUP: return 11;
    case SDLK_PAGEDOWN: return 12;
    default: return -1;
  }
}

// The window's place while neither maximised nor minimised: what is saved as its placement.
SDL_Rect normal_place{0, 0, 0, 0};

void note_normal() {
  if (!window || (SDL_GetWindowFlags(window) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED))) return;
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
    switch (e.type) {
      case SDL_MOUSEMOTION:
        tb_post_mousemove(point(e.motion.x, e.motion.y));
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT)
          tb_post_mouse(e.type == SDL_MOUSEBUTTONDOWN ? mouseDown : mouseUp, point(e.button.x, e.button.y), modifiers());
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        tbx::keys_note(uint8_t(e.key.keysym.scancode), e.type == SDL_KEYDOWN);
        const SDL_Keycode k = e.key.keysym.sym;
        int c = key_char(k);
        // With the command key held no text comes: the key itself is the character.
        if (c < 0 && (modifiers() & cmdKey) && k >= 0x20 && k < 0x7F) c = int(k);
        if (c < 0) break;
        const int16_t what = e.type == SDL_KEYUP ? keyUp : e.key.repeat ? autoKey : keyDown;
        tb_post_key(what, uint8_t(c), uint8_t(e.key.keysym.scancode), modifiers());
        break;
      }
      case SDL_TEXTINPUT: {
        if (modifiers() & cmdKey) break;
        const std::string mac = utf8_to_macroman(e.text.text, SDL_strlen(e.text.text));
        for (char ch : mac) tb_post_key(keyDown, uint8_t(ch), 0, modifiers());
        break;
      }
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) tb_post_appactive(true);
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) tb_post_appactive(false);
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
}

// Copies the changed rectangles of the desktop to the window and shows only them.
void present(const PixMap *pm, const Rect *changed, int count) {
  if (!window || !pm || !changed || count <= 0) return;
  SDL_Surface *screen = SDL_GetWindowSurface(window);
  if (!screen) return;
  const int w = pm->bounds.right - pm->bounds.left, h = pm->bounds.bottom - pm->bounds.top;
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

// Everything shown anew: the window is new, moved or resized.
void present_all() {
  tbx::desktop_changed();
  tbx::desktop_present(true);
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

// SDL2's clipboard carries text only, so pictures stay in the program's own scrap.
const tbx::Backend sdl_backend{"sdl2", true, poll, present, clipboard_put, clipboard_get, set_cursor, warp, nullptr, nullptr,
                               raise};

}  // namespace

bool sdl_open() {
  if (window) return true;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  Rect desk;
  tb_desktop_getrect(&desk);
  window = SDL_CreateWindow("Kel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, desk.right - desk.left,
                            desk.bottom - desk.top, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
  if (!window) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  SDL_StartTextInput();
  note_normal();
  tbx::set_backend(&sdl_backend);
  present_all();
  return true;
}

void sdl_close() {
  if (!window) return;
  if (cursor) SDL_FreeCursor(cursor);
  cursor = nullptr;
  SDL_DestroyWindow(window);
  window = nullptr;
  // SDL_Quit also closes the session-bus connection SDL made for input methods.
  SDL_Quit();
}

bool sdl_setplacement(int left, int top, int right, int bottom, bool maximised) {
  if (!window || right - left < 64 || bottom - top < 64) return false;
  SDL_RestoreWindow(window);
  SDL_SetWindowPosition(window, left, top);
  SDL_SetWindowSize(window, right - left, bottom - top);
  note_normal();
  if (maximised) SDL_MaximizeWindow(window);
  fit_desktop();
  present_all();
  return true;
}

bool sdl_placement(int *left, int *top, int *right, int *bottom, bool *maximised) {
  if (!window) return false;
  note_normal();
  if (left) *left = normal_place.x;
  if (top) *top = normal_place.y;
  if (right) *right = normal_place.x + normal_place.w;
  if (bottom) *bottom = normal_place.y + normal_place.h;
  if (maximised) *maximised = (SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED) != 0;
  return true;
}

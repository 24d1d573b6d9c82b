// The table from SDL scancodes to the Toolbox's key codes (the places of the keys on its
// keyboard) and the characters of the keys that type no text. The Ctrl keys are the command
// keys and the Alt keys the option keys, as the modifiers have them; the keys of the host's
// keyboard the Toolbox's lacks (media keys, the menu key) are not in it.
#include "display_sdl_keys.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr auto T = SdlKey::kText, C = SdlKey::kControl, M = SdlKey::kModifier;
constexpr uint8_t kFunctionKey = 16;  // the character of every function key

// In scancode order.
constexpr SdlKey kKeys[] = {
    {SDL_SCANCODE_A, 0x00, 'a', T},
    {SDL_SCANCODE_B, 0x0B, 'b', T},
    {SDL_SCANCODE_C, 0x08, 'c', T},
    {SDL_SCANCODE_D, 0x02, 'd', T},
    {SDL_SCANCODE_E, 0x0E, 'e', T},
    {SDL_SCANCODE_F, 0x03, 'f', T},
    {SDL_SCANCODE_G, 0x05, 'g', T},
    {SDL_SCANCODE_H, 0x04, 'h', T},
    {SDL_SCANCODE_I, 0x22, 'i', T},
    {SDL_SCANCODE_J, 0x26, 'j', T},
    {SDL_SCANCODE_K, 0x28, 'k', T},
    {SDL_SCANCODE_L, 0x25, 'l', T},
    {SDL_SCANCODE_M, 0x2E, 'm', T},
    {SDL_SCANCODE_N, 0x2D, 'n', T},
    {SDL_SCANCODE_O, 0x1F, 'o', T},
    {SDL_SCANCODE_P, 0x23, 'p', T},
    {SDL_SCANCODE_Q, 0x0C, 'q', T},
    {SDL_SCANCODE_R, 0x0F, 'r', T},
    {SDL_SCANCODE_S, 0x01, 's', T},
    {SDL_SCANCODE_T, 0x11, 't', T},
    {SDL_SCANCODE_U, 0x20, 'u', T},
    {SDL_SCANCODE_V, 0x09, 'v', T},
    {SDL_SCANCODE_W, 0x0D, 'w', T},
    {SDL_SCANCODE_X, 0x07, 'x', T},
    {SDL_SCANCODE_Y, 0x10, 'y', T},
    {SDL_SCANCODE_Z, 0x06, 'z', T},
    {SDL_SCANCODE_1, 0x12, '1', T},
    {SDL_SCANCODE_2, 0x13, '2', T},
    {SDL_SCANCODE_3, 0x14, '3', T},
    {SDL_SCANCODE_4, 0x15, '4', T},
    {SDL_SCANCODE_5, 0x17, '5', T},
    {SDL_SCANCODE_6, 0x16, '6', T},
    {SDL_SCANCODE_7, 0x1A, '7', T},
    {SDL_SCANCODE_8, 0x1C, '8', T},
    {SDL_SCANCODE_9, 0x19, '9', T},
    {SDL_SCANCODE_0, 0x1D, '0', T},
    {SDL_SCANCODE_RETURN, 0x24, 13, C},
    {SDL_SCANCODE_ESCAPE, 0x35, 27, C},
    {SDL_SCANCODE_BACKSPACE, 0x33, 8, C},
    {SDL_SCANCODE_TAB, 0x30, 9, C},
    {SDL_SCANCODE_SPACE, 0x31, ' ', T},
    {SDL_SCANCODE_MINUS, 0x1B, '-', T},
    {SDL_SCANCODE_EQUALS, 0x18, '=', T},
    {SDL_SCANCODE_LEFTBRACKET, 0x21, '[', T},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1E, ']', T},
    {SDL_SCANCODE_BACKSLASH, 0x2A, '\\', T},
    {SDL_SCANCODE_NONUSHASH, 0x2A, '\\', T},  // the ISO key beside Return, where the backslash is
    {SDL_SCANCODE_SEMICOLON, 0x29, ';', T},
    {SDL_SCANCODE_APOSTROPHE, 0x27, '\'', T},
    {SDL_SCANCODE_GRAVE, 0x32, '`', T},
    {SDL_SCANCODE_COMMA, 0x2B, ',', T},
    {SDL_SCANCODE_PERIOD, 0x2F, '.', T},
    {SDL_SCANCODE_SLASH, 0x2C, '/', T},
    {SDL_SCANCODE_CAPSLOCK, 0x39, 0, M},
    {SDL_SCANCODE_F1, 0x7A, kFunctionKey, C},
    {SDL_SCANCODE_F2, 0x78, kFunctionKey, C},
    {SDL_SCANCODE_F3, 0x63, kFunctionKey, C},
    {SDL_SCANCODE_F4, 0x76, kFunctionKey, C},
    {SDL_SCANCODE_F5, 0x60, kFunctionKey, C},
    {SDL_SCANCODE_F6, 0x61, kFunctionKey, C},
    {SDL_SCANCODE_F7, 0x62, kFunctionKey, C},
    {SDL_SCANCODE_F8, 0x64, kFunctionKey, C},
    {SDL_SCANCODE_F9, 0x65, kFunctionKey, C},
    {SDL_SCANCODE_F10, 0x6D, kFunctionKey, C},
    {SDL_SCANCODE_F11, 0x67, kFunctionKey, C},
    {SDL_SCANCODE_F12, 0x6F, kFunctionKey, C},
    // Print Screen, Scroll Lock and Pause sit where the Toolbox's keyboard has F13 to F15, and
    // Insert where it has Help.
    {SDL_SCANCODE_PRINTSCREEN, 0x69, kFunctionKey, C},
    {SDL_SCANCODE_SCROLLLOCK, 0x6B, kFunctionKey, C},
    {SDL_SCANCODE_PAUSE, 0x71, kFunctionKey, C},
    {SDL_SCANCODE_INSERT, 0x72, 5, C},
    {SDL_SCANCODE_HOME, 0x73, 1, C},
    {SDL_SCANCODE_PAGEUP, 0x74, 11, C},
    {SDL_SCANCODE_DELETE, 0x75, 127, C},
    {SDL_SCANCODE_END, 0x77, 4, C},
    {SDL_SCANCODE_PAGEDOWN, 0x79, 12, C},
    {SDL_SCANCODE_RIGHT, 0x7C, 29, C},
    {SDL_SCANCODE_LEFT, 0x7B, 28, C},
    {SDL_SCANCODE_DOWN, 0x7D, 31, C},
    {SDL_SCANCODE_UP, 0x7E, 30, C},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x47, 27, C},  // the keypad's Clear
    {SDL_SCANCODE_KP_DIVIDE, 0x4B, '/', T},
    {SDL_SCANCODE_KP_MULTIPLY, 0x43, '*', T},
    {SDL_SCANCODE_KP_MINUS, 0x4E, '-', T},
    {SDL_SCANCODE_KP_PLUS, 0x45, '+', T},
    {SDL_SCANCODE_KP_ENTER, 0x4C, 3, C},
    {SDL_SCANCODE_KP_1, 0x53, '1', T},
    {SDL_SCANCODE_KP_2, 0x54, '2', T},
    {SDL_SCANCODE_KP_3, 0x55, '3', T},
    {SDL_SCANCODE_KP_4, 0x56, '4', T},
    {SDL_SCANCODE_KP_5, 0x57, '5', T},
    {SDL_SCANCODE_KP_6, 0x58, '6', T},
    {SDL_SCANCODE_KP_7, 0x59, '7', T},
    {SDL_SCANCODE_KP_8, 0x5B, '8', T},
    {SDL_SCANCODE_KP_9, 0x5C, '9', T},
    {SDL_SCANCODE_KP_0, 0x52, '0', T},
    {SDL_SCANCODE_KP_PERIOD, 0x41, '.', T},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x0A, '<', T},  // the ISO key beside the left Shift
    {SDL_SCANCODE_KP_EQUALS, 0x51, '=', T},
    {SDL_SCANCODE_F13, 0x69, kFunctionKey, C},
    {SDL_SCANCODE_F14, 0x6B, kFunctionKey, C},
    {SDL_SCANCODE_F15, 0x71, kFunctionKey, C},
    {SDL_SCANCODE_F16, 0x6A, kFunctionKey, C},
    {SDL_SCANCODE_F17, 0x40, kFunctionKey, C},
    {SDL_SCANCODE_F18, 0x4F, kFunctionKey, C},
    {SDL_SCANCODE_F19, 0x50, kFunctionKey, C},
    {SDL_SCANCODE_F20, 0x5A, kFunctionKey, C},
    {SDL_SCANCODE_HELP, 0x72, 5, C},
    {SDL_SCANCODE_KP_COMMA, 0x5F, ',', T},
    {SDL_SCANCODE_INTERNATIONAL1, 0x5E, '_', T},  // the Japanese keyboard's underscore key
    {SDL_SCANCODE_INTERNATIONAL3, 0x5D, 0xB4, T},  // and its yen key
    {SDL_SCANCODE_LCTRL, 0x37, 0, M},
    {SDL_SCANCODE_LSHIFT, 0x38, 0, M},
    {SDL_SCANCODE_LALT, 0x3A, 0, M},
    {SDL_SCANCODE_LGUI, 0x3B, 0, M},
    {SDL_SCANCODE_RCTRL, 0x36, 0, M},
    {SDL_SCANCODE_RSHIFT, 0x3C, 0, M},
    {SDL_SCANCODE_RALT, 0x3D, 0, M},
    {SDL_SCANCODE_RGUI, 0x3E, 0, M},
};

constexpr bool by_scancode(const SdlKey &a, const SdlKey &b) { return a.scancode < b.scancode; }
static_assert(std::is_sorted(std::begin(kKeys), std::end(kKeys), by_scancode), "the key table is searched by halves");

}  // namespace

const SdlKey *sdlkey_find(SDL_Scancode scancode) {
  const SdlKey probe{scancode, 0, 0, SdlKey::kText};
  const SdlKey *at = std::lower_bound(std::begin(kKeys), std::end(kKeys), probe, by_scancode);
  return at != std::end(kKeys) && at->scancode == scancode ? at : nullptr;
}

const SdlKey *sdlkey_table(int *count) {
  if (count) *count = int(std::size(kKeys));
  return kKeys;
}

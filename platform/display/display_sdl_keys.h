// The host's keys as the Toolbox's keyboard: each SDL scancode (a key's place on the keyboard)
// has the Toolbox key code of that place, carried in bits 8-15 of a key event's message.
#pragma once

#include <SDL_scancode.h>

#include <cstdint>

struct SdlKey {
  SDL_Scancode scancode;
  uint8_t code;  // the Toolbox key code
  // Keys that type no text have a character of their own: Return 13, Enter 3, the arrows 28-31,
  // the function keys 16 and so on. A key that types text has the character it types, known
  // only from the text that comes with it; this one (its US character) stands in when none
  // comes.
  uint8_t character;
  enum Kind : uint8_t { kText, kControl, kModifier } kind;  // a modifier is held, never typed
};

// The key at a scancode, or null for a key the Toolbox's keyboard has not.
const SdlKey *sdlkey_find(SDL_Scancode scancode);
// Every key the table knows, in scancode order.
const SdlKey *sdlkey_table(int *count);

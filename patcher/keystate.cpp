// The keyboard and mouse-button state as the object interface reads it: the modifiers held now
// (Ctrl is the command key, the right mouse button the control key) and the abort combination.
#include "kel/kel_draw.h"
#include "toolbox/cursors.h"
#include "toolbox/events.h"

namespace {
constexpr uint16_t kHeld = cmdKey | shiftKey | alphaLock | optionKey | controlKey;
uint16_t held() { return uint16_t(tb_modifiers() & kHeld); }
}  // namespace

extern "C" {

int16_t OptionKeyDown(void) { return (held() & optionKey) != 0; }
int16_t ShiftKeyDown(void) { return (held() & shiftKey) != 0; }
int16_t CmdKeyDown(void) { return (held() & cmdKey) != 0; }
int16_t CtrlKeyDown(void) { return (held() & controlKey) != 0; }
int16_t AnyKeyDown(void) {
  if (held() || Button()) return 1;
  for (int code = 0; code < 256; code++)
    if (tb_key_isdown(uint8_t(code))) return 1;
  return 0;
}
int16_t CurrentOptionKeysDown(void) { return int16_t(held()); }

int16_t IsKeyDown(int16_t code) {
  switch (code) {
    case 0x37:
      return (held() & cmdKey) != 0;
    case 0x38:
      return (held() & shiftKey) != 0;
    case 0x39:
      return (held() & alphaLock) != 0;
    case 0x3A:
      return (held() & optionKey) != 0;
    case 0x3B:
      return (held() & controlKey) != 0;
    default:
      return 0;
  }
}

int16_t modifiers_get(void) { return int16_t(held()); }

// Ctrl with the period key (key code 0x2F) held.
int16_t key_cmdperiod(void) { return (held() & cmdKey) && tb_key_isdown(0x2F) ? 1 : 0; }

double double_frombigendian(uint32_t high, uint32_t low) {
  auto swap = [](uint32_t w) {
    return (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24);
  };
  const uint64_t bits = uint64_t(swap(high)) << 32 | swap(low);
  double d;
  __builtin_memcpy(&d, &bits, sizeof d);
  return d;
}

}  // extern "C"

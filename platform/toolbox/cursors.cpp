// The cursor and its hide level, pointer warps, and the keys held, as the display reports them.
#include <atomic>
#include <bitset>
#include <cstring>
#include <mutex>

#include "toolbox/cursors.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"
#include "ui_internal.h"

namespace tbx {
namespace {

// The arrow: a slanted black arrow with a white rim, hot spot at its tip.
const Cursor kArrow = {
    {0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00, 0x7E00, 0x7F00, 0x7F80, 0x7C00, 0x6C00, 0x4600, 0x0600, 0x0300,
     0x0300, 0x0000},
    {0xC000, 0xE000, 0xF000, 0xF800, 0xFC00, 0xFE00, 0xFF00, 0xFF80, 0xFFC0, 0xFFE0, 0xFE00, 0xEF00, 0xCF00, 0x8780,
     0x0780, 0x0380},
    {1, 1}};

struct State {
  Cursor cursor = kArrow;
  int16_t level = 0;
};
State state;

std::mutex keys_lock;
std::bitset<256> keys_down;

void show() {
  if (backend().set_cursor) backend().set_cursor(state.level >= 0 ? &state.cursor : nullptr);
}

}  // namespace

void keys_note(uint8_t keyCode, bool down) {
  std::lock_guard<std::mutex> g(keys_lock);
  keys_down[keyCode] = down;
}

void cursors_reset() {
  state = State{};
  std::lock_guard<std::mutex> g(keys_lock);
  keys_down.reset();
}

}  // namespace tbx

using namespace tbx;

extern "C" {

void InitCursor(void) {
  state.cursor = kArrow;
  state.level = 0;
  show();
}

void SetCursor(const Cursor *crsr) {
  if (!crsr) return;
  state.cursor = *crsr;
  show();
}

CursHandle GetCursor(int16_t cursorID) {
  Handle h = GetResource(TB_FOURCC('C', 'U', 'R', 'S'), cursorID);
  if (!h || !*h || GetHandleSize(h) < 68) return nullptr;
  const auto *p = reinterpret_cast<const uint8_t *>(*h);
  Cursor c;
  for (int i = 0; i < 16; ++i) {
    c.data[i] = uint16_t(p[2 * i] << 8 | p[2 * i + 1]);
    c.mask[i] = uint16_t(p[32 + 2 * i] << 8 | p[33 + 2 * i]);
  }
  c.hotSpot.v = int16_t(p[64] << 8 | p[65]);
  c.hotSpot.h = int16_t(p[66] << 8 | p[67]);
  auto out = reinterpret_cast<CursHandle>(NewHandle(sizeof(Cursor)));
  if (out) **out = c;
  return out;
}

void HideCursor(void) {
  --state.level;
  show();
}

void MacShowCursor(void) {
  // Showing more often than hiding keeps the cursor shown, not "more shown".
  if (state.level < 0) ++state.level;
  show();
}

void ShowCursor(void) { MacShowCursor(); }

// The pointer is never hidden merely for typing here.
void ObscureCursor(void) {}

void tb_cursor_get(Cursor *crsr, int16_t *level) {
  if (crsr) *crsr = state.cursor;
  if (level) *level = state.level;
}

void tb_warp_pointer(Point global) {
  if (backend().warp) backend().warp(global);
  tb_post_mousemove(global);
}

Boolean tb_key_isdown(uint8_t keyCode) {
  std::lock_guard<std::mutex> g(keys_lock);
  return keys_down[keyCode];
}

}  // extern "C"

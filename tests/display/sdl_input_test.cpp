// Keys, buttons and the wheel sent through a virtual X server reach the Toolbox's event queue
// through the SDL2 backend: each key's down and up with its character, its key code and the
// modifiers held; the right button's press marked; the wheel scrolling the window under the
// pointer. Skipped when no X server can be started here.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "display/display.h"
#include "platform/toolbox/ui_internal.h"
#include "platsys/clock.h"
#include "toolbox/controls.h"
#include "toolbox/events.h"
#include "toolbox/resources.h"
#include "toolbox/windows.h"
#include "x11_screen.h"
#include "xvfb.h"

// The leak checker's switches, present only in sanitizer builds.
extern "C" void __lsan_disable(void) __attribute__((weak));
extern "C" void __lsan_enable(void) __attribute__((weak));

namespace {

// A key or button event as it came: kind, key code, character, modifiers (the button state
// left out), and for the buttons the point.
struct Seen {
  int what;
  int code, character, modifiers;
  int h = 0, v = 0;
  bool operator==(const Seen &) const = default;
};
std::ostream &operator<<(std::ostream &os, const Seen &s) {
  return os << "{" << s.what << ", code 0x" << std::hex << s.code << ", char " << std::dec << s.character
            << ", mods 0x" << std::hex << s.modifiers << std::dec << ", at " << s.h << "," << s.v << "}";
}
Seen key(int what, int code, int character, int modifiers = 0) { return Seen{what, code, character, modifiers}; }
Seen button(int what, int modifiers, int h, int v) { return Seen{what, 0, 0, modifiers, h, v}; }

std::vector<int> wheel_parts;
void record_scroll(ControlHandle, int16_t part) { wheel_parts.push_back(part); }

class SdlInput : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!x.running()) GTEST_SKIP() << "no Xvfb here";
    tbx::ui_reset();
    tb_set_support_folder(KEL_BINARY_DIR "/support");
    setenv("DISPLAY", x.name().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    // SDL's session-bus connection for input methods lives as long as the process.
    if (__lsan_disable) __lsan_disable();
    display_settitle("Kel");  // the title the screen helpers find the window by
    const int opened = display_open(0);
    if (__lsan_enable) __lsan_enable();
    ASSERT_EQ(opened, kDisplaySDL);
    // A window with its content at 200,100 - 500,300 (global) and a vertical scroll bar.
    Rect r{100, 200, 300, 500};
    win = NewCWindow(nullptr, &r, reinterpret_cast<const uint8_t *>("\x05input"), true, documentProc,
                     reinterpret_cast<WindowPtr>(-1), true, 0);
    ASSERT_NE(win, nullptr);
    Rect bar_rect{-1, 285, 186, 301};
    ControlHandle bar = NewControl(win, &bar_rect, nullptr, true, 0, 0, 100, scrollBarProc, 0);
    SetControlAction(bar, record_scroll);
    wheel_parts.clear();
    tbx::desktop_present(true);  // the first present shows the window
    input = std::make_unique<X11Input>(x.name());
    std::string why;
    ASSERT_TRUE(input->ready(&why)) << why;
    input->focus();
    input->move(300, 200);  // the desktop is the window's inside, point for point
    take(0);
  }
  void TearDown() override {
    input.reset();
    if (win) DisposeWindow(win);
    display_close();
    tbx::ui_reset();
  }

  // Runs the event loop until count key and button events have come (given ten seconds, so
  // a missing event fails the comparison instead of hanging); answers them.
  static std::vector<Seen> take(size_t count) {
    std::vector<Seen> got;
    const uint64_t until = sysclock_ns() + 10000000000ull;
    do {
      EventRecord ev;
      if (!WaitNextEvent(everyEvent, &ev, 1, nullptr)) continue;
      const int mods = ev.modifiers & (cmdKey | shiftKey | alphaLock | optionKey | controlKey);
      switch (ev.what) {
        case keyDown:
        case keyUp:
        case autoKey:
          got.push_back(key(ev.what, int(ev.message >> 8 & 0xFF), int(ev.message & 0xFF), mods));
          break;
        case mouseDown:
        case mouseUp:
          got.push_back(button(ev.what, mods, ev.where.h, ev.where.v));
          break;
        case updateEvt:
          BeginUpdate(reinterpret_cast<WindowPtr>(ev.message));
          EndUpdate(reinterpret_cast<WindowPtr>(ev.message));
          break;
        default:
          break;
      }
    } while (got.size() < count && sysclock_ns() < until);
    return got;
  }
  // Runs the event loop until the scroll bar's action has been called count times.
  static void scrolled(size_t count) {
    const uint64_t until = sysclock_ns() + 10000000000ull;
    while (wheel_parts.size() < count && sysclock_ns() < until) take(0);
  }

  Xvfb x;
  WindowPtr win = nullptr;
  std::unique_ptr<X11Input> input;
};

TEST_F(SdlInput, EveryKeyComesDownAndUpWithItsKeyCodeCharacterAndModifiers) {
  input->tap(XK_a);
  // (A key released and pressed again at once would look like the key repeating: another key.)
  input->key(XK_Shift_L, true);
  input->tap(XK_s);
  input->key(XK_Shift_L, false);
  input->tap(XK_Return);
  input->tap(XK_F1);
  input->tap(XK_Up);
  input->tap(XK_Delete);
  input->key(XK_Control_L, true);
  input->tap(XK_q);
  input->key(XK_Control_L, false);
  input->key(XK_Alt_L, true);
  input->tap(XK_Left);
  input->key(XK_Alt_L, false);
  input->tap(XK_Caps_Lock);
  input->tap(XK_b);
  input->tap(XK_Caps_Lock);
  const std::vector<Seen> expected = {
      key(keyDown, 0x00, 'a'),
      key(keyUp, 0x00, 'a'),
      key(keyDown, 0x01, 'S', shiftKey),
      key(keyUp, 0x01, 'S', shiftKey),
      key(keyDown, 0x24, 13),
      key(keyUp, 0x24, 13),
      key(keyDown, 0x7A, 16),
      key(keyUp, 0x7A, 16),
      key(keyDown, 0x7E, 30),
      key(keyUp, 0x7E, 30),
      key(keyDown, 0x75, 127),
      key(keyUp, 0x75, 127),
      key(keyDown, 0x0C, 'q', cmdKey),
      key(keyUp, 0x0C, 'q', cmdKey),
      key(keyDown, 0x7B, 28, optionKey),
      key(keyUp, 0x7B, 28, optionKey),
      key(keyDown, 0x0B, 'B', alphaLock),
      key(keyUp, 0x0B, 'B', alphaLock),
  };
  EXPECT_EQ(take(expected.size()), expected);
}

TEST_F(SdlInput, TheRightAndMiddleButtonsPressTheButtonAndTheRightOneIsMarked) {
  input->click(3);
  input->click(2);
  input->click(1);
  // Two buttons held at once make one press, marked by the one that began it.
  input->button(3, true);
  input->button(1, true);
  input->button(3, false);
  input->button(1, false);
  const std::vector<Seen> expected = {
      button(mouseDown, controlKey, 300, 200), button(mouseUp, controlKey, 300, 200),
      button(mouseDown, 0, 300, 200),          button(mouseUp, 0, 300, 200),
      button(mouseDown, 0, 300, 200),          button(mouseUp, 0, 300, 200),
      button(mouseDown, controlKey, 300, 200), button(mouseUp, controlKey, 300, 200),
  };
  EXPECT_EQ(take(expected.size()), expected);
}

TEST_F(SdlInput, TheWheelScrollsTheWindowUnderThePointer) {
  input->click(5);  // a notch towards the user: down
  scrolled(3);
  input->click(4);
  scrolled(6);
  const std::vector<int> expected = {inDownButton, inDownButton, inDownButton, inUpButton, inUpButton, inUpButton};
  EXPECT_EQ(wheel_parts, expected);
  // Over the desktop nothing scrolls.
  wheel_parts.clear();
  input->move(50, 600);
  input->click(5);
  input->click(1);  // then a click, to know the wheel's notch has been handled
  EXPECT_EQ(take(2).size(), 2u);
  EXPECT_TRUE(wheel_parts.empty());
}

}  // namespace

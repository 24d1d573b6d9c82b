// A clean desktop for each test of the interactive managers, and helpers that inject input.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/toolbox/ui_internal.h"
#include "toolbox/dialogs.h"
#include "toolbox/events.h"
#include "toolbox/resources.h"
#include "toolbox/textedit.h"
#include "toolbox/windows.h"

// The program's resources (alerts, cursors, menus), open while the record lives.
struct AppResources {
  AppResources() {
    saved = CurResFile();
    tb_set_support_folder(KEL_BINARY_DIR "/support");
    ref = InitResources();
  }
  ~AppResources() {
    CloseResFile(ref);
    if (saved) UseResFile(saved);
  }
  int16_t saved = 0, ref = 0;
};

// A display with input and nothing else: dialogs show on the desktop and take injected input.
inline const tbx::Backend kInputBackend{"input", true, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr};

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override { tbx::ui_reset(); }
  void TearDown() override { tbx::ui_reset(); }

  static Point pt(int h, int v) { return Point{int16_t(v), int16_t(h)}; }
  static Rect rect(int left, int top, int right, int bottom) {
    return Rect{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
  }
  // A window with its content at left, top, right, bottom (global).
  static WindowPtr window(int left, int top, int right, int bottom, const char *title = "w", int16_t procID = zoomDocProc,
                          bool visible = true) {
    Str255 t;
    t[0] = uint8_t(std::string(title).size());
    std::memcpy(t + 1, title, t[0]);
    Rect r = rect(left, top, right, bottom);
    return NewCWindow(nullptr, &r, t, visible, procID, reinterpret_cast<WindowPtr>(-1), true, 0);
  }
  // A dialog window at 100, 100 whose edit field (current port: the window) holds text, with
  // its default item 1 and cancel item 2.
  static TEHandle dialog_with_field(WindowPtr *w, const char *text) {
    *w = window(100, 100, 300, 200, "dialog");
    MacSetPort(*w);
    Rect r = rect(10, 10, 190, 90);
    TEHandle te = TENew(&r, &r);
    TESetText(text, int32_t(std::strlen(text)), te);
    tb_dialog_setitems(*w, 1, 2, te);
    return te;
  }
  // A press at from, moves through the points, a release at the last one.
  static void press_path(Point from, std::initializer_list<Point> path, uint16_t mods = 0) {
    tb_post_mouse(mouseDown, from, mods);
    Point last = from;
    for (Point p : path) tb_post_mousemove(last = p);
    tb_post_mouse(mouseUp, last, mods);
  }
  // Takes the next event of any kind but null.
  static EventRecord next() {
    EventRecord ev{};
    WaitNextEvent(everyEvent, &ev, 0, nullptr);
    return ev;
  }
  // Drains the activate events, answering them as text: "+title" or "-title".
  static std::string activations() {
    std::string s;
    EventRecord ev;
    while (EventAvail(activMask, &ev) && ev.what == activateEvt) {
      WaitNextEvent(activMask, &ev, 0, nullptr);
      Str255 t;
      GetWTitle(reinterpret_cast<WindowPtr>(ev.message), t);
      s += (ev.modifiers & activeFlag) ? "+" : "-";
      s += std::string(reinterpret_cast<char *>(t + 1), t[0]);
    }
    return s;
  }
};

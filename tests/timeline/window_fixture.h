// The fixture of the timeline window's tests: the program's resources opened, a timeline shown
// with two tracks, real clicks, presses, drags and moves posted to the event queue, pixels of
// the window's port and PNG dumps of it.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "kel/kel_qelem.h"
#include "platform/toolbox/png_write.h"
#include "shell/shell_internal.h"
#include "shell/windows/wind_internal.h"
#include "timeline_support.h"
#include "toolbox/events.h"
#include "toolbox/quickdraw.h"
#include "toolbox/resources.h"

class TimelineWindow : public TimelineTest {
 protected:
  void SetUp() override {
    TimelineTest::SetUp();
    // The program's resources: the palette the window draws with.
    static bool opened = false;
    if (!opened) {
      tb_set_support_folder(KEL_BINARY_DIR "/support");
      opened = InitResources() != 0;
    }
    ASSERT_TRUE(opened);
  }
  // A timeline shown with two tracks: a marker at 1000 ms labelled "intro" on the first.
  t_timeline *shown() {
    t_timeline *tl = make_timeline("song");
    EXPECT_TRUE(timeline_readtext(tl, "#N timeline;\n#TL newTrack append \"Marker Track\" M 0 1;\n"
                                      "#TR event marker marker marker 1000 3000 2 22 2 9 3 1 intro;\n#TR TREnd;\n"
                                      "#TL newTrack append \"Marker Track\" Second 0 1;\n#TR TREnd;\n"));
    typedmess((t_object *)tl, gensym("open"), 0, nullptr);
    settle();
    return tl;
  }
  static void settle() {
    for (int i = 0; i < 3; i++) {
      while (qelem_run()) {
      }
      EventRecord ev;
      while (WaitNextEvent(everyEvent, &ev, 0, nullptr)) main_dispatchevent(&ev);
    }
  }
  // A real click (down and up) at a place local to the window.
  static void click(t_timeline *tl, int h, int v, uint16_t mods = 0) {
    const Rect g = wind_globalrect(tl->tl_wind);
    const Point p{int16_t(g.top + v), int16_t(g.left + h)};
    tb_post_mouse(mouseDown, p, mods);
    tb_post_mouse(mouseUp, p, mods);
    settle();
  }
  static uint32_t pixel(t_timeline *tl, int h, int v) {
    void *saved = wind_setport(tl->tl_wind);
    RGBColor c;
    GetCPixel(int16_t(h), int16_t(v), &c);
    if (saved) MacSetPort((GrafPtr)saved);
    return uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | (c.blue >> 8);
  }
  static uint32_t palette(int16_t index) {
    RGBColor c;
    palette_getcolor(nullptr, index, &c);
    return uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | (c.blue >> 8);
  }
  static int ink(t_timeline *tl, int left, int top, int right, int bottom) {
    int n = 0;
    for (int v = top; v < bottom; v++)
      for (int h = left; h < right; h++) n += pixel(tl, h, v) != palette(0);
    return n;
  }
  static void dump(t_timeline *tl, const std::string &name) {
    const std::filesystem::path out = std::filesystem::path(KEL_BINARY_DIR) / "test-output";
    std::filesystem::create_directories(out);
    ASSERT_EQ(tb_port_write_png((GrafPtr)tl->tl_wind->w_syswind, (out / name).c_str()), noErr);
  }
  // The window's point (h, v) on the desktop.
  static Point global(t_timeline *tl, int h, int v) {
    const Rect g = wind_globalrect(tl->tl_wind);
    return Point{int16_t(g.top + v), int16_t(g.left + h)};
  }
  // The button pressed at a place and held.
  static void press(t_timeline *tl, int h, int v, uint16_t mods = 0) {
    tb_post_mouse(mouseDown, global(tl, h, v), mods);
    settle();
  }
  // The pointer moved with the button held: one step of the drag running.
  static void move(t_timeline *tl, int h, int v) {
    tb_post_mousemove(global(tl, h, v));
    wind_drag_step();
  }
  static void release(t_timeline *tl, int h, int v, uint16_t mods = 0) {
    tb_post_mouse(mouseUp, global(tl, h, v), mods);
    settle();
  }
  // A press, the pointer's way with the button held, and the release at its last point.
  static void drag(t_timeline *tl, std::initializer_list<std::pair<int, int>> path, uint16_t mods = 0) {
    auto first = *path.begin(), last = first;
    press(tl, first.first, first.second, mods);
    for (auto p : path) move(tl, p.first, p.second), last = p;
    release(tl, last.first, last.second, mods);
  }
};


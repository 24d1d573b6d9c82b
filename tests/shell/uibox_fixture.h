// A desktop with the program's resources and the interface box classes, documents built from
// text into shown patcher windows, pixels of their ports, clicks and drags through the run
// loop's dispatch, and a document's text as saved.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "console_capture.h"
#include "kel/kel_qelem.h"
#include "kernel/binbuf_internal.h"
#include "patcher/patcher_internal.h"
#include "platform/toolbox/png_write.h"
#include "shell/windows/wind_drag.h"
#include "toolbox/memory.h"
#include "wind_fixture.h"

class UiBoxTest : public ShownPatcherTest {
 protected:
  void SetUp() override {
    ShownPatcherTest::SetUp();
    wind_drag_reset();
    message_classinit();
    preset_classinit();
    slider_classinit();
    toggle_classinit();
  }
  void TearDown() override {
    ShownPatcherTest::TearDown();
    wind_drag_reset();
  }

  // A document of these box lines, built (loadbang included) and kept to be freed.
  t_patcher *build(const std::string &lines) {
    return load("#N vpatcher 40 40 440 340;\n" + lines + "#P pop;\n");
  }
  // The same, its window shown and drawn.
  t_patcher *open(const std::string &lines) {
    t_patcher *p = build(lines);
    if (!p) return nullptr;
    patcher_wvis(p);
    settle();
    return p;
  }
  // The document's text as saved, lines ending in "\n".
  static std::string saved(t_patcher *p) {
    t_binbuf *b = binbuf_new();
    patcher_save(p, b);
    Handle h = NewHandle(0);
    t_atom_long size = 0;
    binbuf_totext(b, h, &size);
    std::string out(*h, size_t(size));
    DisposeHandle(h);
    freeobject((t_object *)b);
    std::string clean;
    for (char c : out)
      if (c != '\r') clean += c;
    return clean;
  }
  // A pixel of the window's port as 0xRRGGBB, at a place local to the window.
  static uint32_t palette(int16_t index) {
    RGBColor c;
    palette_getcolor(nullptr, index, &c);
    return uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | (c.blue >> 8);
  }
  // The window's port kept as a PNG for a person to look at.
  static void dump(t_wind *w, const std::string &name) {
    const std::filesystem::path out = std::filesystem::path(KEL_BINARY_DIR) / "test-output";
    std::filesystem::create_directories(out);
    ASSERT_EQ(tb_port_write_png((GrafPtr)w->w_syswind, (out / name).c_str()), noErr);
  }
  static void click_at(t_wind *w, int h, int v, uint16_t modifiers = 0) {
    tb_post_mouse(mouseDown, at(w, h, v), modifiers);
    tb_post_mouse(mouseUp, at(w, h, v), modifiers);
    settle();
  }
  // Presses at the first point, moves through the others (one drag step each), releases.
  static void drag(t_wind *w, std::vector<Point> path) {
    tb_post_mouse(mouseDown, at(w, path[0].h, path[0].v), 0);
    dispatch_all();
    for (size_t i = 1; i < path.size(); i++) {
      tb_post_mousemove(at(w, path[i].h, path[i].v));
      wind_drag_step();
    }
    tb_post_mouse(mouseUp, at(w, path.back().h, path.back().v), 0);
    settle();
  }
  // The object of the box at a place from the head of the list (0 = the newest).
  static t_object *box(t_patcher *p, int index) {
    t_box *b = patcher_boxat(p, index);
    return b ? box_object(b) : nullptr;
  }
  static void send_int(t_object *x, t_atom_long n) {
    t_atom a;
    atom_setlong(&a, n);
    typedmess(x, gensym("int"), 1, &a);
  }
  static void send(t_object *x, const char *selector, t_atom_long n) {
    t_atom a;
    atom_setlong(&a, n);
    typedmess(x, gensym(selector), 1, &a);
  }

  AppResources resources;
};

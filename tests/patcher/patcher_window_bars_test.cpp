// A shown patcher window whose scroll bars go and come with its flags: the bands drawn and clicked
// as they now are; boxes brought to the front drawn over the others; a dialog placed beside a
// rectangle of the window.
#include <filesystem>
#include <cstring>
#include <string>

#include "../shell/wind_fixture.h"
#include "patcher_support.h"
#include "platform/toolbox/png_write.h"
#include "temp_folder.h"
#include "toolbox/controls.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"

namespace {

class PatcherWindow : public ShownPatcherTest {
 protected:
  void SetUp() override {
    ShownPatcherTest::SetUp();
    message_classinit();
    probe_classes_init();
    probe_log().clear();
    document_kel_receiver();
  }
  static void click_at(t_wind *w, int h, int v) {
    tb_post_mouse(mouseDown, at(w, h, v), 0);
    tb_post_mouse(mouseUp, at(w, h, v), 0);
    settle();
  }
  static void png(t_wind *w, const char *name) {
    const std::filesystem::path out = std::filesystem::path(KEL_BINARY_DIR) / "test-output";
    std::filesystem::create_directories(out);
    EXPECT_EQ(tb_port_write_png((GrafPtr)w->w_syswind, (out / name).c_str()), noErr);
  }
  static int controls(t_wind *w) {
    int n = 0;
    for (ControlHandle c = reinterpret_cast<WindowPeek>(w->w_syswind)->controlList; c; c = (*c)->nextControl) n++;
    return n;
  }
};

// The window is 400 by 300; the message box crosses the bottom band, and a far box gives the
// bars a range.
const char *kBarsDocument =
    "kel v2;\n#N vpatcher 40 40 440 340;\n#P message 100 280 60 196617 ping;\n"
    "#P newex 20 20 60 196617 tprobe low 1 0;\n#P newex 700 600 60 196617 tprobe far 0 0;\n"
    "#P connect 2 0 1 0;\n#P pop;\n";

TEST_F(PatcherWindow, ScrollBarsGoAndComeOnAShownWindow) {
  t_patcher *p = open(kBarsDocument);
  ASSERT_NE(p, nullptr);
  t_wind *w = p->p_wind;
  ASSERT_TRUE(w->w_vis);
  ASSERT_NE(w->w_hscrollbar, nullptr);
  ASSERT_NE(w->w_vscrollbar, nullptr);
  probe_log().clear();
  png(w, "patcher_bars_before.png");
  EXPECT_GT(ink(w, 250, 288, 380, 299), 0) << "the horizontal bar";
  // A click in the bottom band goes to the bar, which scrolls.
  click_at(w, 130, 292);
  EXPECT_TRUE(probe_log().empty());
  EXPECT_GT(w->w_hscroll, 0);
  send_text(p, "window scroll 0 0");
  settle();
  // The values follow the content's bounds (1 - content left): back at 0 the boxes sit 19 pixels
  // left of where they were, the message still under the point.
  const t_boxrect ping = patcher_boxat(p, 2)->b_rect;
  ASSERT_TRUE(ping.left <= 130 && ping.right > 130 && ping.top <= 292 && ping.bottom > 292);

  send_text(p, "window flags nogrow");
  send_text(p, "window exec");
  settle();
  png(w, "patcher_bars_removed.png");
  EXPECT_EQ(w->w_hscrollbar, nullptr);
  EXPECT_EQ(w->w_vscrollbar, nullptr);
  EXPECT_EQ(controls(w), 0);
  // The bands are content now: white where nothing is, the box drawn whole.
  EXPECT_EQ(ink(w, 250, 286, 380, 300), 0);
  EXPECT_EQ(ink(w, 386, 100, 400, 280), 0);
  EXPECT_EQ(pixel(w, ping.left, 290), 0x000000u) << "the message box's frame below the old band's top";
  click_at(w, 130, 292);
  EXPECT_EQ(probe_log(), std::vector<std::string>{"ping low"});

  probe_log().clear();
  send_text(p, "window flags grow");
  send_text(p, "window exec");
  settle();
  png(w, "patcher_bars_back.png");
  ASSERT_NE(w->w_hscrollbar, nullptr);
  ASSERT_NE(w->w_vscrollbar, nullptr);
  EXPECT_EQ(controls(w), 2);
  // The new bars carry the window's ranges and are drawn in their bands.
  EXPECT_EQ(GetControlMaximum((ControlHandle)w->w_hscrollbar), w->w_hscrollmax - 1);
  EXPECT_EQ(GetControlMaximum((ControlHandle)w->w_vscrollbar), w->w_vscrollmax - 1);
  EXPECT_GT(w->w_hscrollmax, 1);
  EXPECT_GT(ink(w, 250, 288, 380, 299), 0);
  EXPECT_GT(ink(w, 388, 100, 398, 270), 0);
  click_at(w, 130, 292);
  EXPECT_TRUE(probe_log().empty()) << "the bar takes the click again";
  EXPECT_GT(w->w_hscroll, 0);
}

// A box brought to the front by script is drawn over the box it overlaps; sent to the back, the
// other one is drawn over it.
TEST_F(PatcherWindow, LayerChangesAreDrawn) {
  t_patcher *p = open("kel v2;\n#N vpatcher 40 40 440 340;\n#P message 40 40 80 196617 a;\n#P objectname a;\n"
                      "#P message 60 45 80 196617 b;\n#P objectname b;\n#P pop;\n");
  ASSERT_NE(p, nullptr);
  t_wind *w = p->p_wind;
  t_box *a = patcher_getnamedbox(p, gensym("a")), *b = patcher_getnamedbox(p, gensym("b"));
  ASSERT_TRUE(a && b);
  // The list runs back to front: b's line came last, so b is the head, behind a. a's right edge
  // (x 119) crosses b's inside, b's left edge (x 60) crosses a's inside.
  ASSERT_EQ(p->p_firstbox, b);
  EXPECT_EQ(pixel(w, 119, 50), 0x000000u);
  EXPECT_NE(pixel(w, 60, 50), 0x000000u);
  send_text(p, "script bringtofront b");
  settle();
  png(w, "patcher_layers_front.png");
  EXPECT_EQ(p->p_firstbox, a);
  EXPECT_NE(pixel(w, 119, 50), 0x000000u) << "b's inside covers a's edge";
  EXPECT_EQ(pixel(w, 60, 50), 0x000000u) << "b's edge over a";
  send_text(p, "script sendtoback b");
  settle();
  EXPECT_EQ(p->p_firstbox, b);
  EXPECT_EQ(pixel(w, 119, 50), 0x000000u);
  EXPECT_NE(pixel(w, 60, 50), 0x000000u);
}

// A dialog template's rectangle moves beside a rectangle of the window: right of it when the
// client area leaves room, else left of it, centred on it, kept inside the client area.
TEST_F(PatcherWindow, DialogPlacedBesideARectangle) {
  t_patcher *p = open("kel v2;\n#N vpatcher 40 40 440 340;\n#P pop;\n");
  ASSERT_NE(p, nullptr);
  TempFolder dir;
  const std::string file = dir.path() + "/dialogs.rsrc";
  ASSERT_EQ(tb_createresfile(file.c_str()), noErr);
  const int16_t saved = CurResFile();
  const int16_t ref = tb_openresfile(file.c_str(), fsRdWrPerm);
  ASSERT_GT(ref, 0);
  // A template 200 wide and 100 high (its rectangle, big-endian, then the rest of a template).
  Handle h = NewHandleClear(20);
  const uint8_t rect[8] = {0, 0, 0, 0, 0, 100, 0, 200};
  std::memcpy(*h, rect, 8);
  AddResource(h, TB_FOURCC('D', 'L', 'O', 'G'), 2001, nullptr);
  auto placed = [&](const Rect &r) {
    patcher_avoidrect(p, &r, 2001);
    const auto *t = reinterpret_cast<const uint8_t *>(*GetResource(TB_FOURCC('D', 'L', 'O', 'G'), 2001));
    auto at16 = [&](int i) { return int16_t(uint16_t(t[i]) << 8 | t[i + 1]); };
    return Rect{at16(0), at16(2), at16(4), at16(6)};
  };
  Rect client;
  GetRegionBounds(GetGrayRgn(), &client);
  const Point origin = at(p->p_wind, 0, 0);
  // A rectangle near the client area's right edge (beyond the window's): the dialog goes left.
  const int16_t nearright = int16_t(client.right - origin.h - 100);
  struct Case {
    Rect r;  // in the window
    bool right;
  } cases[] = {{{100, 50, 150, 100}, true}, {{100, nearright, 150, int16_t(nearright + 80)}, false}};
  for (const Case &k : cases) {
    const Rect d = placed(k.r);
    EXPECT_EQ(d.right - d.left, 200);
    EXPECT_EQ(d.bottom - d.top, 100);
    if (k.right)
      EXPECT_EQ(d.left, origin.h + k.r.right + 10);
    else
      EXPECT_EQ(d.right, origin.h + k.r.left - 10);
    EXPECT_GE(d.left, client.left + 10);
    EXPECT_LE(d.right, client.right - 10);
    EXPECT_GE(d.top, client.top + 40);
    EXPECT_LE(d.bottom, client.bottom - 10);
  }
  // Centred vertically when there is room; pushed below the top margin when not.
  const Rect mid = placed(Rect{200, 50, 240, 100});
  EXPECT_EQ((mid.top + mid.bottom) / 2, origin.v + 220);
  const Rect high = placed(Rect{-30, 50, -10, 100});
  EXPECT_EQ(high.top, client.top + 40);
  // No template of that number: nothing happens.
  const Rect r{10, 10, 20, 20};
  patcher_avoidrect(p, &r, 2002);
  CloseResFile(ref);
  UseResFile(saved);
}

// The mouse over no box makes the cursor the arrow; while a box's text is edited the patcher
// leaves the cursor alone.
TEST_F(PatcherWindow, CursorOverNothingIsTheArrow) {
  t_patcher *p = open(kBarsDocument);
  ASSERT_NE(p, nullptr);
  using CursorFn = void *(*)(void *, Point, t_atom_long, t_atom_long);
  auto cursor = (CursorFn)zgetfn((t_object *)p, gensym("cursor"));
  ASSERT_NE(cursor, nullptr);
  cursor_setarrow();
  const int16_t arrow = cursor_current();
  cursor_setcross();
  ASSERT_NE(cursor_current(), arrow);
  p->p_editbox = patcher_boxat(p, 1);
  cursor(p, pt(250, 150), 0, 1);
  EXPECT_NE(cursor_current(), arrow);
  p->p_editbox = nullptr;
  cursor(p, pt(250, 150), 0, 1);
  EXPECT_EQ(cursor_current(), arrow);
}

}  // namespace

// A live window's decorations change in place: its title bar, close box and grow box come and
// go around content that keeps its place, its pixels and its place in the order.
#include "ui_fixture.h"

namespace {

class WindowDecor : public UiTest {};

TEST_F(WindowDecor, DecorationsChangeAroundTheContent) {
  WindowPtr back = window(400, 100, 600, 200, "back");
  WindowPtr w = window(100, 100, 300, 200, "w", zoomDocProc);
  MacSetPort(w);
  RGBColor red{0xFFFF, 0, 0};
  RGBForeColor(&red);
  PaintRect(&w->portRect);
  MacSetPort(nullptr);
  const Rect g = tbx::window_goaway_box(reinterpret_cast<WindowPeek>(w));
  struct Case {
    int16_t procID;
    bool goAway;
    int16_t title, close, grow;  // the parts found at a title-bar point, the close box, the grow box
  } cases[] = {
      {zoomDocProc, true, inDrag, inGoAway, inGrow},
      {plainDBox, false, inDesk, inDesk, inContent},    // no title bar, no grow box
      {noGrowDocProc, false, inDrag, inDrag, inContent},  // a title bar without a close box
      {documentProc, true, inDrag, inGoAway, inGrow},
  };
  for (const Case &c : cases) {
    tb_window_setdecor(w, c.procID, c.goAway);
    WindowPtr found = nullptr;
    EXPECT_EQ(FindWindow(pt(200, 92), &found), c.title) << c.procID;
    EXPECT_EQ(FindWindow(pt(g.left + 3, g.top + 3), &found), c.close) << c.procID;
    EXPECT_EQ(FindWindow(pt(295, 195), &found), c.grow) << c.procID;
    EXPECT_EQ(w->qdGlobal.h, 100);
    EXPECT_EQ(w->qdGlobal.v, 100);
    EXPECT_EQ(GetWindowList(), w);
    EXPECT_EQ(GetNextWindow(w), back);
  }
  // The content's pixels stay; the desktop shows the new frame.
  const PixMap *pm = tb_desktop_composite();
  ASSERT_NE(pm, nullptr);
  PixMap *m = const_cast<PixMap *>(pm);
  auto rgb = [&](int h, int v) {
    const auto *p = reinterpret_cast<const uint8_t *>(pm->baseAddr) + size_t(v) * size_t(GetPixRowBytes(&m)) + size_t(h) * 4;
    return uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  };
  EXPECT_EQ(rgb(150, 150), 0xFF0000u);
  tb_window_setdecor(w, plainDBox, false);
  pm = tb_desktop_composite();
  EXPECT_EQ(rgb(150, 92), 0x808080u);  // where the title bar was: the desktop
}

}  // namespace

// The splash and About boxes drawn on the desktop: the splash picture centred, its status line
// at its place, the About box's version line; the About box closes on a key or a press and
// gives the cursor back.
#include <string>

#include "../toolbox/ui_fixture.h"
#include "console_capture.h"
#include "kel/kel_app.h"
#include "platform/toolbox/png_write.h"
#include "shell/shell_internal.h"
#include "temp_folder.h"
#include "toolbox/cursors.h"
#include "toolbox/pictures.h"

namespace {

class InfoBox : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ASSERT_NE(resources_.ref, 0);
    tb_desktop_setsize(1024, 768);
  }
  void TearDown() override {
    splash_close();
    shell_setonscreen(0);
    tbx::set_backend(nullptr);
    UiTest::TearDown();
  }
  // The desktop's pixel at h, v as 0xRRGGBB.
  static uint32_t pixel_of(const PixMap *pm, int h, int v) {
    const auto *p = reinterpret_cast<const uint8_t *>(pm->baseAddr) + v * (pm->rowBytes & 0x3FFF) + h * 4;
    return uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  }
  static uint32_t pixel(int h, int v) { return pixel_of(tb_desktop_composite(), h, v); }
  // How many dark pixels the rectangle holds (one composite of the desktop for all of them).
  static int dark_in(const Rect &r) {
    const PixMap *pm = tb_desktop_composite();
    int n = 0;
    for (int v = r.top; v < r.bottom; v++)
      for (int h = r.left; h < r.right; h++) n += (pixel_of(pm, h, v) & 0xFF) < 0x80;
    return n;
  }
  static Rect global(WindowPtr w, Rect r) {
    MacSetPort(w);
    Point tl{r.top, r.left}, br{r.bottom, r.right};
    LocalToGlobal(&tl);
    LocalToGlobal(&br);
    return Rect{tl.v, tl.h, br.v, br.h};
  }
  AppResources resources_;
};

TEST_F(InfoBox, TheSplashIsItsPictureCentredWithTheStatusLine) {
  PicHandle pic = GetPicture(2310);
  ASSERT_NE(pic, nullptr);
  const Rect frame = (*pic)->picFrame;
  splash_open();
  WindowPtr w = splash_windowptr();
  ASSERT_NE(w, nullptr);
  const Rect box = global(w, w->portRect);
  EXPECT_EQ(box.right - box.left, frame.right - frame.left);
  EXPECT_EQ(box.bottom - box.top, frame.bottom - frame.top);
  EXPECT_EQ(box.left + box.right, 1024);  // centred
  EXPECT_EQ(box.top + box.bottom, 768);
  // The status item: 34 from the left, 18 above the bottom, 400 x 14.
  const Rect status{int16_t(box.bottom - 18), int16_t(box.left + 34), int16_t(box.bottom - 4), int16_t(box.left + 434)};
  EXPECT_EQ(dark_in(status), 0);
  splash_status("Initializing %s", "Kernel");
  const int text = dark_in(status);
  EXPECT_GT(text, 40);
  TempFolder tmp;
  ASSERT_EQ(tb_pixmap_write_png(tb_desktop_composite(), (tmp / "splash.png").c_str()), noErr);
  // The picture: its frame and band at the top are black, its middle white.
  EXPECT_EQ(pixel(box.left, box.top + 70), 0x000000u);
  EXPECT_EQ(pixel((box.left + box.right) / 2, box.top + 2), 0x000000u);
  EXPECT_EQ(pixel(box.right - 20, box.top + 30), 0xFFFFFFu);
  // A shorter line replaces the longer one whole.
  splash_status("MIDI");
  EXPECT_GT(dark_in(status), 0);
  EXPECT_LT(dark_in(status), text);
  splash_close();
  EXPECT_EQ(splash_windowptr(), nullptr);
  EXPECT_EQ(pixel((box.left + box.right) / 2, box.top + 2), pixel(2, 400));  // the desktop again
}

TEST_F(InfoBox, TheAboutBoxShowsTheVersion) {
  char text[64];
  about_text(text, sizeof text);
  EXPECT_EQ(std::string(text), "Version 4.5.4");
  WindowPtr w = about_open();
  ASSERT_NE(w, nullptr);
  const Rect box = global(w, w->portRect);
  const Rect status{int16_t(box.bottom - 18), int16_t(box.left + 34), int16_t(box.bottom - 4), int16_t(box.left + 434)};
  EXPECT_GT(dark_in(status), 40);
  DisposeWindow(w);
}

// On a display the box waits for a key or a press; either closes it and shows the cursor.
TEST_F(InfoBox, TheAboutBoxClosesOnAKeyOrAPress) {
  tbx::set_backend(&kInputBackend);
  shell_setonscreen(1);
  for (int by_key = 0; by_key < 2; by_key++) {
    if (by_key)
      tb_post_key(keyDown, 'x', 7, 0);
    else
      tb_post_mouse(mouseDown, pt(10, 10), 0);
    about_show();
    EXPECT_EQ(FrontWindow(), nullptr);
    Cursor c;
    int16_t level = -1;
    tb_cursor_get(&c, &level);
    EXPECT_EQ(level, 0);
  }
}

// Without a display the box's line goes to the console and nothing waits.
TEST_F(InfoBox, WithoutADisplayTheAboutLineIsPosted) {
  ConsoleCapture cap;
  about_show();
  EXPECT_EQ(cap.lines(), std::vector<std::string>{"Version 4.5.4"});
  EXPECT_EQ(FrontWindow(), nullptr);
}

}  // namespace

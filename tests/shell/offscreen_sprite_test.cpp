// Offscreen buffers and sprites, checked at the pixels of the window they copy to (and a PNG
// dump of it): copies limited to their rectangle, resizing, shared references, creation
// failure, priority order, moves over a background restoring it, and the copies a move makes.
#include <string>
#include <vector>

#include "console_capture.h"
#include "kel/kel_offscreen.h"
#include "platform/toolbox/png_write.h"
#include "platform/toolbox/qd_internal.h"
#include "wind_fixture.h"

namespace {

// Colours are 0xRRGGBB, the form paint() takes and pixel() returns, so values compare directly;
// white is what an erased port shows.
constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00;

// Reads pixel memory directly: row v times the stride, then four bytes per pixel, the first of
// which is skipped. It relies on a 32-bit pixel map and does no bounds check, so h and v must lie
// inside the map.
uint32_t pixel(GrafPtr port, int h, int v) {
  const PixMap *pm = *((CGrafPtr)port)->portPixMap;
  const auto *px = reinterpret_cast<const uint8_t *>(pm->baseAddr) + size_t(v) * size_t(tbx::pixmap_stride(pm)) +
                   size_t(h) * 4;
  return uint32_t(px[1]) << 16 | uint32_t(px[2]) << 8 | px[3];
}

void paint(const Rect &r, uint32_t rgb) {
  // RGBColor has 16-bit channels; multiplying by 257 repeats the byte in both halves, so 0xFF
  // becomes 65535 and 0 stays 0.
  const RGBColor c{uint16_t(((rgb >> 16) & 0xFF) * 257), uint16_t(((rgb >> 8) & 0xFF) * 257), uint16_t((rgb & 0xFF) * 257)};
  RGBForeColor(&c);
  PaintRect(&r);
  // The foreground colour belongs to the port, so it goes back to black before anything else draws
  // there.
  ForeColor(blackColor);
}

// A sprite's draw function: paints its rectangle in its colour and notes its name.
struct Ink {
  uint32_t rgb;
  const char *name;
  // May be null when a test does not check order; otherwise several inks share one list, which
  // then shows the order across sprites.
  std::vector<std::string> *drawn;
};
// The data pointer is the Ink handed to sprite_new, which must outlive the sprite. The result 7
// lets a test tell a value passed back by sprite_draw from the 0 it gives when nothing is drawn.
t_atom_long draw_ink(void *data, t_sprite *s) {
  auto *ink = static_cast<Ink *>(data);
  paint(s->s_rect, ink->rgb);
  if (ink->drawn) ink->drawn->push_back(ink->name);
  return 7;
}

// At namespace scope because the hook is a plain function without a context argument; SetUp
// empties it for each test.
std::vector<Rect> copies;
void note_copy(const Rect *r) { copies.push_back(*r); }

class Offscreen : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The bounds are left, top, right, bottom, so the window is 200 wide and 150 high; the sizes
    // and clip edges expected below follow from that.
    win = window(50, 50, 250, 200);
    MacSetPort(win);
    EraseRect(&win->portRect);
    copies.clear();
    off_setcopyhook(note_copy);
  }
  void TearDown() override {
    off_setcopyhook(nullptr);
    UiTest::TearDown();
  }
  // A failed assertion here leaves only this helper; the calling test goes on to its pixel checks.
  void dump(const char *name) {
    const std::string png = std::string(::testing::TempDir()) + name;
    ASSERT_EQ(tb_port_write_png(win, png.c_str()), noErr);
  }
  // Runs f with the buffer's world as the port.
  template <typename F>
  static void in_world(t_offscreen *off, F f) {
    // The current port and device are saved and put back, since the tests go on painting and
    // copying with the window as port.
    CGrafPtr port;
    GDHandle device;
    GetGWorld(&port, &device);
    SetGWorld(off->offworld, nullptr);
    f();
    SetGWorld(port, device);
  }
  WindowPtr win = nullptr;
};

TEST_F(Offscreen, IsTheWindowsSizeErasedAndCopiesOnlyTheRectangleAsked) {
  t_offscreen *off = off_new(win);
  ASSERT_NE(off, nullptr);
  EXPECT_EQ(off->offrefs, 1);
  EXPECT_EQ(off->offworld->portRect.right, 200);
  EXPECT_EQ(off->offworld->portRect.bottom, 150);
  EXPECT_EQ(pixel(off->offworld, 10, 10), kWhite);
  in_world(off, [&] { paint(off->offworld->portRect, kBlue); });
  const Rect part = rect(20, 30, 60, 70);
  off_copyrect(off, &part);
  dump("offscreen_copyrect.png");
  EXPECT_EQ(pixel(win, 20, 30), kBlue);
  // Right and bottom edges are exclusive: column 59 and row 69 are the last ones copied, while
  // column 60 and row 70 stay white.
  EXPECT_EQ(pixel(win, 59, 69), kBlue);
  EXPECT_EQ(pixel(win, 60, 50), kWhite);
  EXPECT_EQ(pixel(win, 40, 70), kWhite);
  EXPECT_EQ(pixel(win, 19, 50), kWhite);
  off_copy(off);
  EXPECT_EQ(pixel(win, 199, 149), kBlue);
  off_free(off);
}

TEST_F(Offscreen, CopiesFromAPixelMapIntoTheWorld) {
  t_offscreen *off = off_new(win);
  ASSERT_NE(off, nullptr);
  // This paints into the window, which SetUp made the current port, so the window's pixel map can
  // serve as the source.
  paint(rect(0, 0, 10, 10), kRed);
  const Rect src = rect(0, 0, 10, 10), dst = rect(100, 100, 110, 110);
  off_tooff(off, *((CGrafPtr)win)->portPixMap, &src, &dst);
  EXPECT_EQ(pixel(off->offworld, 105, 105), kRed);
  EXPECT_EQ(pixel(off->offworld, 111, 105), kWhite);
  off_free(off);
}

TEST_F(Offscreen, FollowsAGrownWindowButClipsToItsFirstRectangle) {
  t_offscreen *off = off_new(win);
  ASSERT_NE(off, nullptr);
  SizeWindow(win, 300, 250, false);
  off_size(off);
  EXPECT_EQ(off->offworld->portRect.right, 300);
  EXPECT_EQ(off->offworld->portRect.bottom, 250);
  const Rect a = rect(10, 10, 50, 50), b = rect(150, 120, 280, 240);
  Rect r;
  // The plain union would be 10, 10, 280, 240; right and bottom are cut to the 200 by 150 the
  // buffer was created with, although its world is now 300 by 250.
  off_maxrect(off, &a, &b, &r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 10);
  EXPECT_EQ(r.right, 200);
  EXPECT_EQ(r.bottom, 150);
  off_free(off);
}

TEST_F(Offscreen, AFailedWorldIsReportedAndGivesNoBuffer) {
  ConsoleCapture console;
  tbx::gworld_failnext(memFullErr);
  EXPECT_EQ(off_new(win), nullptr);
  // memFullErr is -108, the number expected in the message.
  EXPECT_TRUE(console.has(error_line("NewGWorld err -108"))) << console.text();
  EXPECT_EQ(off_new(nullptr), nullptr);
}

TEST_F(Offscreen, ASharedBufferLivesUntilItsLastHolderLetsGo) {
  // ASan's leak and use-after-free checks tell whether the buffer went at the right call.
  t_offscreen *off = off_new(win);
  ASSERT_NE(off, nullptr);
  Ink ink{kRed, "a", nullptr};
  const Rect r = rect(10, 10, 30, 30);
  // The sprite takes its own reference, raising the count from 1 to 2.
  t_sprite *s = sprite_new(draw_ink, off, 1, &r, &ink);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(off->offrefs, 2);
  off_free(off);  // the window's reference
  EXPECT_EQ(off->offrefs, 1);
  // Moving by 5 takes the square from 10..30 to 15..35, so 34 is red and 12 is background again.
  sprite_move(s, 5, 5);
  EXPECT_EQ(pixel(off->offworld, 34, 34), kRed);
  EXPECT_EQ(pixel(off->offworld, 12, 12), kWhite);
  // This drops the last reference, so off must not be used or freed afterwards.
  freeobject((t_object *)s);
}

TEST_F(Offscreen, SpritesAreDrawnInPriorityOrderNewestFirstAmongEquals) {
  t_offscreen *off = off_new(win);
  std::vector<std::string> drawn;
  Ink a{kRed, "a", &drawn}, b{kGreen, "b", &drawn}, c{kBlue, "c", &drawn};
  const Rect r = rect(10, 10, 40, 40);
  t_sprite *sa = sprite_new(draw_ink, off, 5, &r, &a);
  t_sprite *sb = sprite_new(draw_ink, off, 1, &r, &b);
  t_sprite *sc = sprite_new(draw_ink, off, 5, &r, &c);
  sprite_drawall(off);
  // Created as a, b, c with priorities 5, 1, 5: b is lowest and goes first, then c before a
  // because it is newer. Later drawing covers earlier, which leaves a on top.
  EXPECT_EQ(drawn, (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_EQ(pixel(win, 20, 20), kRed);  // the first priority-5 sprite is on top
  drawn.clear();
  // Changing the priority redraws the sprites by itself, without sprite_drawall; at 9, b is now
  // last and on top.
  sprite_newpriority(sb, 9);
  EXPECT_EQ(drawn, (std::vector<std::string>{"c", "a", "b"}));
  EXPECT_EQ(pixel(win, 20, 20), kGreen);
  EXPECT_EQ(sprite_draw(sa), 7);
  for (t_sprite *s : {sa, sb, sc}) freeobject((t_object *)s);
  off_free(off);
}

TEST_F(Offscreen, AMovedSpriteRestoresTheBackgroundAndCopiesOnlyWhatChanged) {
  t_offscreen *off = off_new(win);
  Ink back{kBlue, "back", nullptr}, ball{kRed, "ball", nullptr};
  const Rect field = rect(0, 0, 200, 100), r = rect(10, 10, 30, 30);
  t_sprite *bg = sprite_new(draw_ink, off, 0, &field, &back);
  t_sprite *s = sprite_new(draw_ink, off, 3, &r, &ball);
  sprite_drawall(off);
  EXPECT_EQ(pixel(win, 20, 20), kRed);
  EXPECT_EQ(pixel(win, 50, 50), kBlue);
  EXPECT_EQ(pixel(win, 100, 120), kWhite);

  // A small move: one copy, the union of both places.
  copies.clear();
  // The ball goes from 10..30 to 15..35 across, and the places overlap, so the single copy spans
  // 10..35. Column 12 is uncovered and column 33 newly covered.
  sprite_move(s, 5, 0);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].left, 10);
  EXPECT_EQ(copies[0].right, 35);
  EXPECT_EQ(pixel(win, 12, 20), kBlue);
  EXPECT_EQ(pixel(win, 33, 20), kRed);

  // A far move: the new place, then the old one.
  copies.clear();
  sprite_moveto(s, 150, 110);
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[0].left, 150);
  // The old place starts at 15, not 10, because of the small move before.
  EXPECT_EQ(copies[1].left, 15);
  dump("sprite_moved.png");
  EXPECT_EQ(pixel(win, 20, 20), kBlue);
  EXPECT_EQ(pixel(win, 160, 120), kRed);
  // Row 99 is the last row of the blue field, just above the ball's new top at 110.
  EXPECT_EQ(pixel(win, 160, 99), kBlue);

  // Erasing leaves the background under it.
  sprite_moveto(s, 50, 50);
  sprite_erase(s);
  EXPECT_EQ(pixel(win, 60, 60), kBlue);

  // A new rectangle given with the redraw flag copies the union even when far apart.
  copies.clear();
  const Rect other = rect(150, 120, 170, 140);
  sprite_rect(s, &other, 4, 1);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(s->s_state, 4);
  EXPECT_EQ(pixel(win, 160, 130), kRed);
  freeobject((t_object *)s);
  freeobject((t_object *)bg);
  off_free(off);
}

TEST_F(Offscreen, RedrawWithStateMinusOneKeepsTheStateAndStillMoves) {
  t_offscreen *off = off_new(win);
  Ink ink{kRed, "a", nullptr};
  const Rect r = rect(10, 10, 20, 20);
  t_sprite *s = sprite_new(draw_ink, off, 0, &r, &ink);
  // The arguments after the sprite are the horizontal and vertical offsets, the state and the
  // redraw flag; here only the state changes.
  sprite_redraw(s, 0, 0, 3, 0);
  EXPECT_EQ(s->s_state, 3);
  // From 10, 10 the offsets 10 and 5 give 20, 15, while -1 leaves the state at 3.
  sprite_redraw(s, 10, 5, -1, 1);
  EXPECT_EQ(s->s_state, 3);
  EXPECT_EQ(s->s_rect.left, 20);
  EXPECT_EQ(s->s_rect.top, 15);
  EXPECT_EQ(s->s_redraw, 0);  // drawn at its new place
  freeobject((t_object *)s);
  off_free(off);
}

TEST_F(Offscreen, BadArgumentsDoNothingHarmful) {
  ConsoleCapture console;
  const Rect r = rect(0, 0, 10, 10);
  EXPECT_EQ(sprite_new(draw_ink, nullptr, 0, &r, nullptr), nullptr);
  EXPECT_TRUE(console.has(error_line("sprite: no offscreen"))) << console.text();
  sprite_move(nullptr, 1, 1);
  sprite_erase(nullptr);
  sprite_rect(nullptr, &r, 0, 0);
  sprite_newpriority(nullptr, 1);
  sprite_drawall(nullptr);
  EXPECT_EQ(sprite_draw(nullptr), 0);
  off_free(nullptr);
  off_size(nullptr);
  off_copy(nullptr);
  off_copyrect(nullptr, &r);
  // A sprite without draw function erases its place only.
  t_offscreen *off = off_new(win);
  // The rectangle and data may be null too; the sprite is still created and can be moved.
  t_sprite *s = sprite_new(nullptr, off, 0, nullptr, nullptr);
  ASSERT_NE(s, nullptr);
  sprite_moveto(s, 20, 20);
  EXPECT_EQ(sprite_draw(s), 0);
  freeobject((t_object *)s);
  off_free(off);
}

}  // namespace

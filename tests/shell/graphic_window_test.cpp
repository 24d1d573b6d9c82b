// Graphic windows: made by document lines and by gwind_new, found and drawn into by name (a
// PNG dump checked at pixels), aliases sharing one window, hiding and showing again, the
// document form, and the console errors of bad arguments.
#include <sstream>
#include <string>
#include <vector>

#include "binbuf_text.h"
#include "console_capture.h"
#include "kel/kel_offscreen.h"
#include "platform/toolbox/png_write.h"
#include "platform/toolbox/qd_internal.h"
#include "wind_fixture.h"

namespace {

// Reads straight from the port's pixel map: rows are a stride apart, pixels are four bytes, byte 0
// is skipped and bytes 1 to 3 are packed as 0xRRGGBB. Pixel (30, 30) therefore starts 30 strides
// plus 120 bytes in. There is no bounds check, so h and v must lie inside the map.
uint32_t port_pixel(GrafPtr port, int h, int v) {
  const PixMap *pm = *((CGrafPtr)port)->portPixMap;
  const auto *px = reinterpret_cast<const uint8_t *>(pm->baseAddr) + size_t(v) * size_t(tbx::pixmap_stride(pm)) +
                   size_t(h) * 4;
  return uint32_t(px[1]) << 16 | uint32_t(px[2]) << 8 | px[3];
}

// Keeps a list of the windows a test makes, so that they go before the base fixture is torn down
// even when an assertion ends the test early.
class GraphicWindow : public WindTest {
 protected:
  void TearDown() override {
    for (t_gwind *g : made)
      if (object_isvalid(g)) freeobject((t_object *)g);
    made.clear();
    WindTest::TearDown();
  }
  // The object maker's "graphic" with the words of a document line.
  t_gwind *line(const std::string &words) {
    std::vector<t_atom> av;
    std::istringstream in(words);
    for (std::string w; in >> w;) {
      t_atom a{};
      // A word of digits and minus signs becomes a long and any other word a symbol, so "shared
      // 10" gives a symbol and a number. An empty line gives no atoms at all.
      if (w.find_first_not_of("-0123456789") == std::string::npos) atom_setlong(&a, std::stol(w));
      else atom_setsym(&a, gensym(w.c_str()));
      av.push_back(a);
    }
    auto *g = (t_gwind *)typedmess(gensym("#N")->s_thing, gensym("graphic"), short(av.size()), av.data());
    // A refused line returns null and is not listed, which leaves nothing to free.
    if (g) made.push_back(g);
    return g;
  }
  std::vector<t_gwind *> made;
};

TEST_F(GraphicWindow, IsDrawnIntoByNameAndClosedAndShownAgain) {
  t_gwind *g = line("picture 20 30 220 180");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(gwind_get(gensym("picture")), g);
  ASSERT_TRUE(g->gwwind->w_vis);
  EXPECT_STREQ(g->gwwind->w_title, "picture");
  ASSERT_NE(g->gwoffscreen, nullptr);
  // The buffer has the window's size with its origin at zero: 220 - 20 = 200.
  EXPECT_EQ(g->gwoffscreen->offworld->portRect.right, 200);

  // An external finds the window by name and draws into its buffer, then shows it.
  t_gwind *found = gwind_get(gensym("picture"));
  CGrafPtr port;
  GDHandle device;
  // SetGWorld changes the current port and device for everyone, so both are saved here and put
  // back after the drawing.
  GetGWorld(&port, &device);
  SetGWorld(found->gwoffscreen->offworld, nullptr);
  const RGBColor red{0xFFFF, 0, 0};
  RGBForeColor(&red);
  const Rect r{10, 10, 50, 60};
  PaintRect(&r);
  // The foreground colour stays with the buffer's port; left red, it would colour whatever is
  // drawn there next.
  ForeColor(blackColor);
  SetGWorld(port, device);
  // The result is the port to go back to; null means the window could not be made current, as
  // happens below once it is hidden.
  void *saved = gwind_setport(found);
  ASSERT_NE(saved, nullptr);
  MacSetPort((GrafPtr)saved);
  object_method(found, gensym("update"));
  GrafPtr w = (GrafPtr)g->gwwind->w_syswind;
  const std::string png = std::string(::testing::TempDir()) + "graphic_window.png";
  ASSERT_EQ(tb_port_write_png(w, png.c_str()), noErr);
  // Rect lists top, left, bottom, right, so the red covers h 10 to 60 and v 10 to 50: (30, 30) is
  // inside, and h 70 lies past the right edge.
  EXPECT_EQ(port_pixel(w, 30, 30), 0xFF0000u);
  EXPECT_EQ(port_pixel(w, 70, 30), 0xFFFFFFu);

  // Closing hides: the buffer stays but copies nowhere.
  wind_close(g->gwwind);
  EXPECT_FALSE(g->gwwind->w_vis);
  EXPECT_EQ(g->gwoffscreen->offwindow, nullptr);
  EXPECT_EQ(gwind_setport(g), nullptr);
  object_method(g, gensym("update"));
  object_method(g, gensym("open"));
  ASSERT_TRUE(g->gwwind->w_vis);
  EXPECT_EQ(g->gwoffscreen->offwindow, g->gwwind->w_syswind);
  object_method(g, gensym("update"));
  // Nothing was painted since the close, so red here proves that the buffer kept its picture and
  // was copied to the reopened window.
  EXPECT_EQ(port_pixel((GrafPtr)g->gwwind->w_syswind, 30, 30), 0xFF0000u);
}

TEST_F(GraphicWindow, LinesWithoutANameCountUp) {
  t_gwind *a = line("");
  t_gwind *b = line("");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  const std::string na = a->gwname->s_name, nb = b->gwname->s_name;
  // The counter may have been advanced by earlier tests, so only the step is checked: after
  // "Graphics-4" must come "Graphics-5". The prefix is nine characters long, hence substr(9).
  ASSERT_EQ(na.rfind("Graphics-", 0), 0u);
  EXPECT_EQ(nb, "Graphics-" + std::to_string(std::stoi(na.substr(9)) + 1));
  EXPECT_EQ(a->gwwind->w_right - a->gwwind->w_left, 310);
  EXPECT_EQ(a->gwwind->w_bottom - a->gwwind->w_top, 200);
}

TEST_F(GraphicWindow, AnAliasSharesTheWindowAndTakesItsEventsWhenTheFirstGoes) {
  t_gwind *first = line("shared 10 10 110 110");
  t_gwind *alias = line("shared");
  ASSERT_NE(alias, nullptr);
  EXPECT_NE(alias, first);
  EXPECT_EQ(alias->gwwind, first->gwwind);
  EXPECT_EQ(alias->gwoffscreen, first->gwoffscreen);
  // Kept apart because first is about to be freed, while the window must live on until its last
  // sharer goes.
  t_wind *w = first->gwwind;
  freeobject((t_object *)first);
  ASSERT_TRUE(wind_islive(w));
  EXPECT_EQ(gwind_get(gensym("shared")), alias);
  EXPECT_EQ(w->w_owner, alias);
  // Events still reach a live owner (a freed one would be a use-after-free under ASan).
  EventRecord ev{};
  ev.what = updateEvt;
  ev.message = uint32_t(uintptr_t(w->w_syswind));
  wind_event(w, &ev, 0, 0);
  wind_close(w);
  freeobject((t_object *)alias);
  EXPECT_FALSE(wind_islive(w));
  EXPECT_EQ(gwind_get(gensym("shared")), nullptr);
}

TEST_F(GraphicWindow, BadArgumentsGiveTheConsoleErrors) {
  // In order: left beyond right (100 > 50), top beyond bottom (100 > 60), three numbers, symbols
  // in place of numbers, and six numbers.
  struct Case {
    const char *words;
    const char *error;
  } cases[] = {
      {"bad1 100 10 50 60", "gwind: bad arguments"},
      {"bad2 10 100 50 60", "gwind: bad arguments"},
      {"bad3 10 20 30", "gwind: bad arguments"},
      {"bad4 a b c d", "gwind: bad arguments"},
      {"bad5 1 2 3 4 5 6", "gwind: bad arguments"},
  };
  for (const Case &c : cases) {
    ConsoleCapture console;
    EXPECT_EQ(line(c.words), nullptr) << c.words;
    EXPECT_TRUE(console.has(error_line(c.error))) << c.words << "\n" << console.text();
  }
  // A name bound to something else.
  t_binbuf *other = binbuf_new();
  gensym("taken")->s_thing = (t_object *)other;
  ConsoleCapture console;
  EXPECT_EQ(line("taken"), nullptr);
  EXPECT_TRUE(console.has(error_line("gwind: taken already exists"))) << console.text();
  EXPECT_EQ(gwind_get(gensym("taken")), nullptr);
  // The symbol outlives this test, so it is unbound before the object is freed and never points at
  // a dead one.
  gensym("taken")->s_thing = nullptr;
  freeobject((t_object *)other);
  EXPECT_EQ(gwind_get(nullptr), nullptr);
  EXPECT_EQ(gwind_setport(nullptr), nullptr);
  gwind_offscreen(nullptr);
}

TEST_F(GraphicWindow, AFlagNeedsFiveNumbers) {
  // Four numbers are all rectangle, left 1 to right 200, giving width 199; the leading 1 is not
  // taken as a flag.
  t_gwind *four = line("four 1 20 200 220");
  ASSERT_NE(four, nullptr);
  EXPECT_EQ(four->gwflag, 0);
  EXPECT_EQ(four->gwwind->w_right - four->gwwind->w_left, 199);
  t_gwind *five = line("five 1 20 30 220 230");
  ASSERT_NE(five, nullptr);
  EXPECT_EQ(five->gwflag, 1);
  EXPECT_EQ(five->gwwind->w_kind, WIND_KINDPLAIN);
  EXPECT_EQ(four->gwwind->w_kind, WIND_KINDDOCUMENT);
  t_binbuf *b = binbuf_new();
  object_method(five, gensym("save"), b);
  // The flag is saved ahead of the rectangle. The 19 characters compared end at the first digit of
  // left, 20.
  EXPECT_EQ(binbuf_gettext(b).substr(0, 19), "#N graphic five 1 2");
  freeobject((t_object *)b);
}

TEST_F(GraphicWindow, GwindNewTakesBottomBeforeRightAndTheOffscreenOnce) {
  // The last four arguments are left, top, bottom, right: 110 - 10 = 100 wide and 220 - 20 = 200
  // high. Right before bottom would give 210 by 90.
  t_gwind *g = gwind_new(nullptr, gensym("ext"), 0, 10, 20, 220, 110);
  made.push_back(g);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->gwwind->w_right - g->gwwind->w_left, 100);
  EXPECT_EQ(g->gwwind->w_bottom - g->gwwind->w_top, 200);
  EXPECT_FALSE(g->gwwind->w_closebox);
  ConsoleCapture console;
  gwind_offscreen(g);
  EXPECT_TRUE(console.has("graphic: offscreen already exists")) << console.text();

  // Hidden without a buffer: none can be made.
  off_free(g->gwoffscreen);
  // Cleared by hand after off_free, so that the window neither reports an existing buffer nor uses
  // the freed one.
  g->gwoffscreen = nullptr;
  wind_invis(g->gwwind);
  gwind_offscreen(g);
  EXPECT_TRUE(console.has(error_line("graphic: window must be visible to initialize offscreen"))) << console.text();
  EXPECT_EQ(g->gwoffscreen, nullptr);

  // A world that cannot be made leaves the record without buffer.
  wind_vis(g->gwwind);
  tbx::gworld_failnext(memFullErr);
  gwind_offscreen(g);
  EXPECT_EQ(g->gwoffscreen, nullptr);
  // memFullErr is -108, the number the message must carry.
  EXPECT_TRUE(console.has(error_line("NewGWorld err -108"))) << console.text();
  // Updating and resizing must both cope with a window that has no buffer.
  object_method(g, gensym("update"));
  object_method(g, gensym("wsize"), 10, 10);
}

t_atom_long paint_sprite(void *, t_sprite *s) {
  PaintRect(&s->s_rect);
  return 0;
}

TEST_F(GraphicWindow, SpritesOutliveTheirWindowWithoutDrawingIntoIt) {
  t_gwind *g = line("brief 10 10 110 110");
  ASSERT_NE(g, nullptr);
  const Rect r{10, 10, 20, 20};
  t_sprite *s = sprite_new(paint_sprite, g->gwoffscreen, 0, &r, nullptr);
  // Taken before g is freed, since the buffer record is still needed afterwards: the sprite
  // belongs to it and goes on drawing there.
  t_offscreen *off = g->gwoffscreen;
  sprite_move(s, 5, 5);
  object_method(g, gensym("update"));
  freeobject((t_object *)g);
  EXPECT_EQ(off->offwindow, nullptr);
  sprite_move(s, 5, 5);  // into the buffer only
  sprite_drawall(off);
  freeobject((t_object *)s);
}

TEST_F(GraphicWindow, ShownAgainByAnyRoadItCopiesToTheNewWindow) {
  t_gwind *g = line("again 10 10 110 110");
  ASSERT_NE(g, nullptr);
  wind_invis(g->gwwind);  // hidden without telling the owner
  const Rect r{10, 10, 20, 20};
  t_sprite *s = sprite_new(paint_sprite, g->gwoffscreen, 0, &r, nullptr);
  sprite_move(s, 1, 1);  // the old window is gone: only the buffer is drawn into
  wind_vis(g->gwwind);
  EXPECT_EQ(g->gwoffscreen->offwindow, g->gwwind->w_syswind);
  sprite_move(s, 1, 1);
  // Two moves by 1 take the square from 10..20 to 12..22, which still covers (15, 15); black reads
  // as 0.
  EXPECT_EQ(port_pixel((GrafPtr)g->gwwind->w_syswind, 15, 15), 0u);
  freeobject((t_object *)s);
}

}  // namespace

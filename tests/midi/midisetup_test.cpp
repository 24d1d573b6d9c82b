// The MIDI Setup window with the loopback driver's ports: its rows drawn, its controls changing
// the ports' switches, letters and offsets through the manager, open and close; and the port
// menu of the MIDI objects with a chooser standing in for the mouse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kel/kel_qelem.h"
#include "midi_fixture.h"
#include "objects/midi/midisetup.h"
#include "platform/toolbox/png_write.h"
#include "shell/windows/wind_internal.h"
#include "toolbox/events.h"
#include "toolbox/menus.h"

namespace {

// What the chooser saw, and the item it answers.
std::vector<std::string> menu_items;
int16_t menu_checked = 0;
int16_t menu_answer = 0;

int16_t choose(MenuHandle m, int16_t, int16_t, int16_t checked) {
  menu_items.clear();
  for (int16_t i = 1; i <= CountMItems(m); i++) {
    Str255 t;
    GetMenuItemText(m, i, t);
    menu_items.emplace_back(reinterpret_cast<char *>(t + 1), t[0]);
  }
  menu_checked = checked;
  return menu_answer;
}

class MidiSetup : public MidiFolderTest {
 protected:
  void SetUp() override {
    MidiFolderTest::SetUp();
    old = midi_portmenu_setchooser(choose);
  }
  void TearDown() override {
    midi_portmenu_setchooser(old);
    sysmidi_closesetup();
    MidiFolderTest::TearDown();
  }
  static void settle() {
    for (int i = 0; i < 3; i++) {
      while (qelem_run()) {
      }
      EventRecord ev;
      while (WaitNextEvent(everyEvent, &ev, 0, nullptr)) main_dispatchevent(&ev);
    }
  }
  static void click(t_wind *w, int h, int v, uint16_t mods = 0) {
    const Rect g = wind_globalrect(w);
    const Point p{int16_t(g.top + v), int16_t(g.left + h)};
    tb_post_mouse(mouseDown, p, mods);
    tb_post_mouse(mouseUp, p, mods);
    settle();
  }
  static uint32_t pixel(t_wind *w, int h, int v) {
    const PixMap *pm = tb_desktop_composite();
    PixMap *m = const_cast<PixMap *>(pm);
    const Rect g = wind_globalrect(w);
    const auto *px = reinterpret_cast<const uint8_t *>(pm->baseAddr) + size_t(g.top + v) * size_t(GetPixRowBytes(&m)) +
                     size_t(g.left + h) * 4;
    return uint32_t(px[1]) << 16 | uint32_t(px[2]) << 8 | px[3];
  }
  static int ink(t_wind *w, int left, int top, int right, int bottom) {
    int n = 0;
    for (int v = top; v < bottom; v++)
      for (int h = left; h < right; h++) n += pixel(w, h, v) != 0xFFFFFFu;
    return n;
  }
  t_midimenu_chooser old = nullptr;
};

TEST_F(MidiSetup, ListsTheLoopbackPortsAndChangesThemThroughItsControls) {
  loopback();
  midi("open");
  settle();
  t_wind *w = sysmidi_setupwindow();
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(w->w_title, "MIDI Setup");
  EXPECT_EQ(w->w_right - w->w_left, 588);
  EXPECT_EQ(w->w_bottom - w->w_top, 2 * 21 + 100);
  const std::filesystem::path out = std::filesystem::path(KEL_BINARY_DIR) / "test-output";
  std::filesystem::create_directories(out);
  ASSERT_EQ(tb_port_write_png((GrafPtr)w->w_syswind, (out / "midi_setup.png").c_str()), noErr);
  // Both panels have a row per port: the enabled switch filled, the name written.
  for (int left : {20, 300}) {
    EXPECT_EQ(pixel(w, left + 10, 20 + 10), 0x000000u) << left;
    EXPECT_EQ(pixel(w, left + 10, 41 + 10), 0x000000u) << left;
    EXPECT_GT(ink(w, left + 22, 22, left + 170, 38), 20) << left;
    EXPECT_GT(ink(w, left + 22, 43, left + 170, 59), 20) << left;
  }
  // The buttons under the panels.
  EXPECT_GT(ink(w, 30, 2 * 21 + 54, 130, 2 * 21 + 74), 30);

  struct Case {
    int h, v;
    uint16_t mods;
    bool input;
    const char *port;
    int enabled, abbrev, offset;
  } cases[] = {
      {30, 30, 0, true, "loop 1", 0, 1, 0},            // the switch
      {30, 30, 0, true, "loop 1", 1, 1, 0},
      {20 + 190, 51, 0, true, "loop 2", 1, 3, 16},     // the letter: b to c
      {20 + 190, 51, 0x200, true, "loop 2", 1, 2, 16}, // Shift: back to b
      {300 + 230, 30, 0, false, "loop 1", 1, 1, 16},   // the offset: 0 to 16
      {300 + 10, 51, 0, false, "loop 2", 0, 2, 16},
  };
  for (const Case &c : cases) {
    click(w, c.h, c.v, c.mods);
    const t_sysmidi_port *p = c.input ? inport(c.port) : outport(c.port);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->p_enabled, c.enabled) << c.h << " " << c.v;
    EXPECT_EQ(p->p_abbrev, c.abbrev) << c.h << " " << c.v;
    EXPECT_EQ(p->p_offset, c.offset) << c.h << " " << c.v;
  }
  // The switch just turned off is drawn empty.
  EXPECT_EQ(pixel(w, 300 + 10, 41 + 10), 0xFFFFFFu);
  // Auto Setup puts the letters and offsets back in order, and the rows show it.
  click(w, 20 + 60, 2 * 21 + 64);
  EXPECT_EQ(outport("loop 1")->p_offset, 0);
}

TEST_F(MidiSetup, OpeningTwiceBringsTheSameWindowAndAfterClosingANewOne) {
  loopback();
  sysmidi_opensetup();
  t_wind *w = sysmidi_setupwindow();
  ASSERT_NE(w, nullptr);
  sysmidi_opensetup();
  EXPECT_EQ(sysmidi_setupwindow(), w);
  wind_close(w);
  EXPECT_EQ(sysmidi_setupwindow(), nullptr);
  sysmidi_opensetup();
  EXPECT_NE(sysmidi_setupwindow(), nullptr);
}

TEST_F(MidiSetup, WithoutPortsOnlyTheButtons) {
  install({"midi_noinfo"});
  begin();
  sysmidi_opensetup();
  t_wind *w = sysmidi_setupwindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->w_bottom - w->w_top, 100);
  settle();
  EXPECT_EQ(ink(w, 20, 0, 560, 45), 0);
  EXPECT_GT(ink(w, 30, 54, 130, 74), 30);
}

TEST_F(MidiSetup, PortMenuListsThePortsAndSetsTheChoice) {
  loopback();
  t_object *in = obj("notein b");
  ASSERT_NE(in, nullptr);
  auto *link = (t_midilink *)in;
  EXPECT_EQ(link->port, inport("loop 2"));
  // Nothing chosen: nothing changes.
  menu_answer = 0;
  object_method(in, gensym("dblclick"));
  EXPECT_EQ(menu_items, (std::vector<std::string>{"All Devices by Channel", "-", "loop 1", "loop 2"}));
  EXPECT_EQ(menu_checked, 4);
  EXPECT_EQ(link->port, inport("loop 2"));
  menu_answer = 3;
  object_method(in, gensym("dblclick"));
  EXPECT_EQ(link->port, inport("loop 1"));
  EXPECT_EQ(link->letter, 1);
  menu_answer = 1;
  object_method(in, gensym("dblclick"));
  EXPECT_EQ(link->port, nullptr);
  // midiout has no "All Devices by Channel"; with no current port the first item is checked.
  t_object *out = obj("midiout");
  ASSERT_NE(out, nullptr);
  menu_answer = 2;
  object_method(out, gensym("dblclick"));
  EXPECT_EQ(menu_items, (std::vector<std::string>{"loop 1", "loop 2"}));
  EXPECT_EQ(((t_midilink *)out)->port, outport("loop 2"));
}

TEST_F(MidiSetup, PortNamesAreTakenLiterallyInTheMenu) {
  loopback();
  midi("createinport (x/Z!<B midi_loop");
  t_object *in = obj("midiin");
  ASSERT_NE(in, nullptr);
  menu_answer = 0;
  object_method(in, gensym("dblclick"));
  ASSERT_EQ(menu_items.size(), 3u);
  EXPECT_EQ(menu_items[2], "(x/Z!<B");
}

}  // namespace

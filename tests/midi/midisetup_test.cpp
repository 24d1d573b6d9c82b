// The MIDI Setup window with the loopback driver's ports: its rows drawn, its controls changing
// the ports' switches, letters and offsets through the manager, open and close; and the port
// menu of the MIDI objects with a chooser standing in for the mouse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kel/kel_qelem.h"
#include "midi_fixture.h"
#include "objects/midi/midisetup.h"
#include "patcher/patcher_internal.h"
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
    // The boxes of the window's panels.
    comment_classinit();
    message_classinit();
    number_classinit();
    toggle_classinit();
    // The window's panels, in the support folder beside the program as the build puts them.
    tmp.mkdir("app/support");
    const std::filesystem::path docs = std::filesystem::path(KEL_FIXTURES) / "../../objects/midi/support";
    for (const auto &doc : std::filesystem::directory_iterator(docs))
      std::filesystem::copy_file(doc.path(), tmp / ("app/support/" + doc.path().filename().string()));
  }
  void TearDown() override {
    midi_portmenu_setchooser(old);
    sysmidi_closesetup();
    settle();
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
    const PixMap *pm = tb_desktop_composite();
    PixMap *m = const_cast<PixMap *>(pm);
    const Rect g = wind_globalrect(w);
    int n = 0;
    for (int v = top; v < bottom; v++)
      for (int h = left; h < right; h++) {
        const auto *px = reinterpret_cast<const uint8_t *>(pm->baseAddr) + size_t(g.top + v) * size_t(GetPixRowBytes(&m)) +
                         size_t(g.left + h) * 4;
        n += (uint32_t(px[1]) << 16 | uint32_t(px[2]) << 8 | px[3]) != 0xFFFFFFu;
      }
    return n;
  }
  // The named box of a panel (input or output) of the open window.
  static t_object *named(bool input, const std::string &name) {
    t_patcher *p = sysmidi_setuppatcher();
    if (!p) return nullptr;
    for (t_box *b = p->p_firstbox; b; b = b->b_next) {
      if (!isbpatcher(b) || b->b_rect.left != (input ? 20 : 300) || b->b_rect.top != 0) continue;
      t_atom_long i = 0;
      auto *c = (t_patcher *)object_subpatcher(b, &i, nullptr);
      t_box *found = c ? patcher_getnamedbox(c, gensym(name.c_str())) : nullptr;
      return found ? box_object(found) : nullptr;
    }
    return nullptr;
  }
  static t_atom_long object_getvalueof_long(t_object *o) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    if (!o || object_getvalueof(o, &ac, &av) || ac < 1) return -1;
    const t_atom_long v = atom_getlong(av);
    freebytes(av, sizeof(t_atom));
    return v;
  }
  static std::string text_of(t_object *o) {
    const t_atombuf *t = o ? ((t_box *)o)->b_text : nullptr;
    std::string out;
    for (t_atom_long i = 0; t && i < t->a_argc; i++) out += (i ? " " : "") + std::string(atom_string(&t->a_argv[i]));
    return out;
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
  EXPECT_FALSE(w->w_hasvscroll || w->w_hashscroll);
  const std::filesystem::path out = std::filesystem::path(KEL_BINARY_DIR) / "test-output";
  std::filesystem::create_directories(out);
  ASSERT_EQ(tb_port_write_png((GrafPtr)w->w_syswind, (out / "midi_setup.png").c_str()), noErr);
  // Each panel's named boxes show its ports: switch, name, letter and offset / 16.
  for (bool input : {true, false}) {
    const std::string kind = input ? "input" : "output";
    EXPECT_EQ(text_of(named(input, kind + "-name-1")), "loop 1");
    EXPECT_EQ(text_of(named(input, kind + "-name-2")), "loop 2");
    EXPECT_EQ(object_getvalueof_long(named(input, kind + "-abbrev-2")), 2);
    EXPECT_EQ(object_getvalueof_long(named(input, kind + "-offset-2")), 1);
    EXPECT_EQ(object_getvalueof_long(named(input, kind + "-enable-1")), 1);
    // Drawn: the switch's cross and the name's letters.
    const int left = input ? 20 : 300;
    EXPECT_GT(ink(w, left + 4, 30, left + 19, 45), 10);
    EXPECT_GT(ink(w, left + 22, 30, left + 170, 46), 10);
    EXPECT_GT(ink(w, left + 22, 51, left + 170, 67), 10);
  }
  // Rows beyond the ports are outside the panels: nothing drawn there.
  EXPECT_EQ(ink(w, 20, 2 * 21 + 30, 560, 2 * 21 + 49), 0);
  // The buttons under the panels.
  EXPECT_GT(ink(w, 20, 2 * 21 + 54, 160, 2 * 21 + 76), 30);

  // A click on a switch turns its port off and on through the manager.
  click(w, 20 + 10, 30 + 6);
  EXPECT_EQ(inport("loop 1")->p_enabled, 0);
  click(w, 20 + 10, 30 + 6);
  EXPECT_EQ(inport("loop 1")->p_enabled, 1);
  click(w, 300 + 10, 51 + 6);
  EXPECT_EQ(outport("loop 2")->p_enabled, 0);
  // The letter and offset boxes send what they are given.
  struct Case {
    bool input;
    const char *box;
    t_atom_long value;
    const char *port;
    int abbrev, offset;
  } const cases[] = {
      {true, "input-abbrev-2", 3, "loop 2", 3, 16},
      {false, "output-offset-1", 2, "loop 1", 1, 32},
      {false, "output-abbrev-1", 30, "loop 1", 26, 32},  // kept to the letters
  };
  for (const Case &c : cases) {
    t_object *box = named(c.input, c.box);
    ASSERT_NE(box, nullptr) << c.box;
    t_atom a;
    atom_setlong(&a, c.value);
    typedmess(box, gensym("int"), 1, &a);
    settle();
    const t_sysmidi_port *p = c.input ? inport(c.port) : outport(c.port);
    EXPECT_EQ(p->p_abbrev, c.abbrev) << c.box;
    EXPECT_EQ(p->p_offset, c.offset) << c.box;
  }
  // Auto Setup puts the letters and offsets back in order, and the rows show it.
  click(w, 20 + 4 + 9, 2 * 21 + 50 + 6 + 9);
  EXPECT_EQ(outport("loop 1")->p_offset, 0);
  EXPECT_EQ(outport("loop 1")->p_abbrev, 1);
  EXPECT_EQ(object_getvalueof_long(named(false, "output-abbrev-1")), 1);
  EXPECT_EQ(object_getvalueof_long(named(false, "output-offset-1")), 0);
}

TEST_F(MidiSetup, OpeningTwiceBringsTheSameWindowAndAfterClosingANewOne) {
  loopback();
  sysmidi_opensetup();
  t_wind *w = sysmidi_setupwindow();
  ASSERT_NE(w, nullptr);
  sysmidi_opensetup();
  EXPECT_EQ(sysmidi_setupwindow(), w);
  wind_close(w);
  settle();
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
  EXPECT_GT(ink(w, 20, 54, 160, 76), 30);
}

// A port name longer than 30 characters is shown cut to its first 30.
TEST_F(MidiSetup, LongPortNamesAreCut) {
  loopback();
  midi("createinport abcdefghijklmnopqrstuvwxyz0123456789 midi_loop");
  sysmidi_opensetup();
  settle();
  EXPECT_EQ(text_of(named(true, "input-name-3")), "abcdefghijklmnopqrstuvwxyz0123");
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

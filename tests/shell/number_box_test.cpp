// Number boxes: their saved lines read and written back, their messages, the values a drag and
// typing send in a patcher window, and what they draw in each state.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "binbuf_text.h"
#include "console_capture.h"
#include "kel/kel_qelem.h"
#include "patcher/patcher_internal.h"
#include "platform/toolbox/png_write.h"
#include "shell/ui/number.h"
#include "shell/windows/wind_drag.h"
#include "toolbox/fonts.h"
#include "wind_fixture.h"

namespace {

// The lines of a document that a box wrote: those starting "#P number", "#P flonum" or their
// hidden forms.
std::vector<std::string> box_lines(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    for (const char *head : {"#P number ", "#P flonum ", "#P hidden number ", "#P hidden flonum "})
      if (line.rfind(head, 0) == 0) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::string document(const std::vector<std::string> &lines) {
  std::string text = "#N vpatcher 40 40 440 340;\n";
  for (const std::string &l : lines) text += l + "\n";
  return text + "#P pop;\n";
}

class NumberBox : public ShownPatcherTest {
 protected:
  AppResources resources;  // the triangle picture
  void SetUp() override {
    ShownPatcherTest::SetUp();
    number_classinit();
    wind_drag_reset();
  }
  void TearDown() override {
    wind_drag_reset();
    ShownPatcherTest::TearDown();
  }
  static std::string saved(t_patcher *p) {
    t_binbuf *b = binbuf_new();
    patcher_save(p, b);
    std::string text = binbuf_gettext(b);
    freeobject((t_object *)b);
    return text;
  }
  static uint32_t rgb(const RGBColor &c) { return uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | (c.blue >> 8); }
  static void dump(t_wind *w, const char *name) {
    const std::filesystem::path out = std::filesystem::path(KEL_BINARY_DIR) / "test-output";
    std::filesystem::create_directories(out);
    ASSERT_EQ(tb_port_write_png((GrafPtr)w->w_syswind, (out / name).c_str()), noErr);
  }
  // A drag in the window: press at (h, v), move by the vertical steps, release.
  static void drag(t_wind *w, int h, int v, std::initializer_list<int> steps) {
    tb_post_mouse(mouseDown, at(w, h, v), 0);
    dispatch_all();
    for (int dv : steps) {
      v += dv;
      tb_post_mousemove(at(w, h, v));
      wind_drag_step();
    }
    tb_post_mouse(mouseUp, at(w, h, v), 0);
    settle();
  }
  static void type(const char *keys) {
    for (const char *k = keys; *k; k++) tb_post_key(keyDown, uint8_t(*k), 0, 0);
    settle();
  }
  // The values the print object "nb" wrote since the capture began.
  static std::vector<std::string> printed(const ConsoleCapture &cap) {
    std::vector<std::string> values;
    const std::string text = cap.text();
    size_t at = 0;
    while ((at = text.find("nb: ", at)) != std::string::npos) {
      at += 4;
      const size_t end = text.find_first_of("\r\n", at);
      values.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    }
    return values;
  }
  static t_number *first_number(t_patcher *p) {
    for (t_box *b = p->p_firstbox; b; b = b->b_next)
      if (object_classname(b) == gensym("number") || object_classname(b) == gensym("flonum")) return (t_number *)b;
    return nullptr;
  }
};

// Each line read and saved again: byte for byte where the line is in the writer's form
// (extreme 16- and 32-bit words included), else the form the box keeps.
TEST_F(NumberBox, SavedLinesComeBackAsTheyWereRead) {
  struct Case {
    const char *line;
    const char *saved;  // null: the same
    bool named = true;  // its font has a name: the font line written before it brings it back
  } cases[] = {
      {"#P number 20 30 35 9 0 0 0 3 0 0 0 222 222 222 222 222 222 0 0 0;", nullptr},
      {"#P flonum 20 30 35 9 0 0 0 3 0 0 0 222 222 222 222 222 222 0 0 0;", nullptr},
      {"#P number -32768 32767 32767 36 -2147483648 2147483647 3 32767 255 255 255 0 0 0 255 0 255 0 255 0;", nullptr,
       false},
      {"#P hidden number 10 -10 -32768 8 -1 1 -1 -32768 1 2 3 4 5 6 7 8 9 10 11 12;", nullptr, false},
      {"#P number 10 10 50 12 0 0 -32768 4 0 0 0 255 255 255 222 222 222 0 0 0;", nullptr},
      {"#P flonum 0 0 60 10 -0.5 1000.25 3 4 0 0 0 255 255 255 128 128 128 0 0 0;", nullptr},
      {"#P flonum 0 0 60 10 -1000000. 0.001 3 4 0 0 0 255 255 255 128 128 128 0 0 0;", nullptr},
      {"#P flonum 0 0 60 10 0 2.5 2 4 0 0 0 255 255 255 128 128 128 0 0 0;", nullptr},
      // A bound without its flag is not kept; a number keeps whole bounds only.
      {"#P number 20 30 35 9 5 7 0 3 0 0 0 222 222 222 222 222 222 0 0 0;",
       "#P number 20 30 35 9 0 0 0 3 0 0 0 222 222 222 222 222 222 0 0 0;"},
      {"#P number 20 30 35 9 2.5 -7.9 3 3 0 0 0 222 222 222 222 222 222 0 0 0;",
       "#P number 20 30 35 9 2 -7 3 3 0 0 0 222 222 222 222 222 222 0 0 0;"},
      {"#P flonum 20 30 35 9 2 7 3 3 0 0 0 222 222 222 222 222 222 0 0 0;",
       "#P flonum 20 30 35 9 2. 7. 3 3 0 0 0 222 222 222 222 222 222 0 0 0;"},
      // Flags and font words beyond 16 bits keep their low 16 bits; font 0 is font 3.
      {"#P number 20 30 35 9 0 0 65536 0 0 0 0 222 222 222 222 222 222 0 0 0;",
       "#P number 20 30 35 9 0 0 0 3 0 0 0 222 222 222 222 222 222 0 0 0;"},
      {"#P number 20 30 35 9 0 0 98304 3 0 0 0 222 222 222 222 222 222 0 0 0;",
       "#P number 20 30 35 9 0 0 -32768 3 0 0 0 222 222 222 222 222 222 0 0 0;"},
      // Colour components keep their low 8 bits; sizes below 8 are 14, above 36 are 36.
      {"#P number 20 30 35 9 0 0 0 3 256 -1 511 222 222 222 222 222 222 0 0 0;",
       "#P number 20 30 35 9 0 0 0 3 0 255 255 222 222 222 222 222 222 0 0 0;"},
      {"#P number 20 30 35 5 0 0 0 3 0 0 0 222 222 222 222 222 222 0 0 0;",
       "#P number 20 30 35 14 0 0 0 3 0 0 0 222 222 222 222 222 222 0 0 0;"},
      {"#P number 20 30 35 40 0 0 0 3 0 0 0 222 222 222 222 222 222 0 0 0;",
       "#P number 20 30 35 36 0 0 0 3 0 0 0 222 222 222 222 222 222 0 0 0;"},
      // Short lines: the missing colours are the defaults.
      {"#P number 20 30 35 9 0 0 0 3;", "#P number 20 30 35 9 0 0 0 3 0 0 0 229 229 229 222 222 222 0 0 0;"},
      {"#P flonum 20 30 35 9 0 0 0 3 1 2 3 4 5 6;", "#P flonum 20 30 35 9 0 0 0 3 1 2 3 4 5 6 222 222 222 0 0 0;"},
  };
  for (const Case &c : cases) {
    ConsoleCapture cap;
    t_patcher *p = load(document({c.line}));
    ASSERT_NE(p, nullptr) << c.line;
    ASSERT_NE(first_number(p), nullptr) << c.line;
    EXPECT_EQ(box_lines(saved(p)), std::vector<std::string>{c.saved ? c.saved : c.line}) << c.line;
  }
  // The whole table in one document, twice through: the second save equals the first. Font
  // numbers without a font are left out: no font line can name them.
  std::vector<std::string> all;
  for (const Case &c : cases)
    if (c.named) all.push_back(c.line);
  t_patcher *p = load(document(all));
  ASSERT_NE(p, nullptr);
  const std::string first = saved(p);
  t_patcher *again = load(first);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(saved(again), first);
  EXPECT_EQ(box_lines(first).size(), all.size());
}

TEST_F(NumberBox, OversizedFontIsReported) {
  ConsoleCapture cap;
  load(document({"#P number 20 30 35 40 0 0 0 3;"}));
  EXPECT_TRUE(cap.text().find("number box font size 40") != std::string::npos) << cap.text();
}

TEST_F(NumberBox, LinesStartAtTheirMinimumOrZero) {
  struct Case {
    const char *line;
    double value;
  } cases[] = {
      {"#P number 0 0 35 9 5 0 1 3;", 5},       {"#P number 0 0 35 9 -5 0 1 3;", 0},
      {"#P flonum 0 0 35 9 2.5 0 1 3;", 2.5},   {"#P number 0 0 35 9 0 -5 2 3;", 0},
      {"#P number 0 0 35 9 5 0 0 3;", 0},
  };
  for (const Case &c : cases) {
    t_patcher *p = load(document({c.line}));
    t_number *x = first_number(p);
    ASSERT_NE(x, nullptr) << c.line;
    EXPECT_EQ(atom_getfloat(&x->n_value), c.value) << c.line;
  }
}

TEST_F(NumberBox, BadLineMakesNoBoxAndKeepsTheOthers) {
  ConsoleCapture cap;
  t_patcher *p = load(document({"#P number 10 10;", "#P number 20 30 35 9 0 0 0 3;"}));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(cap.text().find("number: bad args") != std::string::npos) << cap.text();
  EXPECT_NE(first_number(p), nullptr);
}

// Lines with words of the wrong kind make a box from what they hold (0 and the defaults in
// place of the rest), or none when a leading word is not a number; nothing is read past the end.
TEST_F(NumberBox, HostileLinesMakeSoundBoxesOrNone) {
  struct Case {
    const char *line;
    bool made;
    const char *saved;
  } cases[] = {
      {"#P number a b c d;", false, nullptr},
      {"#P flonum 1 2 3;", false, nullptr},
      {"#P flonum;", false, nullptr},
      {"#P number 1 2 3 4 x y z w;", true, "#P number 1 2 3 14 0 0 0 3 0 0 0 229 229 229 222 222 222 0 0 0;"},
      {"#P number 1 2 3 9 0 0 0 3 r g b r g b r g b r g b;", true,
       "#P number 1 2 3 9 0 0 0 3 0 0 0 229 229 229 222 222 222 0 0 0;"},
      {"#P flonum 1 2 3 9 \\; 0 3 3;", true, nullptr},  // a word out of place reads as 0
      {"#P number 1.9 2.9 3.9 9.9 0 0 0 3;", true, "#P number 1 2 3 9 0 0 0 3 0 0 0 229 229 229 222 222 222 0 0 0;"},
  };
  for (const Case &c : cases) {
    ConsoleCapture cap;
    t_patcher *p = load(document({c.line}));
    ASSERT_NE(p, nullptr) << c.line;
    EXPECT_EQ(first_number(p) != nullptr, c.made) << c.line;
    if (c.saved) {
      EXPECT_EQ(box_lines(saved(p)), std::vector<std::string>{c.saved}) << c.line;
    }
  }
}

TEST_F(NumberBox, SelectMakesItTheBoxTypedInto) {
  t_patcher *p = open(document({"#P number 20 30 35 9 0 0 0 3;", "#P number 20 60 35 9 0 0 0 3;"}));
  ASSERT_NE(p, nullptr);
  auto *a = (t_number *)patcher_boxat(p, 1), *b = (t_number *)patcher_boxat(p, 0);
  typedmess((t_object *)a, gensym("select"), 0, nullptr);
  settle();
  EXPECT_EQ(p->p_hilited, &a->n_box);
  typedmess((t_object *)b, gensym("select"), 0, nullptr);
  settle();
  EXPECT_EQ(p->p_hilited, &b->n_box);
  EXPECT_FALSE(a->n_box.b_flagsb & BOXB_HILITED);
  EXPECT_TRUE(b->n_box.b_flagsb & BOXB_HILITED);
}

TEST_F(NumberBox, PaletteDefaultBoxes) {
  t_patcher *p = load(document({}));
  ASSERT_NE(p, nullptr);
  for (const char *name : {"number", "flonum"}) {
    t_atom a[3];
    atom_setlong(a, 15);
    atom_setlong(a + 1, 25);
    atom_setsym(a + 2, gensym(name));
    auto *x = (t_number *)patcher_newdefault(p, nullptr, 3, a);
    ASSERT_NE(x, nullptr) << name;
    EXPECT_EQ(object_classname(x), gensym(name));
    EXPECT_EQ(x->n_box.b_rect.left, 15);
    EXPECT_EQ(x->n_box.b_rect.right - x->n_box.b_rect.left, 35);
    EXPECT_EQ(x->n_flags, 0);
  }
}

// Messages to a number box, and what it sends.
class NumberMessages : public NumberBox {
 protected:
  t_number *make(const char *line) {
    t_patcher *p = load(document({line, "#P newex 100 100 60 196617 print nb;", "#P connect 1 0 0 0;"}));
    return p ? (t_number *)patcher_boxat(p, 1) : nullptr;
  }
  static void send(t_number *x, const char *selector, std::initializer_list<double> values, bool floats = false) {
    std::vector<t_atom> atoms;
    for (double v : values) {
      t_atom a;
      if (floats)
        atom_setfloat(&a, v);
      else
        atom_setlong(&a, (t_atom_long)v);
      atoms.push_back(a);
    }
    typedmess((t_object *)x, gensym(selector), short(atoms.size()), atoms.data());
  }
};

TEST_F(NumberMessages, IntAndFloatSetClampAndSend) {
  t_number *n = make("#P number 0 0 35 9 0 0 0 3;");
  t_number *f = make("#P flonum 0 0 35 9 -1. 1. 3 3;");
  ASSERT_TRUE(n && f);
  ConsoleCapture cap;
  send(n, "float", {3.9}, true);
  send(n, "float", {-3.9}, true);
  send(n, "int", {2147483647});
  send(n, "set", {12});  // nothing sent
  send(n, "bang", {});
  send(f, "int", {5});
  send(f, "float", {-0.25}, true);
  EXPECT_EQ(printed(cap), (std::vector<std::string>{"3", "-3", "2147483647", "12", "1.000000", "-0.250000"}));
}

TEST_F(NumberMessages, BoundsMessagesKeepMinimumBelowMaximum) {
  t_number *n = make("#P number 0 0 35 9 0 5 2 3;");
  ASSERT_NE(n, nullptr);
  send(n, "int", {4});
  send(n, "min", {10});
  EXPECT_EQ(n->n_max.l, 10);                       // raised to the minimum
  EXPECT_EQ(atom_getlong(&n->n_value), 4);         // not clamped again
  send(n, "int", {3});
  EXPECT_EQ(atom_getlong(&n->n_value), 10);
  send(n, "min", {2.5}, true);                     // a number keeps whole bounds only
  EXPECT_EQ(n->n_min.l, 10);
  send(n, "max", {-4});
  EXPECT_EQ(n->n_min.l, -4);                       // lowered to the maximum
  send(n, "flags", {0});                           // bound bits stay
  EXPECT_EQ(n->n_flags & 3, 3);
  send(n, "min", {});                              // no argument: no minimum
  EXPECT_EQ(n->n_flags & 3, 2);
  send(n, "int", {-100});
  EXPECT_EQ(atom_getlong(&n->n_value), -100);

  t_number *f = make("#P flonum 0 0 35 9 0 0 0 3;");
  send(f, "min", {2.5}, true);
  EXPECT_FLOAT_EQ(f->n_min.f, 2.5f);
  send(f, "float", {1}, true);
  EXPECT_FLOAT_EQ(atom_getfloat(&f->n_value), 2.5f);
}

TEST_F(NumberMessages, ColoursAndFlagsReachTheBoxPart) {
  t_number *n = make("#P number 0 0 35 9 0 0 0 3;");
  ASSERT_NE(n, nullptr);
  send(n, "frgb", {256, 0, 0});
  EXPECT_EQ(n->n_frgb.red, 0);
  // A background equal to a box colour takes its index; another gives index 0.
  RGBColor three, saved3;
  box_getcolor(nullptr, 3, &saved3);
  three = RGBColor{0xCC00, 0x9C00, 0x6100};
  boxcolor_set(3, &three);
  send(n, "brgb", {0xCC, 0x9C, 0x61});
  EXPECT_EQ(box_colorindex(&n->n_box), 3);
  send(n, "brgb", {1, 2, 3});
  EXPECT_EQ(box_colorindex(&n->n_box), 0);
  boxcolor_set(3, &saved3);
  // Transparent from the line: unframed but not marked for the patcher until "flags".
  t_number *t = make("#P number 0 0 35 9 0 0 8192 3;");
  EXPECT_FALSE(t->n_box.b_flagsa & BOXA_FRAMED);
  EXPECT_FALSE(t->n_box.b_flagsc & BOXC_TRANSPARENT);
  send(t, "flags", {8192});
  EXPECT_TRUE(t->n_box.b_flagsc & BOXC_TRANSPARENT);
  send(t, "flags", {0});
  EXPECT_FALSE(t->n_box.b_flagsc & BOXC_TRANSPARENT);
  EXPECT_TRUE(t->n_box.b_flagsa & BOXA_FRAMED);
}

TEST_F(NumberMessages, ValueOfAndPresets) {
  t_number *n = make("#P number 0 0 35 9 0 0 0 3;");
  ASSERT_NE(n, nullptr);
  send(n, "set", {42});
  t_atom_long ac = 0;
  t_atom *av = nullptr;
  ASSERT_EQ(object_getvalueof(n, &ac, &av), KEL_ERR_NONE);
  ASSERT_EQ(ac, 1);
  EXPECT_EQ(atom_getlong(av), 42);
  freebytes(av, (short)sizeof(t_atom));

  ConsoleCapture cap;
  t_atom f;
  atom_setfloat(&f, 7.9f);
  ASSERT_EQ(object_setvalueof(n, 1, &f), KEL_ERR_NONE);
  EXPECT_EQ(printed(cap), std::vector<std::string>{"7"});

  t_binbuf *slot = binbuf_new();
  uibox_presetbuf = slot;
  typedmess((t_object *)n, gensym("preset"), 0, nullptr);
  uibox_presetbuf = nullptr;
  t_atom_long type = 0, offset = 0;
  std::vector<t_atom> atoms;
  t_atom a;
  while (!binbuf_getatom(slot, &type, &offset, &a)) atoms.push_back(a);
  freeobject((t_object *)slot);
  ASSERT_GE(atoms.size(), 4u);
  EXPECT_EQ(atom_getobj(&atoms[0]), (void *)n);
  EXPECT_EQ(atom_getsym(&atoms[1]), gensym("number"));
  EXPECT_EQ(atom_getsym(&atoms[2]), gensym("int"));
  EXPECT_EQ(atom_getlong(&atoms[3]), 7);
}

// The text a box shows in each of its formats.
TEST_F(NumberMessages, TextFormats) {
  struct Case {
    const char *line;
    double value;
    const char *text;
  } cases[] = {
      {"#P number 0 0 35 9 0 0 16 3;", 255, "FF"},
      {"#P number 0 0 35 9 0 0 16 3;", -1, "FFFFFFFF"},
      {"#P number 0 0 35 9 0 0 1024 3;", 9, "22"},
      {"#P number 0 0 35 9 0 0 1024 3;", 63, "88"},
      {"#P number 0 0 35 9 0 0 2048 3;", 5, "101"},
      {"#P number 0 0 35 9 0 0 256 3;", 60, "C3"},
      {"#P number 0 0 35 9 0 0 256 3;", -1, "-"},
      {"#P number 0 0 35 9 0 0 256 3;", 128, "+"},
      {"#P number 0 0 35 9 0 0 4096 3;", 60, "C4"},
      {"#P number 0 0 35 9 0 0 0 3;", -2147483648.0, "-2147483648"},
      {"#P flonum 0 0 35 9 0 0 0 3;", 1.5, "1.5"},
      {"#P flonum 0 0 35 9 0 0 0 3;", 2, "2."},
      {"#P flonum 0 0 35 9 0 0 0 3;", 3.4028234663852886e38, "340282346638528859811704183484516925440."},
      {"#P flonum 0 0 35 9 0 0 0 3;", -3.4028234663852886e38, "-340282346638528859811704183484516925440."},
  };
  for (const Case &c : cases) {
    t_number *x = make(c.line);
    ASSERT_NE(x, nullptr);
    send(x, "set", {c.value}, number_isfloat(x));
    char text[96];
    number_text(x, text, sizeof text);
    EXPECT_STREQ(text, c.text) << c.line << " " << c.value;
  }
}

// In a window: drags and typing send the values, with the ranges.
class NumberWindow : public NumberBox {
 protected:
  t_number *show(const char *line) {
    p = open(document({line, "#P newex 200 200 60 196617 print nb;", "#P connect 1 0 0 0;"}));
    if (!p) return nullptr;
    return (t_number *)patcher_boxat(p, 1);
  }
  t_patcher *p = nullptr;
};

TEST_F(NumberWindow, DragsAddOnePerPixelWithinTheRange) {
  struct Case {
    const char *line;
    std::initializer_list<int> steps;
    std::vector<std::string> sent;
  } cases[] = {
      // Up 10 pixels in one move: +10.
      {"#P number 20 30 50 9 0 0 0 3;", {-10}, {"10"}},
      // A maximum of 5: stays 5 however far up, the first pixel down gives 4.
      {"#P number 20 30 50 9 0 5 2 3;", {-3, -3, -10, 1}, {"3", "5", "4"}},
      // Down past a minimum of -2.
      {"#P number 20 30 50 9 -2 0 1 3;", {1, 5, -1}, {"-1", "-2", "-1"}},
      // Sent once at the release; nothing when the drag ends where it began.
      {"#P number 20 30 50 9 0 0 64 3;", {-4, -3}, {"7"}},
      {"#P number 20 30 50 9 0 0 64 3;", {-4, 4}, {}},
      // Ignoring clicks.
      {"#P number 20 30 50 9 0 0 128 3;", {-4}, {}},
  };
  for (const Case &c : cases) {
    t_number *x = show(c.line);
    ASSERT_NE(x, nullptr) << c.line;
    ConsoleCapture cap;
    drag(p->p_wind, 40, 36, c.steps);
    EXPECT_EQ(printed(cap), c.sent) << c.line;
    EXPECT_FALSE(wind_drag_running());
    EXPECT_FALSE(x->n_flags & NUMBER_DRAGGED);
  }
}

TEST_F(NumberWindow, FlonumDragsWholeNumbersLeftAndHundredthsRight) {
  t_number *x = show("#P flonum 20 30 80 9 0 0 0 3;");
  ASSERT_NE(x, nullptr);
  ConsoleCapture cap;
  drag(p->p_wind, 22, 36, {-2, -1});  // on the integer digit
  drag(p->p_wind, 70, 36, {-5});      // right of it: hundredths
  EXPECT_EQ(printed(cap), (std::vector<std::string>{"2.000000", "3.000000", "3.050000"}));

  t_number *b = show("#P flonum 20 30 80 9 0 1.5 2 3;");
  ConsoleCapture cap2;
  drag(p->p_wind, 22, 36, {-1, -5, 1, 1});  // pushing past the maximum winds nothing up
  EXPECT_EQ(printed(cap2), (std::vector<std::string>{"1.000000", "1.500000", "0.000000"}));
  (void)b;
}

TEST_F(NumberWindow, TypingSetsTheValueAtReturn) {
  struct Case {
    const char *line;
    const char *keys;
    std::vector<std::string> sent;
  } cases[] = {
      {"#P number 20 30 50 9 0 0 0 3;", "123\r", {"123"}},
      {"#P number 20 30 50 9 0 0 0 3;", "-45\r", {"-45"}},
      {"#P number 20 30 50 9 0 0 0 3;", "4-5\r", {"45"}},           // '-' after digits is not used
      {"#P number 20 30 50 9 0 100 2 3;", "999\r", {"100"}},         // committed values are clamped
      {"#P number 20 30 50 9 0 0 16 3;", "1f\r", {"31"}},            // hexadecimal
      {"#P number 20 30 50 9 0 0 2048 3;", "1021\r", {"5"}},         // binary ignores '2'
      {"#P number 20 30 50 9 0 0 0 3;", "4294967297\r", {"1"}},      // 32 bits, as the reader wraps
      {"#P number 20 30 50 9 0 0 0 3;", "\x1e\x1e\x1f", {"1", "2", "1"}},  // arrows
      {"#P number 20 30 50 9 0 0 0 3;", "\t", {}},                   // Tab bangs the right outlet
      {"#P flonum 20 30 50 9 0 0 0 3;", ".5\r", {"0.500000"}},
      {"#P flonum 20 30 50 9 0 0 0 3;", "-2.5\r", {"-2.500000"}},
      {"#P flonum 20 30 50 9 -1. 1. 3 3;", "-2.5\r", {"-1.000000"}},
      {"#P flonum 20 30 50 9 0 0 0 3;", "12.25\x03", {"12.250000"}},
  };
  for (const Case &c : cases) {
    t_number *x = show(c.line);
    ASSERT_NE(x, nullptr) << c.line;
    drag(p->p_wind, 40, 36, {});  // the click makes it the box typed into
    ASSERT_EQ(p->p_hilited, &x->n_box);
    ConsoleCapture cap;
    type(c.keys);
    EXPECT_EQ(printed(cap), c.sent) << c.line << " " << c.keys;
    EXPECT_FALSE(x->n_box.b_flagsb & BOXB_TYPING) << c.line;
  }
}

TEST_F(NumberWindow, OverlongTypingIsCut) {
  t_number *x = show("#P flonum 20 30 50 9 0 0 0 3;");
  ASSERT_NE(x, nullptr);
  drag(p->p_wind, 40, 36, {});
  ConsoleCapture cap;
  type("1.");
  type(std::string(5000, '7').c_str());
  type("\r");
  ASSERT_EQ(printed(cap).size(), 1u);
  EXPECT_EQ(printed(cap)[0].substr(0, 3), "1.7");

  t_number *n = show("#P number 20 30 50 9 0 0 2048 3;");
  drag(p->p_wind, 40, 36, {});
  ConsoleCapture cap2;
  type(std::string(100, '1').c_str());
  type("\r");
  EXPECT_EQ(printed(cap2), std::vector<std::string>{"-1"});  // 32 ones and no more
  (void)n;
}

TEST_F(NumberWindow, TypingInAnotherBoxStartsAfresh) {
  p = open(document({"#P number 20 30 50 9 0 0 0 3;", "#P number 20 80 50 9 0 0 0 3;",
                     "#P newex 200 200 60 196617 print nb;", "#P connect 1 0 0 0;"}));
  ASSERT_NE(p, nullptr);
  drag(p->p_wind, 40, 36, {});
  type("12");
  drag(p->p_wind, 40, 86, {});  // the other box
  ConsoleCapture cap;
  type("3\r");
  EXPECT_EQ(atom_getlong(&((t_number *)patcher_boxat(p, 1))->n_value), 3);
  EXPECT_EQ(printed(cap), std::vector<std::string>{"3"});
}

TEST_F(NumberWindow, NoteEntry) {
  struct Case {
    uint16_t flags;
    t_atom_long start;
    const char *keys;
    t_atom_long value;
  } cases[] = {
      {NUMBER_NOTEC3, 61, "d", 62}, {NUMBER_NOTEC3, 62, "4", 74}, {NUMBER_NOTEC3, 62, "-1", 14},
      {NUMBER_NOTEC4, 62, "4", 62}, {NUMBER_NOTEC3, 60, "C", 61},
  };
  for (const Case &c : cases) {
    const std::string line = "#P number 20 30 50 9 0 0 " + std::to_string(c.flags) + " 3;";
    t_number *x = show(line.c_str());
    ASSERT_NE(x, nullptr);
    t_atom a;
    atom_setlong(&a, c.start);
    typedmess((t_object *)x, gensym("set"), 1, &a);
    drag(p->p_wind, 40, 36, {});
    type(c.keys);
    EXPECT_EQ(atom_getlong(&x->n_value), c.value) << c.flags << " " << c.start << " " << c.keys;
  }
}

// A flonum too narrow for its text drops decimals first and rounds what it keeps; when even
// the integer part does not fit, its last character shows the ellipsis.
TEST_F(NumberWindow, FlonumTextFitsItsRoom) {
  t_number *x = show("#P flonum 20 30 80 9 0 0 0 3;");
  ASSERT_NE(x, nullptr);
  t_atom v;
  atom_setfloat(&v, 12345.678);
  typedmess((t_object *)x, gensym("set"), 1, &v);
  GrafPtr saved;
  ASSERT_TRUE(patcher_port(p, &saved));
  TextFont(x->n_box.b_font);
  TextSize(x->n_fontsize);
  TextFace(0);
  auto width = [](const char *s) { return TextWidth(s, 0, int16_t(std::strlen(s))); };
  struct Case {
    const char *room;  // the room is this text's width
    const char *shown;
  } cases[] = {{"12345.677734", "12345.677734"}, {"12345.7", "12345.7"}, {"12345.", "12345."}, {"123", "12\xC9"}};
  for (const Case &c : cases) {
    char out[96];
    flonum_fittext(x, out, sizeof out, width(c.room));
    EXPECT_STREQ(out, c.shown) << c.room;
  }
  MacSetPort(saved);
}

TEST_F(NumberWindow, FreedWhileDraggedEndsTheDrag) {
  t_number *x = show("#P number 20 30 50 9 0 0 0 3;");
  ASSERT_NE(x, nullptr);
  t_wind *w = p->p_wind;
  tb_post_mouse(mouseDown, at(w, 40, 36), 0);
  dispatch_all();
  ASSERT_TRUE(wind_drag_running());
  ConsoleCapture cap;
  patcher_deleteobj(p, &x->n_box);
  settle();
  ASSERT_FALSE(object_isvalid(x));
  // The drag's remaining steps and its release find no box: nothing is read or sent.
  tb_post_mousemove(at(w, 40, 20));
  wind_drag_step();
  tb_post_mouse(mouseUp, at(w, 40, 20), 0);
  settle();
  EXPECT_TRUE(printed(cap).empty());
}

// What the box draws: the background, the triangle (filled while it is the box typed into),
// the dragged colours and the typing mark.
TEST_F(NumberWindow, DrawsItsStates) {
  t_number *x = show("#P number 20 30 50 9 0 0 0 3 0 0 0 200 220 240 222 222 222 0 0 128;");
  ASSERT_NE(x, nullptr);
  t_wind *w = p->p_wind;
  const t_boxrect r = x->n_box.b_rect;
  dump(w, "number_normal.png");
  const uint32_t back = 0xC8DCF0u;
  EXPECT_EQ(pixel(w, r.left, r.top + 5), 0x000000u);             // frame
  EXPECT_EQ(pixel(w, r.right - 3, r.top + 3), back);             // background
  EXPECT_EQ(pixel(w, r.left + 1, r.top + 3 + 4), 0x000000u);     // triangle's edge
  EXPECT_EQ(pixel(w, r.left + 1 + 1, r.top + 3 + 4), 0xFFFFFFu);  // open triangle
  EXPECT_GT(colour_count(w, r.left + 8, r.top + 2, r.right - 1, r.bottom - 2, 0x000000u), 3);  // "0"

  // Selected (the box typed into): the triangle is filled; typing shows the mark.
  tb_post_mouse(mouseDown, at(w, 40, 36), 0);
  dispatch_all();
  // Dragged: the inside in the dragged background, the text in the dragged colour.
  tb_post_mousemove(at(w, 40, 30));
  wind_drag_step();
  settle();
  dump(w, "number_dragged.png");
  EXPECT_EQ(pixel(w, r.right - 3, r.top + 3), 0x000080u);
  EXPECT_GT(colour_count(w, r.left + 8, r.top + 2, r.right - 1, r.bottom - 2, 0xDEDEDEu), 3);
  tb_post_mouse(mouseUp, at(w, 40, 30), 0);
  settle();
  EXPECT_EQ(pixel(w, r.right - 3, r.top + 3), back);
  ASSERT_EQ(p->p_hilited, &x->n_box);
  GrafPtr saved;
  ASSERT_TRUE(patcher_port(p, &saved));
  number_update(x);
  MacSetPort(saved);
  dump(w, "number_selected.png");
  EXPECT_EQ(pixel(w, r.left + 1 + 1, r.top + 3 + 4), 0x000000u);  // filled triangle

  const int before = colour_count(w, r.left + 8, r.top + 2, r.right - 1, r.bottom - 2, 0x000000u);
  type("8");
  dump(w, "number_typing.png");
  char text[32];
  number_text(x, text, sizeof text);
  EXPECT_STREQ(text, "8\xC9");
  EXPECT_NE(colour_count(w, r.left + 8, r.top + 2, r.right - 1, r.bottom - 2, 0x000000u), before);
}

}  // namespace

// The saved lines of the slider, toggle, button and preset boxes: each document read and saved
// again holds the same lines, byte for byte, the extreme 16- and 32-bit values included; and no
// such line is left to the placeholder box.
#include <gtest/gtest.h>

#include "uibox_fixture.h"

namespace {

struct LinesCase {
  const char *name;
  const char *lines;
};

const LinesCase kLines[] = {
    {"Toggle", "#P toggle 10 40 15 0;\n"},
    {"HiddenToggle", "#P hidden toggle -32768 32767 32767 0;\n"},
    {"Slider", "#P slider 150 40 15 128 0 1;\n"},
    {"SliderExtremes", "#P slider -32768 32000 20 1024 -32768 32767;\n"},
    {"HiddenSlider", "#P hidden slider 150 40 15 1 32767 -32768;\n"},
    {"Button", "#P button 100 100 15 3;\n#P hidden button 20 30 21 15;\n"},
    {"PresetEmpty", "#N vpreset 3;\n#X name bank;\n#P preset 250 40 47 27;\n"},
    {"PresetNotEmbedded", "#N vpreset 1;\n#X embed 0;\n#P hidden preset 10 10 47 27;\n"},
    // Slot 1 holds the slider at its 32-bit extreme and the toggle at its 16-bit one, slot 3 the
    // other ends; the objects are named by box index, top and left.
    {"PresetSlots",
     "#P toggle 10 40 15 0;\n"
     "#P slider 150 40 15 128 -5 3;\n"
     "#N vpreset 3;\n"
     "#X append 1 2 1 40 150 slider int 2147483647 \\; 2 40 10 toggle int -32768 \\;;\n"
     "#X append 3 2 1 40 150 slider int -2147483648 \\; 2 40 10 toggle int 32767 \\;;\n"
     "#P preset 250 40 47 27;\n"},
};

class BoxLines : public UiBoxTest, public testing::WithParamInterface<LinesCase> {};

TEST_P(BoxLines, ReadAndSavedAgainAreTheSame) {
  ConsoleCapture cap;
  t_patcher *p = build(GetParam().lines);
  ASSERT_NE(p, nullptr);
  const std::string first = saved(p);
  EXPECT_NE(first.find(GetParam().lines), std::string::npos) << first;
  for (t_box *b = p->p_firstbox; b; b = b->b_next) EXPECT_NE(object_classname(box_object(b)), gensym("uibogus"));
  // Saved, read and saved again: the same document.
  t_patcher *again = build(first.substr(first.find('\n', first.find("vpatcher")) + 1,
                                        first.rfind("#P pop;") - first.find('\n', first.find("vpatcher")) - 1));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(saved(again), first);
  EXPECT_EQ(cap.text(), "");
}

INSTANTIATE_TEST_SUITE_P(Boxes, BoxLines, testing::ValuesIn(kLines),
                         [](const testing::TestParamInfo<LinesCase> &i) { return std::string(i.param.name); });

// The slot messages of a document line find the boxes they name: recalling slot 3 sets both.
TEST_F(UiBoxTest, SlotLinesOfADocumentReachTheirBoxes) {
  t_patcher *p = build(kLines[8].lines);
  ASSERT_NE(p, nullptr);
  t_object *preset = box(p, 0), *slider = box(p, 1), *toggle = box(p, 2);
  EXPECT_EQ(preset_slotstate(preset, 1), 1);
  EXPECT_EQ(preset_slotstate(preset, 2), 0);
  EXPECT_EQ(preset_slotstate(preset, 3), 1);
  send_int(preset, 3);
  t_atom_long n = 0;
  t_atom *v = nullptr;
  object_getvalueof(slider, &n, &v);
  EXPECT_EQ(atom_getlong(v), INT32_MIN);
  object_getvalueof(toggle, &n, &v);
  EXPECT_EQ(atom_getlong(v), 32767);
  freebytes(v, (short)sizeof(t_atom));
}

}  // namespace

namespace {

// A document's "user" lines name the object maker's entries: the patcher goes to them as an
// object, and the boxes they make save their own lines.
TEST_F(UiBoxTest, UserLinesMakeTheBoxesOfTheMakerNames) {
  ConsoleCapture cap;
  t_patcher *p = build("#P user vslider 10 20 25;\n#P user vtoggle 30 40 20;\n#P user vbutton 5 6 20 9;\n");
  ASSERT_NE(p, nullptr);
  const std::string text = saved(p);
  EXPECT_NE(text.find("#P slider 10 20 25 128 0 1;\n#P toggle 30 40 20 0;\n#P button 5 6 20 9;\n"), std::string::npos)
      << text;
  EXPECT_EQ(cap.text(), "");
}

}  // namespace

namespace {

// The default boxes of the classes, as a palette click makes them.
TEST_F(UiBoxTest, DefaultBoxesOfTheClasses) {
  t_patcher *p = build("");
  ASSERT_NE(p, nullptr);
  struct Default {
    const char *name;
    int16_t width, height;
  };
  for (const Default &d : {Default{"toggle", 15, 15}, Default{"slider", 15, 135}, Default{"preset", 47, 27},
                           Default{"button", 15, 15}}) {
    t_atom at[3];
    atom_setlong(at, 20);
    atom_setlong(at + 1, 30);
    atom_setsym(at + 2, gensym(d.name));
    t_box *b = patcher_newdefault(p, nullptr, 3, at);
    ASSERT_NE(b, nullptr) << d.name;
    EXPECT_EQ(object_classname(box_object(b)), gensym(d.name));
    EXPECT_EQ(b->b_rect.left, 20);
    EXPECT_EQ(b->b_rect.top, 30);
    EXPECT_EQ(b->b_rect.right - b->b_rect.left, d.width) << d.name;
    EXPECT_EQ(b->b_rect.bottom - b->b_rect.top, d.height) << d.name;
  }
}

}  // namespace

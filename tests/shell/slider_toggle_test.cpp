// The slider and toggle boxes: the values they send for each message, the slider's limits, and
// the values sent by slider drags and toggle and button clicks in a shown patcher window.
#include <gtest/gtest.h>

#include "uibox_fixture.h"

namespace {

struct Step {
  const char *selector;
  double value;          // the argument (none for bang)
  const char *expected;  // the console's line, "" for none
};

class Values : public UiBoxTest {
 protected:
  // Sends each step in turn to the box and checks what its print showed.
  void run(t_object *x, const std::vector<Step> &steps) {
    for (const Step &s : steps) {
      ConsoleCapture cap;
      t_atom a;
      if (std::string(s.selector) == "float")
        atom_setfloat(&a, s.value);
      else
        atom_setlong(&a, (t_atom_long)s.value);
      typedmess(x, gensym(s.selector), std::string(s.selector) == "bang" ? 0 : 1, &a);
      EXPECT_EQ(cap.text(), s.expected) << s.selector << " " << s.value;
    }
  }
  static std::string line(t_object *x) {
    t_binbuf *b = binbuf_new();
    zgetfn(x, gensym("psave"))(x, b);
    Handle h = NewHandle(0);
    t_atom_long size = 0;
    binbuf_totext(b, h, &size);
    std::string s(*h, size_t(size));
    DisposeHandle(h);
    freeobject((t_object *)b);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }
};

TEST_F(Values, SliderSendsItsValueTimesTheMultiplierPlusTheOffset) {
  t_patcher *p = build("#P slider 10 10 15 128 10 2;\n#P newex 10 200 60 196617 print s;\n#P connect 1 0 0 0;\n");
  ASSERT_NE(p, nullptr);
  t_object *s = box(p, 1);
  run(s, {
             {"int", 5, "s: 20"},
             {"int", 500, "s: 1010"},  // not held to the track
             {"float", 7.9, "s: 24"},
             {"float", -7.9, "s: -4"},
             {"bang", 0, "s: -4"},
             {"set", 3, ""},
             {"bang", 0, "s: 16"},
             {"mult", -5000, ""},
             {"bang", 0, "s: -3062"},  // 3 x -1024 + 10
             {"mult", 0, ""},
             {"bang", 0, "s: 10"},  // a multiplier of 0 given by message is kept
             {"min", 2147483647, ""},
             {"mult", 1024, ""},
             {"int", 2147483647, "s: 2147482623"},  // wraps as 32 bits
             {"size", 2000, ""},
         });
  EXPECT_EQ(line(s), "#P slider 10 10 15 1024 2147483647 1024;");
  EXPECT_EQ(patcher_boxat(p, 1)->b_rect.bottom, 10 + 1024 + 7);
  run(s, {{"set", 5000, ""}, {"size", 0, ""}, {"bang", 0, "s: 2147483647"}});  // size 1 holds only 0
  EXPECT_EQ(line(s), "#P slider 10 10 15 1 2147483647 1024;");
}

TEST_F(Values, ASliderMadeWithMultiplierZeroUsesOne) {
  t_patcher *p = build("#P slider 10 10 15 0 -7 0;\n#P newex 10 200 60 196617 print s;\n#P connect 1 0 0 0;\n");
  ASSERT_NE(p, nullptr);
  run(box(p, 1), {{"int", 4, "s: -3"}});
  EXPECT_EQ(line(box(p, 1)), "#P slider 10 10 15 1 -7 1;");
}

TEST_F(Values, ToggleKeepsASigned16BitValue) {
  t_patcher *p = build("#P toggle 10 10 15 0;\n#P newex 10 200 60 196617 print t;\n#P connect 1 0 0 0;\n");
  ASSERT_NE(p, nullptr);
  run(box(p, 1), {
                     {"bang", 0, "t: 1"},
                     {"bang", 0, "t: 0"},
                     {"int", 65537, "t: 1"},
                     {"int", 65535, "t: -1"},
                     {"float", -2.7, "t: -2"},
                     {"set", 5, ""},
                     {"bang", 0, "t: 0"},
                     {"set", 98304, ""},  // -32768
                     {"bang", 0, "t: 0"},
                     {"bang", 0, "t: 1"},
                 });
}

TEST_F(Values, GetAndSetValueOf) {
  t_patcher *p = build("#P toggle 10 10 15 0;\n#P slider 40 10 15 128 1 3;\n#P newex 10 200 60 196617 print v;\n"
                       "#P connect 2 0 0 0;\n#P connect 1 0 0 0;\n");
  ASSERT_NE(p, nullptr);
  t_object *toggle = box(p, 2), *slider = box(p, 1);
  ConsoleCapture cap;
  t_atom a;
  atom_setlong(&a, 70000);
  object_setvalueof(toggle, 1, &a);
  object_setvalueof(slider, 1, &a);
  EXPECT_EQ(cap.lines(), (std::vector<std::string>{"v: 4464", "v: 210001"}));
  t_atom_long n = 0;
  t_atom *v = nullptr;
  object_getvalueof(toggle, &n, &v);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(atom_getlong(v), 4464);
  object_getvalueof(slider, &n, &v);
  EXPECT_EQ(atom_getlong(v), 70000);  // unscaled
  freebytes(v, (short)sizeof(t_atom));
}

// ---- in a window ----

TEST_F(UiBoxTest, SliderDragSendsThePositionsHeldToTheTrack) {
  t_patcher *p = open("#P slider 20 20 15 128 0 1;\n#P newex 200 200 60 196617 print s;\n#P connect 1 0 0 0;\n");
  ASSERT_NE(p, nullptr);
  t_wind *w = p->p_wind;
  ConsoleCapture cap;
  // One pixel up is one step up; a move that keeps the position sends nothing; past the top
  // of the track the value holds at size - 1; the release sends nothing.
  drag(w, {pt(27, 100), pt(27, 99), pt(27, 90), pt(30, 90), pt(27, 80), pt(27, -100), pt(27, -150)});
  EXPECT_EQ(cap.lines(), (std::vector<std::string>{"s: 1", "s: 10", "s: 20", "s: 127"}));
  // A second drag starts from the value: down from 127 by 200 pixels holds at 0.
  ConsoleCapture again;
  drag(w, {pt(27, 60), pt(27, 70), pt(27, 400)});
  EXPECT_EQ(again.lines(), (std::vector<std::string>{"s: 117", "s: 0"}));
}

TEST_F(UiBoxTest, ToggleAndButtonClicksSendTheirValues) {
  t_patcher *p = open("#P toggle 20 20 15 0;\n#P button 60 20 15 0;\n#P newex 200 200 60 196617 print t;\n"
                      "#P newex 200 240 60 196617 print b;\n#P connect 3 0 1 0;\n#P connect 2 0 0 0;\n");
  ASSERT_NE(p, nullptr);
  ConsoleCapture cap;
  click_at(p->p_wind, 27, 27);
  click_at(p->p_wind, 67, 27);
  click_at(p->p_wind, 27, 27);
  EXPECT_EQ(cap.lines(), (std::vector<std::string>{"t: 1", "b: bang", "t: 0"}));
}

}  // namespace

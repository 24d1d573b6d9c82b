// Ordering, splitting and storing objects: trigger, unpack, swap, fswap and float.
#include <gtest/gtest.h>

#include "console_capture.h"
#include "objects_cases.h"

namespace {

using V = std::vector<std::string>;

// The expected logs fix the order of output as well as the values: outlets fire from right to
// left, so the highest number comes first. In "swap 3", int 1 leaves outlet 1 before the stored 3
// leaves outlet 0; int 5 on the right inlet replaces the 3 silently, and a bang repeats the last
// pair.
TEST(OrderObjects, Table) {
  // Atoms are converted to the outlet's type, a symbol becoming 0 on a number outlet: "list x 2"
  // into "t i f" gives 0 on both. In unpack a message's selector fills the first slot, so "foo 9"
  // gives 9 on outlet 1 and 0 on outlet 0. Surplus atoms are dropped, and outlets beyond a short
  // list stay silent.
  check_cases({
      {"t b i", {{0, "int 5"}}, V{"1 int 5", "0 bang"}},
      {"t 7 f", {{0, "int 3"}}, V{"1 float 3", "0 int 7"}},
      {"t l", {{0, "int 4"}, {0, "float 1.5"}, {0, "list 1 x"}, {0, "foo 2"}, {0, "bang"}},
       V{"0 list 4", "0 list 1.5", "0 list 1 x", "0 foo 2", "0 bang"}},
      {"trigger", {{0, "float 2.7"}, {0, "list 3 4"}}, V{"1 int 2", "0 int 2", "1 int 3", "0 int 3"}},
      {"t i f", {{0, "list x 2"}, {0, "foo"}, {0, "bang"}}, V{"1 float 0", "0 int 0", "1 float 0", "0 int 0", "1 float 0", "0 int 0"}},
      {"t s", {{0, "int 4"}, {0, "foo 1"}}, V{"0 ", "0 foo 1"}},
      {"t #1 hello 2.5", {{0, "int 3"}, {0, "float 1.5"}, {0, "list 2.5 1"}, {0, "foo"}},
       V{"2 float 2.5", "1 hello", "0 int 3", "2 float 2.5", "1 hello", "0 float 1.5", "2 float 2.5", "1 hello", "0 float 2.5",
         "2 float 2.5", "1 hello", "0 foo"}},
      {"t b b b b b", {{0, "bang"}}, V{"4 bang", "3 bang", "2 bang", "1 bang", "0 bang"}},
      {"t b 1 b", {{0, "bang"}, {0, "int 2"}}, V{"2 bang", "1 int 1", "0 bang", "2 bang", "1 int 1", "0 bang"}},
      {"unpack", {{0, "list 1 2 3 4"}, {0, "bang"}}, V{"1 int 2", "0 int 1", "1 int 2", "0 int 1"}},
      {"unpack 0 0", {{0, "foo 9"}}, V{"1 int 9", "0 int 0"}},
      {"unpack i f s", {{0, "list 1.5 2 abc"}, {0, "int 8"}, {0, "list x 3"}}, V{"2 abc", "1 float 2", "0 int 1", "0 int 8", "1 float 3", "0 int 0"}},
      {"unpack s 2.5", {{0, "list 3 4"}, {0, "bar 1 2"}}, V{"1 float 4", "1 float 1", "0 bar"}},
      {"swap 3", {{0, "int 1"}, {1, "int 5"}, {0, "float 2.7"}, {0, "bang"}}, V{"1 int 1", "0 int 3", "1 int 2", "0 int 5", "1 int 2", "0 int 5"}},
      {"swap 1.5", {{0, "int 1"}, {1, "float 2.5"}, {0, "bang"}}, V{"1 int 1", "0 float 1.5", "1 int 1", "0 float 2.5"}},
      {"fswap", {{0, "int 2"}, {0, "float 0.5"}}, V{"1 float 2", "0 int 0", "1 float 0.5", "0 int 0"}},
      {"float", {{0, "int 3"}, {1, "float 2.5"}, {0, "bang"}, {0, "set 1.25"}, {0, "bang"}}, V{"0 float 3", "0 float 2.5", "0 float 1.25"}},
      {"f 0.5", {{0, "bang"}, {0, "float -1.5"}}, V{"0 float 0.5", "0 float -1.5"}},
  });
}

// A surplus argument only warns and the swap is still made. For float's send, a missing name and a
// number in its place give the same error.
TEST(OrderObjects, WarningsAndErrors) {
  ConsoleCapture console;
  t_object *s = make("swap 1 2");
  ASSERT_NE(s, nullptr);
  t_object *f = make("f");
  send(f, 0, "send");
  send(f, 0, "send 3");
  EXPECT_EQ(console.lines(), (V{warning_line("swap: too many arguments"), error_line("float: missing or incorrect arguments to send"),
                                error_line("float: missing or incorrect arguments to send")}));
  release(s);
  release(f);
}

TEST(OrderObjects, FloatSendsToANamedObject) {
  t_object *target = make("+ 0.");
  watch(target, 0, "t");
  // Binding the symbol by hand is what lets "send" find the target by name.
  gensym("order_test_target")->s_thing = target;
  t_object *f = make("f 1.5");
  send(f, 0, "send order_test_target");
  send(f, 0, "send order_test_target 4");
  send(f, 0, "send nothing_bound_to_this");
  // No cord leaves f's own outlet, so this bang adds nothing to the log.
  send(f, 0, "bang");
  EXPECT_EQ(rec_take(), (V{"t float 1.5", "t float 4"}));
  // The symbol outlives the target, so the binding is cleared before the target is freed and the
  // name never points at a dead object.
  gensym("order_test_target")->s_thing = nullptr;
  release(f);
  release(target);
}

// Counts from the head of the outlet list, 0 being the leftmost; gives null when the object has
// too few outlets.
t_outlet *outlet_at(t_object *x, int n) {
  t_outlet *o = x->o_outlet;
  for (; o && n > 0; n--) o = o->o_next;
  return o;
}

// A bang entry calls its one cord's receiver from a copy of the cord kept in the trigger: every
// change of the outlet's cords, a grab, and freeing either end must reach that copy.
TEST(OrderObjects, TriggerBangFollowsItsCordsAsTheyChange) {
  // u and v are relays with tagged recorders, so the log shows which receiver the trigger reached.
  t_object *t = make("t b b"), *u = make("t b"), *v = make("t b"), *g = make("grab");
  ASSERT_TRUE(t && u && v && g);
  watch(u, 0, "u");
  watch(v, 0, "v");
  watch(g, 0, "caught");
  t_outlet *left = outlet_at(t, 0);
  outlet_add(left, u);
  send(t, 0, "bang");
  EXPECT_EQ(rec_take(), V{"u bang"});
  outlet_add(left, v);  // two cords: the general walk
  send(t, 0, "bang");
  // The newest cord is served first, so v comes before u.
  EXPECT_EQ(rec_take(), (V{"v bang", "u bang"}));
  outlet_rm(left, u);
  freeobject(u);
  send(t, 0, "bang");
  EXPECT_EQ(rec_take(), V{"v bang"});
  outlet_rm(left, v);
  send(t, 0, "bang");
  EXPECT_EQ(rec_take(), V{});

  // While the grab's receiver runs, the trigger's left outlet sends to the grab's outlet.
  outlet_add(left, v);
  // The grab's outlet 1 leads to the trigger and its outlet 0 to the "caught" recorder, so a
  // diverted bang is logged as "caught" and does not reach v.
  outlet_add(outlet_at(g, 1), t);
  send(g, 0, "bang");
  EXPECT_EQ(rec_take(), V{"caught bang"});
  // With the grab over, the same cord must lead to v again.
  send(t, 0, "bang");
  EXPECT_EQ(rec_take(), V{"v bang"});

  freeobject(t);  // freed with its cords in place
  freeobject(v);
  freeobject(g);
  // The objects are already gone; this call frees the recorders that watch() made.
  release(nullptr);
}

TEST(OrderObjects, ArgumentsMakeOneOutletEach) {
  t_object *t = make("t b 1 2.5 foo l s i f #2");
  ASSERT_NE(t, nullptr);
  // Constants and the unknown word foo count too: b, 1, 2.5, foo, l, s, i, f and #2 make nine.
  EXPECT_EQ(outlet_count(t), 9);
  release(t);
}

}  // namespace

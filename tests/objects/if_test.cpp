// The if box: conditions, its messages to the outlets and to named receivers, typed slots.
#include <gtest/gtest.h>

#include "console_capture.h"
#include "objects_support.h"

namespace {

using V = std::vector<std::string>;

TEST(IfBox, SendsThenOrElse) {
  // An int slot drops the fraction, so float 10.9 becomes 10 and fails $i1 > 10. A float slot
  // takes -0.0 as true and 0 as false, hence "0 float -0" and then "0 none". A false condition
  // without an else sends nothing, so int 0 leaves no line in the second case.
  const ObjCase cases[] = {
      {"if $i1 > 10 then big else small", {{0, "int 11"}, {0, "int 10"}, {0, "float 10.9"}},
       V{"0 big", "0 small", "0 small"}},
      {"if $i1 then out2 $i1", {{0, "int 0"}, {0, "int 7"}}, V{"1 int 7"}},
      {"if 1 then $i2", {{1, "int 7"}, {0, "bang"}}, V{"0 int 7"}},
      {"if $i1 + $f2 > 3 then yes", {{0, "set 1 2.5"}, {0, "bang"}}, V{"0 yes"}},
      {"if $f1 then $f1 else none", {{0, "float -0.0"}, {0, "float 0"}}, V{"0 float -0", "0 none"}},
      {"if $i1 == 2 then a $i1 $f2 else b", {{1, "float 1.5"}, {0, "int 2"}, {0, "int 3"}}, V{"0 a 2 1.5", "0 b"}},
  };
  for (const ObjCase &c : cases) EXPECT_EQ(run(c.box, c.inputs), c.out) << c.box;
}

TEST(IfBox, InletsOutletsAndSend) {
  t_object *x = make("if $i1 then out2 $i1");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(outlet_count(x), 2);
  release(x);

  x = make("if 1 then $i2");
  ASSERT_NE(x, nullptr);
  // $i2 in the message is enough to add the second inlet; the condition does not use it.
  EXPECT_EQ(inlet_count(x), 2);
  release(x);

  t_object *dest = recorder("dest");
  // The send message reaches the recorder through this symbol's s_thing. The binding must be
  // undone before release, which frees the recorder and would leave the symbol pointing at freed
  // memory.
  gensym("if_test_dest")->s_thing = dest;
  x = make("if $f1 then send if_test_dest $f1");
  ASSERT_NE(x, nullptr);
  send(x, 0, "float 0.5");
  send(x, 0, "float 0");
  EXPECT_EQ(rec_take(), V{"dest float 0.5"});
  gensym("if_test_dest")->s_thing = nullptr;
  release(x);
}

TEST(IfBox, BadTextsMakeNoObjectAndTypesConflict) {
  ConsoleCapture cap;
  EXPECT_EQ(make("if x"), nullptr);
  EXPECT_TRUE(cap.has(error_line("if: missing then"))) << cap.text();
  EXPECT_EQ(make("if then 5"), nullptr);
  EXPECT_TRUE(cap.has("bad expression ")) << cap.text();
  // A symbol slot does not stop the box from being made; the conflict comes from set handing it
  // the number 2.
  t_object *x = make("if $i1 then $s2");
  ASSERT_NE(x, nullptr);
  send(x, 0, "set 1 2");
  EXPECT_TRUE(cap.has(error_line("if: type conflict, 1, if 3, in 1"))) << cap.text();
  release(x);
}

}  // namespace

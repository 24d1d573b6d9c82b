// Operator objects: int and float classes, right operands, list spreading and the 32-bit
// results at the edges (wrap-around, division by zero, the smallest int over -1).
#include <gtest/gtest.h>

#include "console_capture.h"
#include "objects_support.h"

namespace {

using V = std::vector<std::string>;

// The type of the box argument picks the arithmetic, and run() carries a row from box text through
// the inputs to the recorders' log. "+ 1.5" adds in floats, so int 2 gives 3.5; "+ 1" adds in
// ints, so float 2.9 is cut to 2 first and gives 3. The right inlet only stores: after "set 5" and
// a bang give 6, int 10 on inlet 1 sends nothing until the next bang gives 15.
TEST(Operators, Table) {
  // Edge results are fixed values: an int divided by 0 gives the dividend and % 0 gives 0. Shift
  // counts wrap at 32, so "<< 33" shifts by 1 and ">> 32" by 0. Float 3e9 into "+ 0" wraps to
  // 3000000000 - 4294967296 = -1294967296.
  const std::vector<ObjCase> cases = {
      {"+ 1.5", {{0, "int 2"}}, V{"0 float 3.5"}},
      {"+ 1", {{0, "float 2.9"}}, V{"0 int 3"}},
      {"+ foo", {{0, "int 2"}}, V{"0 int 2"}},
      {"+", {{0, "list 3 4"}}, V{"0 int 7"}},
      {"+ 1", {{0, "set 5"}, {0, "bang"}, {1, "int 10"}, {0, "bang"}}, V{"0 int 6", "0 int 15"}},
      {"+ 2147483647", {{0, "int 1"}}, V{"0 int -2147483648"}},
      {"- -2147483648", {{0, "int 0"}}, V{"0 int -2147483648"}},
      {"* 65536", {{0, "int 65536"}}, V{"0 int 0"}},
      {"* 2.5", {{0, "int 2"}}, V{"0 float 5"}},
      {"- 0.5", {{0, "float 2"}}, V{"0 float 1.5"}},
      {"/ 0", {{0, "int 7"}, {1, "int 0"}, {0, "int 7"}}, V{"0 int 7", "0 int 7"}},
      {"/ 2", {{0, "int -7"}}, V{"0 int -3"}},
      {"/ -1", {{0, "int -2147483648"}}, V{"0 int -2147483648"}},
      {"/ 4.", {{0, "int 1"}}, V{"0 float 0.25"}},
      {"/ 0.", {{0, "int 1"}}, V{"0 float inf"}},
      {"> 2.5", {{0, "int 3"}}, V{"0 int 1"}},
      {"> 2", {{0, "float 2.9"}}, V{"0 int 0"}},
      {">= 2", {{0, "int 2"}}, V{"0 int 1"}},
      {"< 2", {{0, "int 1"}}, V{"0 int 1"}},
      {"<= 2", {{0, "int 3"}}, V{"0 int 0"}},
      {"== 2.5", {{0, "float 2.5"}}, V{"0 int 1"}},
      {"!= 2", {{0, "int 2"}}, V{"0 int 0"}},
      {"% 3", {{0, "int -7"}}, V{"0 int -1"}},
      {"% 0", {{0, "int 7"}}, V{"0 int 0"}},
      {"% -1", {{0, "int -2147483648"}}, V{"0 int 0"}},
      {"% 2.5", {{0, "float 7.5"}}, V{"0 float 0"}},
      {"% 0.", {{0, "int 1"}}, V{"0 float nan"}},
      {"& 6", {{0, "int 3"}}, V{"0 int 2"}},
      {"| 6", {{0, "int 3"}}, V{"0 int 7"}},
      {"&& 6", {{0, "int 0"}, {0, "int 5"}}, V{"0 int 0", "0 int 1"}},
      {"|| 0", {{0, "int 0"}, {0, "int -5"}}, V{"0 int 0", "0 int 1"}},
      {"<< 33", {{0, "int 1"}}, V{"0 int 2"}},
      {"<< 31", {{0, "int 1"}}, V{"0 int -2147483648"}},
      {">> 1", {{0, "int -3"}}, V{"0 int -2"}},
      {">> 32", {{0, "int -3"}}, V{"0 int -3"}},
      {">> 31", {{0, "int -2147483648"}}, V{"0 int -1"}},
      {"+ 0", {{0, "float 3e9"}}, V{"0 int -1294967296"}},
  };
  for (const ObjCase &c : cases) {
    std::string inputs;
    // Spells the inputs out as " [1] int 10", so that a failing row can be told from others with
    // the same box text.
    for (const Input &in : c.inputs) inputs += " [" + std::to_string(in.inlet) + "] " + in.message;
    EXPECT_EQ(run(c.box, c.inputs), c.out) << c.box << inputs;
  }
}

// A float argument must stop the object from being made, not be truncated. "%" is absent from the
// names because it has a float form, as "% 2.5" in the table shows.
TEST(Operators, IntOnlyOperatorsRefuseAFloat) {
  for (const char *name : {"&", "|", "&&", "||", "<<", ">>"}) {
    // Declared inside the loop so that the exact comparison sees one name's error line.
    ConsoleCapture console;
    EXPECT_EQ(make(std::string(name) + " 1.5"), nullptr);
    EXPECT_EQ(console.lines(), V{error_line(std::string(name) + ": int only")});
  }
}

TEST(Operators, ClassesAreBuiltAtStartUpWithTheirFamilies) {
  t_object *x = make("+ 1"), *y = make("+ 1.5"), *z = make(">> 2");
  ASSERT_TRUE(x && y && z);
  EXPECT_STREQ(object_classname(x)->s_name, "+");
  EXPECT_STREQ(object_classname(y)->s_name, "+");
  // Two classes share the name "+", so a name alone does not identify the class; the argument
  // decides between them.
  EXPECT_NE(object_class(x), object_class(y));
  EXPECT_STREQ(object_class(x)->c_filename->s_name, "binop1");
  EXPECT_STREQ(object_class(z)->c_filename->s_name, "shift");
  EXPECT_EQ(inlet_count(x), 2);
  EXPECT_EQ(outlet_count(x), 1);
  release(x), release(y), release(z);
}

}  // namespace

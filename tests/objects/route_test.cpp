// Routing objects: route, messfilt, select and switch.
#include <gtest/gtest.h>

#include "objects_cases.h"

namespace {

using V = std::vector<std::string>;

// Route strips the matched first atom and sends the rest, or a bang when nothing is left: with
// "route 1 2", "list 1 5" gives int 5 on outlet 0. What matches nothing leaves the last outlet
// whole. Duplicate arguments all fire, from left to right in route but from right to left in
// messfilt, while select stops at its first match.
TEST(RouteObjects, Table) {
  // Select with int arguments compares the truncated float, so 3.5 matches 3, yet an unmatched 2.5
  // passes on unchanged. Switch takes the size of its control number and limits it to the inlets
  // it has: 5 opens inlet 3 of "switch 3", and -2 opens inlet 2. A bang reports the open inlet, 0
  // meaning closed.
  check_cases({
      {"route 1 2", {{0, "list 1 5"}, {0, "list 3 5"}, {0, "list 2 x y"}, {0, "list 1"}},
       V{"0 int 5", "2 list 3 5", "1 x y", "0 bang"}},
      {"route 1 1", {{0, "list 1 9"}}, V{"0 int 9", "1 int 9"}},
      {"route int", {{0, "int 7"}, {0, "float 2.5"}}, V{"0 int 7", "1 float 2.5"}},
      {"route 3 2.5 float", {{0, "int 3"}, {0, "float 2.5"}, {0, "int 4"}, {0, "list 3. 1.5"}},
       V{"0 bang", "1 bang", "2 float 2.5", "3 int 4", "0 float 1.5"}},
      {"route list", {{0, "list 4 5"}, {0, "foo 4"}}, V{"0 list 4 5", "1 foo 4"}},
      {"route foo bang", {{0, "foo 1 2"}, {0, "foo"}, {0, "bang"}, {0, "bar 1"}}, V{"0 list 1 2", "0 bang", "1 bang", "2 bar 1"}},
      {"route", {{0, "int 0"}, {0, "int 1"}}, V{"0 bang", "1 int 1"}},
      {"messfilt int foo", {{0, "int 3"}, {0, "foo 2"}, {0, "foo"}, {0, "bang"}}, V{"0 int 3", "1 int 2", "1 bang", "2 bang"}},
      {"messfilt foo foo", {{0, "foo x 1"}}, V{"1 x 1", "0 x 1"}},
      {"messfilt a b c d e f g h i j k", {{0, "k"}, {0, "j"}}, V{"10 k", "9 bang"}},
      {"messfilt 3 list", {{0, "list 3 4"}, {0, "int 3"}}, V{"1 list 3 4", "2 int 3"}},
      {"select 1 2 3", {{0, "int 2"}, {0, "int 4"}, {0, "float 3.5"}}, V{"1 bang", "3 int 4", "2 bang"}},
      {"sel 2 2", {{0, "int 2"}}, V{"0 bang"}},
      {"sel a 1.5 bang", {{0, "symbol a"}, {0, "float 1.5"}, {0, "bang"}, {0, "symbol b"}, {0, "a 1"}, {0, "q 1"}},
       V{"0 bang", "1 bang", "2 bang", "3 symbol b", "0 bang", "3 q 1"}},
      {"sel foo", {{0, "bang"}}, V{"1 symbol bang"}},
      {"sel #1", {{0, "int 0"}, {1, "int 4"}, {0, "int 0"}, {0, "int 4"}}, V{"0 bang", "1 int 0", "0 bang"}},
      {"sel 3", {{0, "float 3.7"}, {0, "float 2.5"}, {0, "foo"}}, V{"0 bang", "1 float 2.5", "1 foo"}},
      {"sel", {{0, "int 0"}}, V{"0 bang"}},
      {"switch 3", {{0, "int 5"}, {3, "int 7"}, {1, "int 1"}, {0, "int -2"}, {2, "foo 1"}, {0, "bang"}},
       V{"0 int 7", "0 foo 1", "0 int 2"}},
      {"switch 1 1", {{1, "int 3"}, {2, "int 4"}, {0, "float 0.5"}, {1, "int 3"}, {0, "bang"}}, V{"0 int 3", "0 int 0"}},
      {"switch 200 300", {{0, "bang"}, {100, "bang"}}, V{"0 int 100", "0 bang"}},
  });
}

TEST(RouteObjects, InletsAndOutlets) {
  struct Shape {
    const char *box;
    int inlets, outlets;
  };
  // Route and select have one outlet per argument plus one for the unmatched. Messfilt matches ten
  // names at most, so its eleventh, k, adds no outlet and leaves through the last one as
  // unmatched. A lone number gives select a second inlet to change it, and switch adds a control
  // inlet to its inputs, two by default.
  for (const Shape &s : {Shape{"route 1 2 3", 1, 4}, Shape{"messfilt a b c d e f g h i j k", 1, 11},
                         Shape{"select 1 2", 1, 3}, Shape{"sel 1", 2, 2}, Shape{"switch", 3, 1}, Shape{"switch 7", 8, 1}}) {
    t_object *x = make(s.box);
    ASSERT_NE(x, nullptr) << s.box;
    EXPECT_EQ(inlet_count(x), s.inlets) << s.box;
    EXPECT_EQ(outlet_count(x), s.outlets) << s.box;
    release(x);
  }
}

}  // namespace

// Value objects: int, abs, accum, change and random.
#include <gtest/gtest.h>

#include <set>

#include "console_capture.h"
#include "objects_support.h"

namespace {

using V = std::vector<std::string>;

// Expected lines read outlet, type, value, so "1 int 1" is an int 1 from outlet 1. The inputs are
// joined into the failure text because many rows share the same box text.
void check(const std::vector<ObjCase> &cases) {
  for (const ObjCase &c : cases) {
    std::string inputs;
    for (const Input &in : c.inputs) inputs += " [" + std::to_string(in.inlet) + "] " + in.message;
    EXPECT_EQ(run(c.box, c.inputs), c.out) << c.box << inputs;
  }
}

// Some results come from number limits: accum keeps 16777217 as 16777216, the nearest
// single-precision float, and abs leaves -2147483648 negative because a 32-bit int has no positive
// counterpart. The right inlets of accum change the stored value silently, add on inlet 1 and
// multiply on inlet 2: (1.5 + 1) * 0.5 gives the 1.25 that the bang sends.
TEST(ValueObjects, Table) {
  check({
      {"int", {{0, "bang"}}, V{"0 int 0"}},
      {"i 4", {{0, "bang"}, {1, "int 9"}, {0, "bang"}, {0, "set 2"}, {0, "bang"}}, V{"0 int 4", "0 int 9", "0 int 2"}},
      {"int", {{0, "float 3.9"}, {0, "float -3.9"}}, V{"0 int 3", "0 int -3"}},
      {"int", {{0, "send nobody_bound_here 5"}, {0, "bang"}}, V{"0 int 5"}},
      {"abs", {{0, "int -5"}, {0, "float -2.7"}, {0, "int -2147483648"}}, V{"0 int 5", "0 int 2", "0 int -2147483648"}},
      {"abs 0.", {{0, "int -5"}, {0, "float -2.5"}}, V{"0 float 5", "0 float 2.5"}},
      {"accum", {{0, "float 2.5"}, {0, "float -2.5"}}, V{"0 int 3", "0 int -3"}},
      {"accum 16777217", {{0, "bang"}}, V{"0 int 16777216"}},
      {"accum 2", {{1, "int 3"}, {2, "float 2"}, {0, "bang"}, {0, "set 1"}, {0, "bang"}}, V{"0 int 10", "0 int 1"}},
      {"accum 1.5", {{1, "float 1"}, {2, "float 0.5"}, {0, "bang"}, {0, "int 4"}}, V{"0 float 1.25", "0 float 4"}},
      {"change", {{0, "int 0"}, {0, "int 5"}, {0, "int 5"}, {0, "int 0"}}, V{"1 int 1", "0 int 5", "2 int 1", "0 int 0"}},
      {"change 0 +", {{0, "int 1"}, {0, "int 3"}, {0, "int 2"}}, V{"1 int 1", "0 int 1", "0 int 1"}},
      {"change 5 -", {{0, "int 3"}, {0, "int 4"}}, V{"0 int -1"}},
      {"change", {{0, "float 2.7"}, {0, "float 2.2"}}, V{"1 int 1", "0 int 2"}},
      {"change 0.5", {{0, "float 2.7"}}, V{"0 float 2.7"}},
      // "set" leaves the nonzero flag as it was, so the first nonzero value still reports.
      {"change", {{0, "set 4"}, {0, "int 4"}, {0, "mode +"}, {0, "int 6"}}, V{"1 int 1", "0 int 1"}},
      {"random 1", {{0, "bang"}, {0, "bang"}, {0, "bang"}}, V{"0 int 0", "0 int 0", "0 int 0"}},
  });
}

TEST(ValueObjects, AccumRefusesASymbol) {
  ConsoleCapture console;
  EXPECT_EQ(make("accum foo"), nullptr);
  // Comparing the whole list also proves that the refusal prints one error and nothing else.
  EXPECT_EQ(console.lines(), V{error_line("accum: bad input arg")});
}

TEST(ValueObjects, IntSendCallsTheBoundObjectAndRefusesBadArguments) {
  t_object *target = make("int");
  watch(target, 0, "t");
  gensym("value_test_target")->s_thing = target;
  t_object *x = make("int 3");
  send(x, 0, "send value_test_target");
  // With no number after the name, the stored 3 goes out; the next message sends its own 8.
  send(x, 0, "send value_test_target 8");
  EXPECT_EQ(rec_take(), (V{"t int 3", "t int 8"}));
  ConsoleCapture console;
  send(x, 0, "send 1 2");
  EXPECT_EQ(console.lines(), V{error_line("short: missing or incorrect arguments to send")});
  // The symbol must let go of target before the release below, or it would keep pointing at a
  // freed object.
  gensym("value_test_target")->s_thing = nullptr;
  release(x);
  release(target);
}

TEST(ValueObjects, RandomSeedsRangesAndTheRemainderRule) {
  // Equal positive seeds give equal sequences, all within the range.
  V a = run("random 100000 7", {{0, "bang"}, {0, "bang"}, {0, "bang"}, {0, "bang"}});
  V b = run("random 100000 7", {{0, "bang"}, {0, "bang"}, {0, "bang"}, {0, "bang"}});
  EXPECT_EQ(a, b);
  // 200 draws are plenty to reach all five values, and the fixed seed 3 keeps the outcome from
  // varying by chance.
  std::vector<Input> many(200, Input{0, "bang"});
  std::set<std::string> seen;
  for (const std::string &line : run("random 5 3", many)) {
    // Skips the six characters of "0 int " to reach the number.
    int v = std::stoi(line.substr(6));
    EXPECT_TRUE(v >= 0 && v < 5) << line;
    seen.insert(line);
  }
  EXPECT_EQ(seen.size(), 5u);
  // Two objects seeded from the clock in the same tick still differ.
  V c = run("random 1000000", {{0, "bang"}, {0, "bang"}, {0, "bang"}});
  V d = run("random 1000000", {{0, "bang"}, {0, "bang"}, {0, "bang"}});
  EXPECT_NE(c, d);
  // A new range and the seed message start a sequence again.
  V e = run("random 10 4", {{1, "int 1000"}, {0, "seed 9"}, {0, "bang"}, {0, "bang"}});
  // Matches e only if the new range 1000 and seed 9 fully replace the 10 and 4 that e began with.
  V f = run("random 1000 9", {{0, "bang"}, {0, "bang"}});
  EXPECT_EQ(e, f);
}

}  // namespace

// The utility library's functions against a table of cases, its equal-power curve and its
// shared symbols.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "humbrel/humbrel_lib.h"

namespace {

// Holds the humbrel functions to fixed results. A table pairs calls with the numbers they must
// give, and one parameterised test runs its rows, so a new case needs only a new row. Results
// travel as double, which represents a 32-bit int exactly. Separate tests cover the constants, the
// stored equal-power curve and the symbols, which are globals that humbrel_init fills in and the
// last test puts back.
struct Case {
  const char *call;
  std::function<double()> run;
  double expected;
};

const double kInf = std::numeric_limits<double>::infinity();

// The wraps count both bounds as inside the range, so 0 to 9 spans 10: 12 gives 12 - 10 = 2 and -1
// gives 9. The float version uses the same span, which is why -0.5 gives 9.5, above the upper
// bound. In the decay2fb rows the first argument acts as seconds and the second as milliseconds: 2
// s holds twenty passes of 100 ms, so one pass loses 3 dB, a factor of 10 to the power -0.15.
const Case kCases[] = {
    {"onewrap(12,0,9)", [] { return humbrel_onewrap(12, 0, 9); }, 2},
    {"onewrap(-1,0,9)", [] { return humbrel_onewrap(-1, 0, 9); }, 9},
    {"onewrap(25,0,9)", [] { return humbrel_onewrap(25, 0, 9); }, 15},  // a single step only
    {"onewrap(5,0,9)", [] { return humbrel_onewrap(5, 0, 9); }, 5},
    {"onewrap(max,0,9)", [] { return humbrel_onewrap(INT32_MAX, INT32_MIN, 9); }, INT32_MIN + (INT32_MAX - 9) - 1},
    {"onefwrap(12,0,9)", [] { return humbrel_onefwrap(12.f, 0.f, 9.f); }, 2},
    {"onefwrap(-0.5,0,9)", [] { return humbrel_onefwrap(-0.5f, 0.f, 9.f); }, 9.5},
    {"onedwrap(-1,0,9)", [] { return humbrel_onedwrap(-1, 0, 9); }, 9},
    {"clip(-3,0,9)", [] { return humbrel_clip(-3, 0, 9); }, 0},
    {"clip(30,0,9)", [] { return humbrel_clip(30, 0, 9); }, 9},
    {"clip(4,0,9)", [] { return humbrel_clip(4, 0, 9); }, 4},
    {"fclip(1.5,0,1)", [] { return humbrel_fclip(1.5f, 0.f, 1.f); }, 1},
    {"dclip(-0.25,0,1)", [] { return humbrel_dclip(-0.25, 0, 1); }, 0},
    {"db2mm(0)", [] { return humbrel_db2mm(0); }, 76},
    {"db2mm(-20)", [] { return humbrel_db2mm(-20); }, 40},
    {"db2mm(-50)", [] { return humbrel_db2mm(-50); }, 10},
    {"db2mm(-130)", [] { return humbrel_db2mm(-130); }, 2},
    {"db2mm(10)", [] { return humbrel_db2mm(10); }, 100},
    {"db2mm(-200)", [] { return humbrel_db2mm(-200); }, 0},
    {"mm2db(76)", [] { return humbrel_mm2db(76); }, 0},
    {"mm2db(40)", [] { return humbrel_mm2db(40); }, -20},
    {"mm2db(10)", [] { return humbrel_mm2db(10); }, -50},
    {"mm2db(2)", [] { return humbrel_mm2db(2); }, -130},
    {"mm2db(0)", [] { return humbrel_mm2db(0); }, -200},
    {"mm2db(100)", [] { return humbrel_mm2db(100); }, 10},
    {"fround(1.2)", [] { return humbrel_fround(1.2f); }, 1.7f},
    {"fround(-1.2)", [] { return humbrel_fround(-1.2f); }, -1.7f},
    {"dround(2.25)", [] { return humbrel_dround(2.25); }, 2.75},
    {"round(7)", [] { return humbrel_round(7); }, 7},
    {"round(-7)", [] { return humbrel_round(-7); }, -7},
    {"a2db(-1)", [] { return humbrel_a2db(-1); }, 0},
    {"a2db(1)", [] { return humbrel_a2db(1); }, 0},
    {"a2db(0)", [] { return humbrel_a2db(0); }, -kInf},
    {"a2db(0.1)", [] { return humbrel_a2db(0.1f); }, -20},
    {"db2a(-20)", [] { return humbrel_db2a(-20); }, 0.1},
    {"db2a(0)", [] { return humbrel_db2a(0); }, 1},
    {"scale(5,0,10,0,100)", [] { return humbrel_scale(5, 0, 10, 0, 100); }, 50},
    {"scale(3,0,4,0,10)", [] { return humbrel_scale(3, 0, 4, 0, 10); }, 7},  // 7.5 truncated
    {"scale(-3,0,4,0,10)", [] { return humbrel_scale(-3, 0, 4, 0, 10); }, -7},  // toward zero
    {"scale(5,3,3,8,9)", [] { return humbrel_scale(5, 3, 3, 8, 9); }, 8},  // empty input range
    {"scale(max,0,1,0,max)", [] { return humbrel_scale(INT32_MAX, 0, 1, 0, INT32_MAX); }, INT32_MAX},
    {"fscale(0.5,0,1,10,20)", [] { return humbrel_fscale(0.5f, 0, 1, 10, 20); }, 15},
    {"fscale(5,3,3,8,9)", [] { return humbrel_fscale(5, 3, 3, 8, 9); }, 8},
    {"dscale(2,0,8,-1,1)", [] { return humbrel_dscale(2, 0, 8, -1, 1); }, -0.5},
    {"dscale(5,3,3,8,9)", [] { return humbrel_dscale(5, 3, 3, 8, 9); }, 8},
    {"hz2radians(11025,44100)", [] { return humbrel_hz2radians(11025, 44100); }, M_PI / 2},
    {"radians2hz(pi,44100)", [] { return humbrel_radians2hz(M_PI, 44100); }, 22050},
    {"degrees2radians(180)", [] { return humbrel_degrees2radians(180); }, M_PI},
    {"radians2degrees(pi/2)", [] { return humbrel_radians2degrees(M_PI / 2); }, 90},
    {"decay2fb(1,1000)", [] { return humbrel_decay2fb(1, 1000); }, 0.001},  // 60 dB in one pass
    {"decay2fb(2,100)", [] { return humbrel_decay2fb(2, 100); }, std::pow(10.0, -0.15)},
    {"anti_denormal(1e-310)", [] { return humbrel_anti_denormal(1e-310); }, 0},
    {"anti_denormal(0.5)", [] { return humbrel_anti_denormal(0.5); }, 0.5},
};

class HumbrelFunctions : public ::testing::TestWithParam<Case> {};

TEST_P(HumbrelFunctions, GivesTheExpectedValue) {
  const Case &c = GetParam();
  const double got = c.run();
  // An infinite expectation is compared exactly, because a margin computed from it would be
  // infinite too and would check nothing. Finite rows get an absolute margin of 0.0001 up to
  // magnitude 1 and a relative one above it, so -200 may be off by 0.02.
  if (std::isinf(c.expected))
    EXPECT_EQ(got, c.expected) << c.call;
  else
    EXPECT_NEAR(got, c.expected, 1e-4 * std::max(1.0, std::fabs(c.expected))) << c.call;
}

// The test names number the rows by position, so a row put in the middle renames those after it.
INSTANTIATE_TEST_SUITE_P(Table, HumbrelFunctions, ::testing::ValuesIn(kCases));

TEST(HumbrelLib, ConstantsAreFullPrecision) {
  EXPECT_EQ(humbrel_glob_pi, 3.141592653589793);
  EXPECT_EQ(humbrel_glob_twopi, 6.283185307179586);
}

TEST(HumbrelLib, EqualPowerCurveKeepsItsRowsAndFollowsTheCosine) {
  // The curve is stored data and not a computed cosine: row 0 is 0.999939 instead of 1, and row 1
  // lies below row 2. Replacing the table with a formula would fail on these exact values.
  const struct {
    int row;
    float value;
  } rows[] = {{0, 0.999939f},   {1, 0.999908f},   {2, 0.999939f},   {127, 0.925903f},
              {128, 0.924683f}, {255, 0.710358f}, {256, 0.708099f}, {383, 0.386200f},
              {384, 0.383331f}, {510, 0.006042f}, {511, 0.0f}};
  for (const auto &r : rows) EXPECT_EQ(humbrel_glob_equalpower[r.row], r.value) << "row " << r.row;
  // The last row sets the margin: the curve is 0 there, while the cosine is still about 0.003068.
  for (int i = 0; i < HUMBREL_EQUALPOWER_SIZE; i++)
    EXPECT_NEAR(humbrel_glob_equalpower[i], std::cos(M_PI / 2 * i / 512), 0.0031) << "row " << i;
}

TEST(HumbrelLib, InitMakesTheSymbolsOnce) {
  humbrel_init();
  ASSERT_NE(humbrel_glob_sym_buffer, nullptr);
  EXPECT_STREQ(humbrel_glob_sym_buffer->s_name, "buffer~");
  EXPECT_STREQ(humbrel_glob_sym_nothing->s_name, "");
  EXPECT_STREQ(humbrel_glob_sym_int->s_name, "int");
  EXPECT_STREQ(humbrel_glob_sym_float->s_name, "float");
  EXPECT_STREQ(humbrel_glob_sym_done->s_name, "done");
  EXPECT_STREQ(humbrel_glob_sym_prefs_path->s_name, "Not currently available for Windows version");
  EXPECT_STREQ(humbrel_glob_sym_home_path->s_name, "Not currently available for Windows version");
  EXPECT_STREQ(humbrel_glob_sym_boot_path->s_name, "C:\\");
  EXPECT_EQ(humbrel_glob_sym_myip, nullptr);
  EXPECT_EQ(humbrel_glob_sym_applescript_result, nullptr);
  // A second call changes nothing, even where a pointer was changed since.
  t_symbol *const int_sym = humbrel_glob_sym_int;
  // Changing a pointer tells an init that does nothing from one that assigns the symbols again.
  // The int check alone could not, as gensym gives the same symbol for the same text.
  humbrel_glob_sym_done = humbrel_glob_sym_nothing;
  humbrel_init();
  EXPECT_EQ(humbrel_glob_sym_int, int_sym);
  EXPECT_EQ(humbrel_glob_sym_done, humbrel_glob_sym_nothing);
  // The symbols last for the whole process and init will not repair them, so without this a
  // repeated run would fail on "done".
  humbrel_glob_sym_done = gensym("done");
}

}  // namespace

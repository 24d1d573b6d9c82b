// The console's line store: breaks, appending, long lines, dropping old lines, the error count.
#include <gtest/gtest.h>

#include <string>

#include "console_capture.h"
#include "kel/kel.h"
#include "kernel/kernel_internal.h"

namespace {

TEST(Console, PostStartsLinesAndPostatomAppends) {
  ConsoleCapture console;
  post("a");
  t_atom five{};
  five.a_type = A_LONG;
  five.a_w.w_long = 5;
  postatom(&five);
  post("b");
  poststring("c");
  xsetpost();
  poststring("d");
  EXPECT_EQ(console.lines(), (std::vector<std::string>{"a5 ", "bc", "d"}));
  short line = -1, length = -1;
  post_getpos(&line, &length);
  EXPECT_EQ(line, 2);
  EXPECT_EQ(length, 1);
}

TEST(Console, EmptyConsoleAndEmptyLines) {
  ConsoleCapture console;
  short line = -1, length = -1;
  post_getpos(&line, &length);
  EXPECT_EQ(line, 0);
  EXPECT_EQ(length, 0);
  post("x\n\ny");
  EXPECT_EQ(console.lines(), (std::vector<std::string>{"x", "", "y"}));
}

TEST(Console, PrefixesAndErrorCount) {
  ConsoleCapture console;
  t_atom_long before = errorcount_get();
  error("thing %d", 3);
  post_warning("careful");
  post_checkfailed("broken");
  EXPECT_EQ(console.lines(), (std::vector<std::string>{"\xA5 error: thing 3", "\xA5 warning: careful",
                                                       "\xA5 check failed: broken"}));
  EXPECT_EQ(errorcount_get(), before + 1);
  EXPECT_EQ(errorcount_set(0), 0);
  EXPECT_EQ(errorcount_get(), 0);
}

TEST(Console, TextIsCutToItsBuffer) {
  ConsoleCapture console;
  std::string long_text(3000, 'x');
  post("%s", long_text.c_str());
  post_warning("%s", long_text.c_str());
  auto lines = console.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 1023u);
  EXPECT_EQ(lines[1].size(), 255u);
}

TEST(Console, LongLinesContinueOnANewLine) {
  ConsoleCapture console;
  std::string base(2000, 'a');
  poststring("\n");
  poststring(base.c_str());
  poststring(std::string(47, 'b').c_str());  // 2000 + 47 + 1 fits in 2048
  poststring(std::string(48, 'c').c_str());  // does not: a new line
  auto lines = console.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], base + std::string(47, 'b'));
  EXPECT_EQ(lines[1], std::string(48, 'c'));
  // A single piece longer than a line stays whole.
  post("%s", "");
  poststring(std::string(3000, 'd').c_str());
  EXPECT_EQ(console.lines().back().size(), 3000u);
}

TEST(Console, TheOldestThousandLinesAreDropped) {
  ConsoleCapture console;
  for (int i = 0; i < 20000; i++) post("line %d", i);
  EXPECT_EQ(console_linecount(), 19000);
  EXPECT_STREQ(console_line(0), "line 1000");
  EXPECT_STREQ(console_line(18999), "line 19999");
  console_clear();
  EXPECT_EQ(console_linecount(), 0);
}

std::string hooked;
void error_hook(const char *text) { hooked = text; }

TEST(Console, ErrorHookReceivesTheText) {
  console_seterrorhook(error_hook);
  error("hooked %s", "text");
  console_seterrorhook(nullptr);
  EXPECT_EQ(hooked, "hooked text");
}

}  // namespace

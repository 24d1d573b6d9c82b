// Alerts: to the console until the shell installs its message box, then to the box alone.
#include <gtest/gtest.h>

#include <string>

#include "../../kernel/kernel_internal.h"
#include "console_capture.h"
#include "kel/kel.h"

namespace {
std::string shown;
void box(const char *text) { shown = text; }
}  // namespace

TEST(Ouchstring, ConsoleUntilTheShellInstallsItsBox) {
  ConsoleCapture cap;
  ouchstring("%s: bad midi file", "x.mid");
  EXPECT_TRUE(cap.has(error_line("x.mid: bad midi file")));
  ouchstring_sethook(box);
  std::string longname(400, 'n');
  ouchstring("Not enough memory to open %s", longname.c_str());
  ouchstring_sethook(nullptr);
  EXPECT_EQ(shown.size(), 255u);  // formatted into 256 bytes
  EXPECT_EQ(shown.substr(0, 28), "Not enough memory to open nn");
  EXPECT_EQ(cap.lines().size(), 1u);
}

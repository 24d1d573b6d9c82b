// Reading what the console received since a test began.
#include "console_capture.h"

#include "kel/kel.h"
#include "kernel/kernel_internal.h"

// Empties the console when a capture starts and reads it afresh on each call of lines(), on which
// text() and has() are built, so a later capture also takes away the lines an earlier one would
// have returned.
ConsoleCapture::ConsoleCapture() {
  console_clear();
  start_ = 0;
}

std::vector<std::string> ConsoleCapture::lines() const {
  std::vector<std::string> out;
  for (long i = start_; i < console_linecount(); i++) {
    const char *l = console_line(i);
    // A null line is kept as an empty one.
    out.emplace_back(l ? l : "");
  }
  return out;
}

std::string ConsoleCapture::text() const {
  std::string all;
  for (const auto &l : lines()) {
    if (!all.empty()) all += '\n';
    all += l;
  }
  return all;
}

bool ConsoleCapture::has(const std::string &line) const {
  for (const auto &l : lines())
    if (l == line) return true;
  return false;
}

// Builds the whole line, prefix included, because has() compares whole lines.
std::string error_line(const std::string &text) { return std::string("\xA5 error: ") + text; }
std::string warning_line(const std::string &text) { return std::string("\xA5 warning: ") + text; }
std::string check_line(const std::string &text) { return std::string("\xA5 check failed: ") + text; }

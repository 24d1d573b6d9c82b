// Reading what the console received since a test began.
#pragma once

#include <string>
#include <vector>

// Marks the console's current end; lines() returns what was posted after it.
class ConsoleCapture {
 public:
  ConsoleCapture();
  std::vector<std::string> lines() const;
  // All captured lines joined with '\n'.
  std::string text() const;
  // Whether some captured line is exactly this text.
  bool has(const std::string &line) const;

 private:
  long start_;
};

// The console's prefixes of error, warning and check-report lines.
std::string error_line(const std::string &text);
std::string warning_line(const std::string &text);
std::string check_line(const std::string &text);

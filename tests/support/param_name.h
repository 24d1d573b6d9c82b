// Readable names for the cases of parameterized tests: gtest allows letters, digits and '_'.
#pragma once

#include <cctype>
#include <string>

// The text with every other character made '_'; "empty" for no text.
inline std::string param_name(const std::string &text) {
  if (text.empty()) return "empty";
  std::string out = text;
  for (char &ch : out)
    if (!std::isalnum((unsigned char)ch)) ch = '_';
  return out;
}

// A number as a name part: "minus5" for -5.
inline std::string param_number(long n) { return n < 0 ? "minus" + std::to_string(-n) : std::to_string(n); }

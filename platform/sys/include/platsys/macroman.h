/* Conversion between the system's 8-bit text (Mac Roman) and UTF-8 at the program's edges. */
#ifndef PLATSYS_MACROMAN_H
#define PLATSYS_MACROMAN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#include <string>
std::string macroman_to_utf8(const char *text, size_t length);
std::string macroman_to_utf8(const char *text);
/* Characters with no Mac Roman form become '?'. */
std::string utf8_to_macroman(const char *text, size_t length);
/* The Unicode code point of one Mac Roman character (font glyph look-ups). */
uint32_t macroman_codepoint(unsigned char c);
/* A Mac Roman character in lower case (accented letters included), and a comparison of two
   Mac Roman texts that ignores case. */
unsigned char macroman_lower(unsigned char c);
bool macroman_equal_ignoring_case(const std::string &a, const std::string &b);
#endif

#endif

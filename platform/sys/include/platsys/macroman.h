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
#endif

#endif

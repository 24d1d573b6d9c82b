// Text routines: length-prefixed strings, case-insensitive comparison, plain text, note names,
// binary digits and four-character codes.
#include <cctype>
#include <cstring>

#include "kel/kel_utils.h"
#include "toolbox/resources.h"

namespace {

// Small helpers that write into the caller's buffers or edit text in place, allocating nothing.
// The string writers are given no buffer size, so the caller must leave room for the longest
// result. Both note calls format through note_text, which indexes this table by pitch class; only
// midinote_tocstr screens the note's range first.
const char *const pitch_names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// The note name as C text: pitch class, then the octave (note 60 is "C3").
int note_text(t_atom_long note, char *out) {
  t_atom_long pc = note % 12;
  // The remainder of a negative note is negative, so it is lifted into the table's range: -1
  // becomes 11, "B".
  if (pc < 0) pc += 12;
  t_atom_long octave = note / 12;
  std::strcpy(out, pitch_names[pc]);
  if (octave >= 2) {
    size_t n = std::strlen(out);
    // Taken modulo 10 so the octave stays one digit.
    out[n] = (char)('0' + (octave - 2) % 10);
    out[n + 1] = 0;
  } else {
    std::strcat(out, octave == 1 ? "-1" : "-2");
  }
  return (int)std::strlen(out);
}

}  // namespace

extern "C" {

t_atom_long pstr_compare(const unsigned char *a, const unsigned char *b) {
  // Only the shared length is compared; on a tie the shorter string sorts first.
  size_t n = a[0] < b[0] ? a[0] : b[0];
  int c = std::memcmp(a + 1, b + 1, n);
  if (c) return c < 0 ? -1 : 1;
  if (a[0] == b[0]) return 0;
  return a[0] < b[0] ? -1 : 1;
}

void pstr_copy(unsigned char *dst, const unsigned char *src) { std::memmove(dst, src, (size_t)src[0] + 1); }

void str_ctop(const char *src, char *dst) {
  if (!src || !dst) return;
  size_t n = std::strlen(src);
  // The length must fit one byte, so dst needs at most 256 bytes.
  if (n > 255) n = 255;
  std::memmove(dst, src, n);
  dst[n] = 0;
  ASI_CopyCtoP(dst);
}

t_atom_long str_compare_nocase(const char *a, const char *b) {
  for (;; a++, b++) {
    int ca = std::tolower((unsigned char)*a), cb = std::tolower((unsigned char)*b);
    // The sign is the reverse of strcmp's: 1 when a sorts first.
    if (ca != cb) return ca < cb ? 1 : -1;
    if (!ca) return 0;
  }
}

void str_tolower(char *text) {
  for (; text && *text; text++) *text = (char)std::tolower((unsigned char)*text);
}

void str_keepplain(char *text) {
  if (!text) return;
  char *out = text;
  for (const char *in = text; *in && out - text < 255; in++) {
    unsigned char c = (unsigned char)*in;
    // The loop has ruled out a zero c, which strchr would match at the list's terminator.
    if (std::isalnum(c) || std::strchr(" \t?!,.;'\"", c)) *out++ = (char)c;
  }
  *out = 0;
}

void str_stripbrackets(char *text) {
  while (text && text[0] == '[') {
    size_t n = std::strlen(text);
    if (n < 2) {
      text[0] = 0;
      return;
    }
    // Each pass drops the first and last characters: "[[a]]" becomes "[a]", then "a".
    std::memmove(text, text + 1, n - 2);
    text[n - 2] = 0;
  }
}

t_atom_long str_toint(const char *text) {
  if (!text) return 0;
  bool negative = *text == '-';
  if (negative) text++;
  // Unsigned, so long digit runs wrap modulo 2^32.
  uint32_t value = 0;
  for (; *text >= '0' && *text <= '9'; text++) value = value * 10u + (uint32_t)(*text - '0');
  return (t_atom_long)(negative ? 0u - value : value);
}

void int_tobinary(char *buffer, t_atom_long value) {
  uint32_t v = (uint32_t)value;
  // Leading zeros are skipped but bit 0 is kept: 5 gives "101", 0 gives "0". Negative values fill
  // 32 digits plus the terminator.
  int top = 31;
  while (top > 0 && !(v >> top & 1u)) top--;
  char *out = buffer;
  for (int bit = top; bit >= 0; bit--) *out++ = (char)('0' + (v >> bit & 1u));
  *out = 0;
}

void midinote_topstr(t_atom_long note, unsigned char *buffer) {
  char text[8];
  int n = note_text(note, text);
  buffer[0] = (unsigned char)n;
  std::memcpy(buffer + 1, text, (size_t)n);
}

t_atom_long midinote_tocstr(t_atom_long flag, char *buffer, t_atom_long note) {
  if (note < 0) {
    std::strcpy(buffer, "-");
    return 1;
  }
  if (note > 127) {
    std::strcpy(buffer, "+");
    return 1;
  }
  return note_text(flag ? note + 12 : note, buffer);
}

const char *fourcc_totext(uint32_t code) {
  // Shared by all calls: use or copy the text before the next one.
  static char text[5];
  for (int i = 0; i < 4; i++) text[i] = (char)(code >> (24 - 8 * i));
  text[4] = 0;
  return text;
}

void mem_fill(void *buffer, t_atom_long n, unsigned char byte) {
  if (buffer && n > 0) std::memset(buffer, byte, (size_t)n);
}

}  // extern "C"

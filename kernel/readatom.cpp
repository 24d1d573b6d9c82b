// The tokenizer of the text form: one token of text becomes one atom (a number, a symbol, a
// separator or a dollar atom), with backslash escapes and double quotes.
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

#include "binbuf_internal.h"
#include "kel/kel_binbuf.h"
#include "kel/kel_symbol.h"

namespace {

constexpr int kTokenMax = 4095;

// The six white-space bytes of the C library's "space" class, never a byte of 0x80 and above.
inline bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A number token as a long or a float; false for a symbol.
bool classify_number(const char *tok, int n, t_atom *a) {
  int i = tok[0] == '-' ? 1 : 0;
  if (i == n) return false;  // '-' alone
  bool hex = false;
  int points = 0;
  for (int p = i; p < n; p++) {
    char c = tok[p];
    if (c == '.') points++;
    else if (hex ? is_hex(c) : is_digit(c)) continue;
    else if (c == 'x' && p == 1 && tok[0] == '0') hex = true;
    else return false;
  }
  if (hex && n == 2) return false;  // '0x' alone
  if (points > 1 || (points == 1 && n == 1)) return false;
  if (!points) {
    // The low 32 bits of the value, as a 32-bit "%ld" or "%lx" gives them.
    uint32_t v = 0;
    if (hex)
      for (int p = 2; p < n; p++) v = v * 16u + (uint32_t)(is_digit(tok[p]) ? tok[p] - '0' : (tok[p] | 0x20) - 'a' + 10);
    else
      for (int p = i; p < n; p++) v = v * 10u + (uint32_t)(tok[p] - '0');
    a->a_type = A_LONG;
    a->a_w.w_long = (t_atom_long)(i ? 0u - v : v);
    return true;
  }
  float f = 0;  // a token without digits ('-.') reads as 0
  if (hex) {
    f = std::strtof(tok, nullptr);
  } else {
    const char *first = tok + i;
    auto r = std::from_chars(first, tok + n, f);
    if (r.ec != std::errc()) f = std::strtof(first, nullptr);
    if (i) f = -f;
  }
  a->a_type = A_FLOAT;
  a->a_w.w_float = f;
  return true;
}

}  // namespace

extern "C" short readatom(char *token, char **text, t_atom_long *cursor, t_atom_long size, t_atom *a) {
  const char *s = *text;
  t_atom_long pos = *cursor;
  while (pos < size && is_space((unsigned char)s[pos])) pos++;
  if (pos >= size) {
    *cursor = pos;
    return 0;
  }
  if (s[pos] == ';' || s[pos] == ',') {
    a->a_type = s[pos] == ';' ? A_SEMI : A_COMMA;
    a->a_w.w_long = 0;
    *cursor = pos + 1;
    return 1;
  }
  const bool dollar = s[pos] == '$';
  int n = 0;
  bool quoted = false, quote_space = false, quotes_kept = false, just_opened = false;
  int quote_start = 0;
  while (pos < size && n < kTokenMax) {
    char c = s[pos];
    if (c == '\\') {
      if (++pos < size) token[n++] = s[pos++];
      just_opened = false;
      continue;
    }
    if (c == '"') {
      pos++;
      if (!quoted) {
        quoted = true;
        quote_start = n;
        quote_space = false;
        just_opened = true;
        continue;
      }
      quoted = false;
      just_opened = false;
      // A quoted part without white space keeps its quotes: "abc" stays a five-character token.
      if (!quote_space && n + 2 <= kTokenMax) {
        std::memmove(token + quote_start + 1, token + quote_start, (size_t)(n - quote_start));
        token[quote_start] = '"';
        n += 2;
        token[n - 1] = '"';
        quotes_kept = true;
      }
      continue;
    }
    if (c == ';' || c == ',') {
      if (just_opened && !quotes_kept) token[n++] = ' ';
      break;
    }
    if (is_space((unsigned char)c)) {
      if (!quoted) break;
      quote_space = true;
    }
    token[n++] = c;
    pos++;
    just_opened = false;
  }
  *cursor = pos;
  token[n] = 0;
  if (!n) return 0;
  if (dollar && token[0] == '$' && n >= 2 && is_digit(token[1])) {
    if (n == 2) {
      a->a_type = A_DOLLAR;
      a->a_w.w_long = token[1] - '0';
      return 1;
    }
    if (token[2] < '1' || token[2] > '9') {
      a->a_type = A_DOLLSYM;
      a->a_w.w_sym = gensym(token + 1);
      return 1;
    }
  }
  if (classify_number(token, n, a)) return 1;
  a->a_type = A_SYM;
  a->a_w.w_sym = gensym(token);
  return 1;
}

short atoms_fromtext(const char *text, t_atom *av, short capacity, short *count) {
  char token[kTokenMax + 1];
  char *p = (char *)text;
  t_atom_long cursor = 0, size = (t_atom_long)std::strlen(text);
  short n = 0;
  while (n < capacity && readatom(token, &p, &cursor, size, av + n)) n++;
  *count = n;
  return 0;
}

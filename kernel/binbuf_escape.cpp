// Escaping of symbol texts in the text form: backslashes before separators, double quotes and
// backslashes, a leading backslash before a text that would read back as a dollar argument,
// quotes around a text with white space.
#include <cstring>
#include <string>

#include "binbuf_internal.h"
#include "kel/kel_symbol.h"

// A '$' followed by any digit reads back as a dollar atom, so '$0' is escaped like '$1'. The
// rest of such a text is escaped like any other ('$1;x' must not end at its ';'), and so is a
// double quote, which would otherwise open or close a quoted part on reading.
bool binbuf_escape(const char *text, std::string &out) {
  const bool dollar = text[0] == '$' && text[1] >= '0' && text[1] <= '9';
  if (!dollar && !std::strpbrk(text, ";,\\\"")) return false;
  out.clear();
  if (dollar) out.push_back('\\');
  for (const char *p = text; *p; p++) {
    if (*p == ';' || *p == ',' || *p == '\\' || *p == '"') out.push_back('\\');
    out.push_back(*p);
  }
  return true;
}

void binbuf_unescape(t_symbol **s) {
  const char *name = (*s)->s_name;
  if (!std::strchr(name, '\\')) return;
  std::string out;
  for (const char *p = name; *p; p++) {
    if (*p == '\\') {
      if (!*++p) break;
    }
    out += *p;
  }
  *s = gensym(out.c_str());
}

void binbuf_quote(std::string &text) {
  if (text.find_first_of(" \t\n\v\f\r") == std::string::npos) return;
  text.insert(text.begin(), '"');
  text += '"';
}

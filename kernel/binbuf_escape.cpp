// Escaping of symbol texts in the text form: backslashes before separators and backslashes,
// a leading backslash before a text that would read back as a dollar argument, quotes around
// a text with blanks.
#include <cstring>
#include <string>

#include "binbuf_internal.h"
#include "kel/kel_symbol.h"

// A '$' followed by any digit reads back as a dollar atom, so '$0' is escaped like '$1':
// otherwise the symbol '$0' would come back as the dollar argument 0.
bool binbuf_escape(const char *text, std::string &out) {
  if (text[0] == '$' && text[1] >= '0' && text[1] <= '9') {
    out = "\\";
    out += text;
    return true;
  }
  if (!std::strpbrk(text, ";,\\")) return false;
  out.clear();
  for (const char *p = text; *p; p++) {
    if (*p == ';' || *p == ',' || *p == '\\') out += '\\';
    out += *p;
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

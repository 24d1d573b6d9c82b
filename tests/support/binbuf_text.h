// A message buffer's contents as text and back, for tests that compare buffers by their text.
#pragma once

#include <cstring>
#include <string>

#include "kel/kel_binbuf.h"
#include "toolbox/memory.h"

inline void binbuf_settext(t_binbuf *b, const std::string &text) {
  Handle h = NewHandle((Size)text.size());
  std::memcpy(*h, text.data(), text.size());
  binbuf_text(b, h, (t_atom_long)text.size());
  DisposeHandle(h);
}

inline std::string binbuf_gettext(t_binbuf *b) {
  Handle h = NewHandle(0);
  t_atom_long size = 0;
  binbuf_totext(b, h, &size);
  std::string out(*h, (size_t)size);
  DisposeHandle(h);
  return out;
}

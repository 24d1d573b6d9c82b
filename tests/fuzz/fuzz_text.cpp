// libFuzzer target: reads arbitrary bytes as the text form into a message buffer and writes it
// back as text; once written, text must read back and write again unchanged. (The first pass
// may differ: a token of NUL bytes is the empty symbol, which writes as no text.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kel/kel.h"
#include "toolbox/memory.h"

namespace {

std::string write_text(t_binbuf *b) {
  Handle h = NewHandle(0);
  t_atom_long n = 0;
  binbuf_totext(b, h, &n);
  std::string s(*h, (size_t)n);
  DisposeHandle(h);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started = (kel_kernel_init(), true);
  (void)started;
  std::string text((const char *)data, size);
  char *p = text.data();
  t_binbuf *b = binbuf_new();
  binbuf_text(b, &p, (t_atom_long)size);
  std::string once = write_text(b);
  char *q = once.data();
  binbuf_text(b, &q, (t_atom_long)once.size());
  std::string twice = write_text(b);
  char *r = twice.data();
  binbuf_text(b, &r, (t_atom_long)twice.size());
  if (write_text(b) != twice) std::abort();
  binbuf_addtext(b, &p, (t_atom_long)size);
  freeobject(b);
  t_atombuf *x = nullptr;
  atombuf_text(&x, &p, (t_atom_long)size);
  Handle h = NewHandle(0);
  t_atom_long n = 0;
  atombuf_totext(x, h, &n);
  DisposeHandle(h);
  atombuf_free(x);
  return 0;
}

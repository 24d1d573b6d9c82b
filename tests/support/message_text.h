// A message as one line of text ("selector arg arg ..."), for tests that record what a receiver
// was sent.
#pragma once

#include <string>

#include "kel/kel.h"

inline std::string message_text(t_symbol *s, long argc, const t_atom *argv) {
  std::string line = s->s_name;
  for (long i = 0; i < argc; i++) {
    line += ' ';
    if (argv[i].a_type == A_LONG)
      line += std::to_string(argv[i].a_w.w_long);
    else if (argv[i].a_type == A_SYM)
      line += argv[i].a_w.w_sym->s_name;
    else if (argv[i].a_type == A_FLOAT)
      line += std::to_string(argv[i].a_w.w_float);
  }
  return line;
}

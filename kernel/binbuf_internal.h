// Kernel-internal message-buffer operations: escaping in the text form.
#pragma once

#include <string>

#include "kel/kel_types.h"

// The escaped text of a symbol's name into out; false (out untouched) when nothing needs it.
bool binbuf_escape(const char *text, std::string &out);
// Replaces the symbol by the one of its text without escaping backslashes, when it has any.
void binbuf_unescape(t_symbol **s);
// Wraps the text in double quotes when it holds white space.
void binbuf_quote(std::string &text);

// Length-prefixed strings of the Toolbox as C++ strings, for the layer's own use.
#pragma once

#include <string>

#include "toolbox/types.h"

namespace tbx {

// The bytes of a length-prefixed string (empty for null).
std::string pstr_string(ConstStr255Param p);
// Stores a string as a length-prefixed one, cut at 255 bytes; nothing for a null destination.
void pstr_assign(StringPtr out, const std::string &s);

}  // namespace tbx

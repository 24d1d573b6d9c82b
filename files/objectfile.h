// The objectfile list: class names paired with the external files that define them.
#pragma once

#include <cstddef>

#include "kel/kel_types.h"

// Records a pair (the kel receiver's "objectfile" message).
void objectfile_add(t_symbol *classname, t_symbol *filename);
// The file for a class into the buffer and 1; the class name itself and 0 without a pair.
short objectfile_lookup_file(t_symbol *classname, char *buffer, size_t size);
// The class paired with a file name (its suffix of a known type stripped) and 1; the stripped
// name and 0 without a pair.
short objectfile_lookup_class(const char *filename, t_symbol **classname);
// Forgets every pair (tests).
void objectfile_reset();

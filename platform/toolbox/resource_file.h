// The classic resource file layout, read and written as bytes: a 16-byte header, the
// resource data, then the map of types, ids, names and attributes. All big-endian.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/types.h"

namespace tbx {

struct ResourceItem {
  ResType type;
  int16_t id;
  bool has_name;
  std::string name;
  uint8_t attrs;
  std::vector<uint8_t> bytes;  // in file order
};

// Parses a resource file image; false (and nothing) when any part of it is out of bounds.
bool resfile_parse(const uint8_t *data, size_t size, std::vector<ResourceItem> *out);
// Lays out a resource file image. False when the items cannot fit the format's limits.
bool resfile_build(const std::vector<ResourceItem> &items, std::vector<uint8_t> *out);

}  // namespace tbx

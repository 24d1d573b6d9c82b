// Resources carried inside an ELF file: a directory and the payloads it lists, in an allocated
// section named kel_rsrc (mapped with the file and kept by strip). Little-endian:
//   "KRSC", version (1), count, then count records of 48 bytes
//   {type[4], name[32] NUL-padded, id, offset, size}, offsets counted from the directory's
//   first byte; then the payloads, byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t KEL_RSRC_HEADER = 12;
constexpr size_t KEL_RSRC_RECORD = 48;
constexpr size_t KEL_RSRC_NAME = 32;
#define KEL_RSRC_SECTION "kel_rsrc"

struct KelRsrcItem {
  std::string type;  // four characters
  std::string name;
  uint32_t id = 0;
  std::vector<unsigned char> bytes;
};

// The payload of type and name in the directory of n bytes at base, or null. Every offset and
// size is checked against n before it is used.
const unsigned char *kel_rsrc_find(const unsigned char *base, size_t n, const char *type, const char *name,
                                   uint32_t *size);
// The directory and payloads of the items; false with a reason when an item does not fit.
bool kel_rsrc_build(const std::vector<KelRsrcItem> &items, std::vector<unsigned char> &out, std::string &why);

// Big-endian numbers in Toolbox data (resource files, pictures, colour tables, regions).
#pragma once

#include <cstdint>

namespace tbx {

inline uint16_t be16(const uint8_t *p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint32_t be32(const uint8_t *p) { return uint32_t(be16(p)) << 16 | be16(p + 2); }

}  // namespace tbx

// A small writer of collective files for tests: chunks with big-endian sizes, entries with
// their sub-chunks, the header pointing at the directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace coll {

inline std::string be32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; i++) s[i] = char(v >> (24 - 8 * i));
  return s;
}
inline std::string chunk(const std::string &id, const std::string &payload) {
  return id + be32(uint32_t(8 + payload.size())) + payload;
}
// A string payload: NUL-terminated, padded with zero bytes to a multiple of 4.
inline std::string str(const std::string &s) {
  std::string p = s + '\0';
  while (p.size() % 4) p += '\0';
  return p;
}

struct Entry {
  std::string name;
  std::string type;
  std::string data;
  uint32_t flags = 0;
  std::string decryptor = "";  // class name of the entry's decryptor
};

// Entry data from offset 16 in order, then the directory.
inline std::string file(const std::vector<Entry> &entries) {
  std::string data, dir;
  for (const auto &e : entries) {
    uint32_t offset = uint32_t(16 + data.size());
    data += e.data;
    std::string d = chunk("type", e.type) + chunk("fnam", str(e.name)) + chunk("sz32", be32(uint32_t(e.data.size()))) +
                    chunk("of32", be32(offset)) + chunk("flag", be32(e.flags));
    if (!e.decryptor.empty()) d += chunk("dcpt", str(e.decryptor));
    dir += chunk("dire", d);
  }
  return "kl@c" + be32(16) + be32(0) + be32(uint32_t(16 + data.size())) + data + chunk("dlst", dir);
}

}  // namespace coll

// Reading and writing the directory of resources carried in an ELF section.
#include "plugin/kel_rsrc.h"

#include <cstring>

namespace {

// Built byte by byte, so p needs no alignment and the host's byte order does not matter: 01 02 00
// 00 reads as 513.
uint32_t le32(const unsigned char *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void put32(std::vector<unsigned char> &out, uint32_t v) {
  for (int i = 0; i < 4; i++) out.push_back((unsigned char)(v >> (8 * i)));
}

}  // namespace

// The result points into base's own memory. Of duplicate records the first wins, and size is
// written only on success.
const unsigned char *kel_rsrc_find(const unsigned char *base, size_t n, const char *type, const char *name,
                                   uint32_t *size) {
  if (!base || n < KEL_RSRC_HEADER || std::memcmp(base, "KRSC", 4) || le32(base + 4) != 1) return nullptr;
  const uint32_t count = le32(base + 8);
  // Dividing avoids a product that could overflow: n = 108 leaves room for (108 - 12) / 48 = 2
  // records.
  if (count > (n - KEL_RSRC_HEADER) / KEL_RSRC_RECORD) return nullptr;
  const size_t namelen = std::strlen(name);
  if (std::strlen(type) != 4 || namelen >= KEL_RSRC_NAME) return nullptr;
  for (uint32_t i = 0; i < count; i++) {
    const unsigned char *r = base + KEL_RSRC_HEADER + size_t(i) * KEL_RSRC_RECORD;
    // The NUL test after the prefix makes the match whole: "AB" does not find "ABC".
    if (std::memcmp(r, type, 4) || std::memcmp(r + 4, name, namelen) || r[4 + namelen]) continue;
    const uint32_t offset = le32(r + 40), length = le32(r + 44);
    // offset + length could wrap in 32 bits; the first test keeps n - offset from going below
    // zero.
    if (offset > n || length > n - offset) return nullptr;
    if (size) *size = length;
    return base + offset;
  }
  return nullptr;
}

// On failure out keeps the part already written.
bool kel_rsrc_build(const std::vector<KelRsrcItem> &items, std::vector<unsigned char> &out, std::string &why) {
  out.clear();
  out.insert(out.end(), {'K', 'R', 'S', 'C'});
  put32(out, 1);
  put32(out, uint32_t(items.size()));
  // Payloads start after the last record: two items of 5 and 3 bytes land at 108 and 113.
  uint64_t at = KEL_RSRC_HEADER + items.size() * KEL_RSRC_RECORD;
  for (const KelRsrcItem &item : items) {
    if (item.type.size() != 4) return why = "type \"" + item.type + "\" is not four characters", false;
    if (item.name.empty() || item.name.size() >= KEL_RSRC_NAME) return why = "name \"" + item.name + "\" is empty or too long", false;
    if (at + item.bytes.size() > UINT32_MAX) return why = "the resources pass 4 GB", false;
    out.insert(out.end(), item.type.begin(), item.type.end());
    // Zero-filled, so a name of at most 31 characters keeps the NUL kel_rsrc_find tests for.
    unsigned char name[KEL_RSRC_NAME] = {};
    std::memcpy(name, item.name.data(), item.name.size());
    out.insert(out.end(), name, name + KEL_RSRC_NAME);
    put32(out, item.id);
    put32(out, uint32_t(at));
    put32(out, uint32_t(item.bytes.size()));
    at += item.bytes.size();
  }
  // Same order as the records, without padding, or the stored offsets would be wrong.
  for (const KelRsrcItem &item : items) out.insert(out.end(), item.bytes.begin(), item.bytes.end());
  return true;
}

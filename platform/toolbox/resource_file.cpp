// Reading and writing the classic resource file layout, with every offset and count checked
// against the image, since resource files also come from documents and collectives.
#include "bigendian.h"
#include "resource_file.h"

#include <algorithm>
#include <map>

namespace tbx {
namespace {

void put32(std::vector<uint8_t> &v, size_t at, uint32_t x) {
  v[at] = uint8_t(x >> 24), v[at + 1] = uint8_t(x >> 16), v[at + 2] = uint8_t(x >> 8), v[at + 3] = uint8_t(x);
}
void put16(std::vector<uint8_t> &v, size_t at, uint16_t x) { v[at] = uint8_t(x >> 8), v[at + 1] = uint8_t(x); }
void app32(std::vector<uint8_t> &v, uint32_t x) {
  v.resize(v.size() + 4);
  put32(v, v.size() - 4, x);
}
void app16(std::vector<uint8_t> &v, uint16_t x) {
  v.resize(v.size() + 2);
  put16(v, v.size() - 2, x);
}

constexpr size_t kDataStart = 256;  // the header, then room the layout reserves

}  // namespace

bool resfile_parse(const uint8_t *data, size_t size, std::vector<ResourceItem> *out) {
  out->clear();
  if (!data || size < 16) return false;
  uint64_t dataOff = be32(data), mapOff = be32(data + 4), dataLen = be32(data + 8), mapLen = be32(data + 12);
  if (dataOff + dataLen > size || mapOff + mapLen > size || mapLen < 28) return false;
  const uint8_t *map = data + mapOff;
  uint64_t typeListOff = be16(map + 24), nameListOff = be16(map + 26);
  if (typeListOff + 2 > mapLen || nameListOff > mapLen) return false;
  const uint8_t *types = map + typeListOff;
  // The count word holds the number of types less one; 0xFFFF means none.
  int ntypes = (be16(types) + 1) & 0xFFFF;
  std::vector<ResourceItem> items;
  // A well-formed file's reference lists and data do not overlap, so the references cannot outnumber
  // what the map holds, nor their data what the data area holds: a map that claims more
  // (lists or data shared many times over) is refused before it can cost time or memory.
  const uint64_t max_refs = mapLen / 12;
  uint64_t total_data = 0;
  for (int t = 0; t < ntypes; ++t) {
    uint64_t entry = typeListOff + 2 + uint64_t(t) * 8;
    if (entry + 8 > mapLen) return false;
    const uint8_t *te = map + entry;
    ResType type = be32(te);
    int nres = be16(te + 4) + 1;
    uint64_t refs = typeListOff + be16(te + 6);
    for (int r = 0; r < nres; ++r) {
      uint64_t ref = refs + uint64_t(r) * 12;
      if (ref + 12 > mapLen) return false;
      const uint8_t *re = map + ref;
      ResourceItem item;
      item.type = type;
      item.id = int16_t(be16(re));
      uint16_t nameOff = be16(re + 2);
      item.attrs = re[4];
      uint64_t off = uint64_t(re[5]) << 16 | uint64_t(re[6]) << 8 | re[7];
      if (off + 4 > dataLen) return false;
      uint64_t len = be32(data + dataOff + off);
      if (off + 4 + len > dataLen) return false;
      total_data += 4 + len;
      if (total_data > dataLen || items.size() >= max_refs) return false;
      const uint8_t *bytes = data + dataOff + off + 4;
      item.bytes.assign(bytes, bytes + len);
      item.has_name = nameOff != 0xFFFF;
      if (item.has_name) {
        uint64_t at = nameListOff + nameOff;
        if (at + 1 > mapLen || at + 1 + map[at] > mapLen) return false;
        item.name.assign(reinterpret_cast<const char *>(map + at + 1), map[at]);
      }
      items.push_back(std::move(item));
    }
  }
  *out = std::move(items);
  return true;
}

bool resfile_build(const std::vector<ResourceItem> &items, std::vector<uint8_t> *out) {
  std::vector<uint8_t> data;
  std::vector<uint32_t> offsets;
  for (const ResourceItem &it : items) {
    offsets.push_back(uint32_t(data.size()));
    if (data.size() > 0xFFFFFF) return false;  // data offsets are 24-bit
    app32(data, uint32_t(it.bytes.size()));
    data.insert(data.end(), it.bytes.begin(), it.bytes.end());
  }
  // Group by type, keeping each type's items in the order given.
  std::vector<ResType> order;
  std::map<ResType, std::vector<size_t>> bytype;
  for (size_t i = 0; i < items.size(); ++i) {
    if (!bytype.count(items[i].type)) order.push_back(items[i].type);
    bytype[items[i].type].push_back(i);
  }
  std::vector<uint8_t> names;
  std::vector<uint8_t> map(28, 0);
  put16(map, 24, 28);
  app16(map, uint16_t(order.size() - 1));
  size_t refStart = 2 + order.size() * 8;
  std::vector<uint8_t> refs;
  for (ResType type : order) {
    const auto &idx = bytype[type];
    app32(map, type);
    app16(map, uint16_t(idx.size() - 1));
    if (refStart + refs.size() > 0xFFFF) return false;
    app16(map, uint16_t(refStart + refs.size()));
    for (size_t i : idx) {
      const ResourceItem &it = items[i];
      app16(refs, uint16_t(it.id));
      if (it.has_name) {
        if (names.size() > 0xFFFE) return false;
        app16(refs, uint16_t(names.size()));
        size_t n = std::min<size_t>(it.name.size(), 255);
        names.push_back(uint8_t(n));
        names.insert(names.end(), it.name.begin(), it.name.begin() + n);
      } else {
        app16(refs, 0xFFFF);
      }
      refs.push_back(it.attrs);
      refs.push_back(uint8_t(offsets[i] >> 16));
      refs.push_back(uint8_t(offsets[i] >> 8));
      refs.push_back(uint8_t(offsets[i]));
      app32(refs, 0);
    }
  }
  map.insert(map.end(), refs.begin(), refs.end());
  if (map.size() > 0xFFFF) return false;
  put16(map, 26, uint16_t(map.size()));
  map.insert(map.end(), names.begin(), names.end());
  std::vector<uint8_t> file(kDataStart, 0);
  file.insert(file.end(), data.begin(), data.end());
  size_t mapOff = file.size();
  file.insert(file.end(), map.begin(), map.end());
  put32(file, 0, uint32_t(kDataStart));
  put32(file, 4, uint32_t(mapOff));
  put32(file, 8, uint32_t(data.size()));
  put32(file, 12, uint32_t(map.size()));
  // The map begins with a copy of the header.
  for (int i = 0; i < 16; ++i) file[mapOff + i] = file[i];
  *out = std::move(file);
  return true;
}

}  // namespace tbx

// The collective's directory: the "dlst" chunk's "dire" chunks and their sub-chunks, read into
// entry fields. Every size comes from the file, so each chunk is checked to lie whole inside
// its parent and each entry's data inside the collective before anything is taken from it.
#include <cstring>

#include "files/xpcoll.h"
#include "platform/toolbox/bigendian.h"

namespace {

constexpr size_t kChunkHeader = 8;
constexpr size_t kMaxString = 255;

t_fourcc fourcc(const char *id) { return tbx::be32(reinterpret_cast<const uint8_t *>(id)); }

// Walks the chunks of [p, p + n), calling fn(id, payload, payload size) for each; stops when
// fewer than 8 bytes remain. A size below 8 or beyond what remains makes the walk fail (a
// size of 0 would otherwise never advance).
template <typename Fn>
bool walk(const unsigned char *p, size_t n, Fn fn) {
  size_t at = 0;
  while (n - at >= kChunkHeader) {
    uint32_t size = tbx::be32(p + at + 4);
    if (size < kChunkHeader || size > n - at) return false;
    if (!fn(tbx::be32(p + at), p + at + kChunkHeader, size_t(size - kChunkHeader))) return false;
    at += size;
  }
  return true;
}

// A string payload: up to its first NUL (or the payload's end), at most 255 characters.
std::string text(const unsigned char *p, size_t n) {
  size_t len = 0;
  while (len < n && len < kMaxString && p[len]) len++;
  return std::string(reinterpret_cast<const char *>(p), len);
}

bool number(const unsigned char *p, size_t n, uint32_t *out) {
  if (n < 4) return false;
  *out = tbx::be32(p);
  return true;
}

bool read_entry(const unsigned char *p, size_t n, XpcEntryFields &e) {
  return walk(p, n, [&e](t_fourcc id, const unsigned char *q, size_t m) {
    if (id == fourcc("type")) {
      if (!number(q, m, &e.type)) return false;
      if (e.type == fourcc("xdll")) e.type = FILETYPE_EXTERNAL;  // the older name of externals
    } else if (id == fourcc("fnam")) e.name = text(q, m);
    else if (id == fourcc("dcpt")) e.decryptor = text(q, m);
    else if (id == fourcc("auth")) e.author = text(q, m);
    else if (id == fourcc("rnam")) e.resname = text(q, m);
    else if (id == fourcc("sz32")) return number(q, m, &e.size);
    else if (id == fourcc("of32")) return number(q, m, &e.offset);
    else if (id == fourcc("vers")) return number(q, m, &e.version);
    else if (id == fourcc("flag")) return number(q, m, &e.flags);
    else if (id == fourcc("cksm")) return number(q, m, &e.checksum);
    else if (id == fourcc("comp")) return number(q, m, &e.compression);
    else if (id == fourcc("crea")) return number(q, m, &e.created);
    else if (id == fourcc("cvrs")) return number(q, m, &e.creatorversion);
    else if (id == fourcc("rsid")) return number(q, m, &e.resid);
    else if (id == fourcc("rsrc")) return number(q, m, &e.resource);
    return true;  // other sub-chunks are skipped
  });
}

}  // namespace

int xpcoll_parsedirectory(const unsigned char *p, size_t n, int64_t length, std::vector<XpcEntryFields> &entries) {
  bool ok = walk(p, n, [&](t_fourcc id, const unsigned char *q, size_t m) {
    if (id != fourcc("dire")) return true;
    XpcEntryFields e;
    if (!read_entry(q, m, e)) return false;
    if (int64_t(e.offset) + int64_t(e.size) > length) return false;  // data past the end
    entries.push_back(std::move(e));
    return true;
  });
  return ok ? 0 : -1;
}

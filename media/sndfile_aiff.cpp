// The AIFF and AIFF-C header reader: a walk over the FORM's chunks (COMM, SSND, INST, MARK),
// all values big-endian, chunks padded to even sizes.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kel/kel_console.h"
#include "media/media_internal.h"

namespace media {
namespace {

constexpr uint32_t kFORM = TB_FOURCC('F', 'O', 'R', 'M'), kCOMM = TB_FOURCC('C', 'O', 'M', 'M'),
                   kSSND = TB_FOURCC('S', 'S', 'N', 'D'), kINST = TB_FOURCC('I', 'N', 'S', 'T'),
                   kMARK = TB_FOURCC('M', 'A', 'R', 'K'), kAIFF = TB_FOURCC('A', 'I', 'F', 'F'),
                   kAIFC = TB_FOURCC('A', 'I', 'F', 'C'), kSowt = TB_FOURCC('s', 'o', 'w', 't');

// The copies hold at least these many bytes, whatever the chunk's size says.
constexpr size_t kInstMin = 28, kMarkMin = 272;

void put16(uint8_t *p, uint16_t v) { std::memcpy(p, &v, 2); }
void put32(uint8_t *p, uint32_t v) { std::memcpy(p, &v, 4); }

void read_comm(const SndReader &r, int64_t at, uint32_t size, t_sndfile_info *info, bool *little) {
  uint8_t c[32];
  // The chunk's bytes, at most 32 of them; what a short chunk lacks reads as zeros.
  r.read_fill(at, c, size_t(std::min<uint64_t>(uint64_t(size) + 8, sizeof c)), sizeof c);
  info->channels = int16_t(be16(c + 8));
  info->bytespersample = int16_t(be16(c + 14)) >> 3;
  const double rate = aiff_extended_to_double(c + 16);
  info->rate = std::isfinite(rate) && std::fabs(rate) < 2147483648.0 ? int32_t(rate) : 0;
  if (size <= 18) return;
  const uint32_t type = be32(c + 26);
  info->format = type;
  switch (type) {
    case TB_FOURCC('N', 'O', 'N', 'E'): break;
    case kSowt:
      info->format = SNDFILE_FORMAT_NONE;
      info->bytespersample = 2;
      *little = true;
      break;
    case TB_FOURCC('i', 'n', '2', '4'): case TB_FOURCC('I', 'N', '2', '4'):
      info->format = SNDFILE_FORMAT_NONE;
      info->bytespersample = 3;
      break;
    case TB_FOURCC('i', 'n', '3', '2'): case TB_FOURCC('I', 'N', '3', '2'):
      info->format = SNDFILE_FORMAT_NONE;
      info->bytespersample = 4;
      break;
    case TB_FOURCC('f', 'l', '3', '2'): case TB_FOURCC('F', 'L', '3', '2'):
      info->format = SNDFILE_FORMAT_FL32;
      info->bytespersample = 4;
      break;
    case TB_FOURCC('f', 'l', '6', '4'): case TB_FOURCC('F', 'L', '6', '4'):
      info->format = SNDFILE_FORMAT_FL64;
      info->bytespersample = 8;
      break;
    case TB_FOURCC('u', 'l', 'a', 'w'): case TB_FOURCC('U', 'L', 'A', 'W'):
      info->format = SNDFILE_FORMAT_ULAW;
      info->bytespersample = 1;
      break;
    case TB_FOURCC('a', 'l', 'a', 'w'): case TB_FOURCC('A', 'L', 'A', 'W'):
      info->format = SNDFILE_FORMAT_ALAW;
      info->bytespersample = 1;
      break;
    default: post("Unsupported AIFF format"); break;
  }
}

// A heap copy of a chunk: the size the chunk claims, but never more than the file still
// holds, and never less than min (zero-filled past what was read). Null when out of memory.
uint8_t *copy_chunk(const SndReader &r, int64_t at, uint32_t size, size_t min, size_t *len) {
  const uint64_t want = std::min<uint64_t>(uint64_t(size) + 8, uint64_t(r.size - at));
  *len = std::max<size_t>(size_t(want), min);
  auto *p = static_cast<uint8_t *>(std::malloc(*len));
  if (p) r.read_fill(at, p, size_t(want), *len);
  return p;
}

void read_inst(const SndReader &r, int64_t at, uint32_t size, t_sndfile_info *info) {
  size_t len = 0;
  uint8_t *p = copy_chunk(r, at, size, kInstMin, &len);
  if (!p) return;
  put32(p + 4, be32(p + 4));
  put16(p + 14, be16(p + 14));
  for (int off = 16; off <= 20; off += 2) put16(p + off, be16(p + off));
  std::free(info->instrument);
  info->instrument = p;
}

void read_mark(const SndReader &r, int64_t at, uint32_t size, t_sndfile_info *info) {
  size_t len = 0;
  uint8_t *p = copy_chunk(r, at, size, kMarkMin, &len);
  if (!p) return;
  put32(p + 4, be32(p + 4));
  const unsigned count = be16(p + 8);
  put16(p + 8, uint16_t(count));
  size_t m = 10;
  for (unsigned i = 0; i < count && m + 7 <= len; ++i) {
    // id (2), position (4), then the name's length byte and characters, padded to even.
    put16(p + m, be16(p + m));
    put32(p + m + 2, be32(p + m + 2));
    const size_t step = (2 + 4 + 1 + size_t(p[m + 6]) + 1) & ~size_t(1);
    m += step;
  }
  std::free(info->markers);
  info->markers = p;
}

}  // namespace

double aiff_extended_to_double(const uint8_t b[10]) {
  const bool negative = b[0] & 0x80;
  const int e = (b[0] & 0x7F) << 8 | b[1];
  const uint32_t hi = be32(b + 2), lo = be32(b + 6);
  if (e == 0 && hi == 0 && lo == 0) return 0;
  if (e == 0x7FFF) return 1.0;
  const double v = std::ldexp(double(hi), e - 16414) + std::ldexp(double(lo), e - 16446);
  return negative ? -v : v;
}

void sndfile_read_aiff(const SndReader &r, t_sndfile_info *info) {
  sndfile_clear(info);
  info->instrument = nullptr;
  info->markers = nullptr;
  bool little = false;
  int64_t pos = 0;
  while (pos < r.size) {
    uint8_t h[12];
    if (!r.read_at(pos, h, 8)) break;
    const uint32_t id = be32(h), size = be32(h + 4);
    // Where the next chunk starts. Sizes are 32-bit and positions 64-bit, so the walk only
    // ever moves forward, and a size past the end ends it.
    const int64_t next = pos + 8 + int64_t(size) + (size & 1);
    if (id == kFORM) {
      if (!r.read_at(pos + 8, h + 8, 4)) break;
      const uint32_t form = be32(h + 8);
      if (form != kAIFF && form != kAIFC) break;
      pos += 12;
      continue;
    }
    if (id == kCOMM) {
      read_comm(r, pos, size, info, &little);
    } else if (id == kSSND) {
      info->databytes = size >= 8 ? int32_t(size - 8) : 0;
      info->dataoffset = int32_t(pos + 16);
    } else if (id == kINST) {
      read_inst(r, pos, size, info);
    } else if (id == kMARK) {
      read_mark(r, pos, size, info);
    }
    pos = next;
  }
  info->bigendian = little ? 0 : 1;
}

}  // namespace media

// The WAVE header reader: a walk over the RIFF form's chunks ("fmt ", "data"), all values
// little-endian, chunks padded to even sizes.
#include <cstring>

#include "kel/kel_console.h"
#include "media/media_internal.h"

namespace media {
namespace {

constexpr uint32_t kRIFF = TB_FOURCC('R', 'I', 'F', 'F'), kWAVE = TB_FOURCC('W', 'A', 'V', 'E'),
                   kFmt = TB_FOURCC('f', 'm', 't', ' '), kData = TB_FOURCC('d', 'a', 't', 'a');

// The sample format of a format tag (1 PCM, 3 float, 6 A-law, 7 µ-law), or 0 for another.
uint32_t format_of_tag(unsigned tag, int bytespersample) {
  switch (tag) {
    case 1: return bytespersample == 1 ? SNDFILE_FORMAT_UNSN : SNDFILE_FORMAT_NONE;
    case 3: return bytespersample == 8 ? SNDFILE_FORMAT_FL64 : SNDFILE_FORMAT_FL32;
    case 6: return SNDFILE_FORMAT_ALAW;
    case 7: return SNDFILE_FORMAT_ULAW;
    default: return 0;
  }
}

// The tag a WAVE_FORMAT_EXTENSIBLE SubFormat GUID stands for: {0000000X-0000-0010-8000-
// 00AA00389B71} with X one of 1, 3, 6, 7, stored with its first three fields little-endian.
// Some writers store those fields byte-swapped, so that form is tried second.
unsigned tag_of_guid(const uint8_t g[16]) {
  static const uint8_t tail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  if (std::memcmp(g + 8, tail, 8) != 0) return 0;
  auto known = [](unsigned x) { return x == 1 || x == 3 || x == 6 || x == 7; };
  static const uint8_t mid_le[4] = {0x00, 0x00, 0x10, 0x00}, mid_be[4] = {0x00, 0x00, 0x00, 0x10};
  if (std::memcmp(g + 4, mid_le, 4) == 0 && g[1] == 0 && g[2] == 0 && g[3] == 0 && known(g[0])) return g[0];
  if (std::memcmp(g + 4, mid_be, 4) == 0 && g[0] == 0 && g[1] == 0 && g[2] == 0 && known(g[3])) return g[3];
  return 0;
}

void read_fmt(const SndReader &r, int64_t at, uint32_t size, t_sndfile_info *info) {
  uint8_t c[48];
  // The chunk's bytes (size + 8, at most 48); what a short chunk lacks reads as zeros.
  r.read_fill(at, c, size + 8, sizeof c);
  const unsigned tag = le16(c + 8);
  info->channels = le16(c + 10);
  info->rate = int32_t(le32(c + 12));
  info->bytespersample = le16(c + 22) >> 3;
  if (tag == 0xFFFE) {
    const unsigned sub = tag_of_guid(c + 32);
    if (sub) {
      info->format = format_of_tag(sub, info->bytespersample);
    } else {
      info->format = SNDFILE_FORMAT_UNKNOWN;
      error("wave_parse: unknown WAVE_FORMAT_EXTENSIBLE SubFormat");
    }
    return;
  }
  const uint32_t f = format_of_tag(tag, info->bytespersample);
  info->format = f ? f : SNDFILE_FORMAT_UNKNOWN;
}

}  // namespace

void sndfile_read_wave(const SndReader &r, t_sndfile_info *info) {
  sndfile_clear(info);
  int64_t pos = 0;
  while (pos < r.size) {
    uint8_t h[12];
    if (!r.read_at(pos, h, 8)) break;
    const uint32_t id = be32(h), size = le32(h + 4);
    // 64-bit positions: the walk only moves forward, and a size past the end ends it.
    const int64_t next = pos + 8 + int64_t(size) + (size & 1);
    if (id == kRIFF) {
      if (!r.read_at(pos + 8, h + 8, 4) || be32(h + 8) != kWAVE) break;
      pos += 12;
      continue;
    }
    if (id == kFmt) {
      if (size > 40) break;
      read_fmt(r, pos, size, info);
    } else if (id == kData) {
      info->databytes = int32_t(size);
      info->dataoffset = int32_t(pos + 8);
    }
    pos = next;
  }
  info->bigendian = 0;
}

}  // namespace media

// The NeXT/Sun ".snd" header reader: six big-endian 32-bit fields.
#include "media/media_internal.h"

namespace media {

void sndfile_read_next(const SndReader &r, t_sndfile_info *info) {
  sndfile_clear(info);
  uint8_t h[24];
  if (r.read_at(0, h, sizeof h) && be32(h) == TB_FOURCC('.', 's', 'n', 'd')) {
    const uint32_t offset = be32(h + 4), size = be32(h + 8), encoding = be32(h + 12);
    info->dataoffset = int32_t(offset);
    // All ones: the data runs to the end of the file.
    info->databytes = size == 0xFFFFFFFFu ? int32_t(r.size - int64_t(offset)) : int32_t(size);
    static const struct {
      int bytes;
      uint32_t format;
    } encodings[8] = {{0, SNDFILE_FORMAT_NONE}, {1, SNDFILE_FORMAT_ULAW}, {1, SNDFILE_FORMAT_NONE},
                      {2, SNDFILE_FORMAT_NONE}, {3, SNDFILE_FORMAT_NONE}, {4, SNDFILE_FORMAT_NONE},
                      {4, SNDFILE_FORMAT_FL32}, {8, SNDFILE_FORMAT_FL64}};
    if (encoding < 8) {
      info->bytespersample = encodings[encoding].bytes;
      info->format = encodings[encoding].format;
    }
    info->rate = int32_t(be32(h + 16));
    info->channels = int32_t(be32(h + 20));
    info->bigendian = 1;
  }
}

}  // namespace media

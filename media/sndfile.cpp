// sndfile_info: opens a sound file by name and path, picks the header reader by the file's
// type and derives the frame figures from what the reader found.
#include <algorithm>
#include <cstring>

#include "files/files_internal.h"
#include "kel/kel_fileformat.h"
#include "media/media_internal.h"

namespace media {

bool SndReader::read_at(int64_t pos, void *buf, size_t n) const {
  if (pos < 0 || pos > size || int64_t(n) > size - pos) return false;
  if (sysfile_setpos(file, SYSFILE_FROMSTART, t_atom_long(pos))) return false;
  t_atom_long count = t_atom_long(n);
  if (sysfile_read(file, &count, buf) || count != t_atom_long(n)) return false;
  return true;
}

size_t SndReader::read_fill(int64_t pos, void *buf, size_t n, size_t cap) const {
  std::memset(buf, 0, cap);
  if (pos < 0 || pos >= size) return 0;
  n = size_t(std::min<int64_t>(int64_t(std::min(n, cap)), size - pos));
  if (n == 0 || !read_at(pos, buf, n)) return 0;
  return n;
}

void sndfile_clear(t_sndfile_info *info) {
  info->rate = 0;
  info->databytes = 0;
  info->bytespersample = 0;
  info->format = SNDFILE_FORMAT_NONE;
  info->bigendian = 0;
  info->channels = 0;
  info->frames = 0;
  info->bytesperframe = 0;
  info->dataoffset = 0;
}

}  // namespace media

using namespace media;

extern "C" short sndfile_info(const char *name, short path, t_fourcc type, t_sndfile_info *info) {
  if (!name || !info) return -1;
  if (type == 0) {
    media_filetypes();
    // -1: no type for the suffix (or no such entry); another code: the file layer's error.
    short err = fileformat_typeforfile(&type, path, name);
    if (err == -1) type = 0;
    else if (err) return err;
    // Sound suffixes may be missing from the table; the file's first bytes tell then.
    static const t_fourcc sound_types[3] = {TB_FOURCC('A', 'I', 'F', 'F'), TB_FOURCC('W', 'A', 'V', 'E'),
                                            TB_FOURCC('N', 'x', 'T', 'S')};
    if (type == 0 && !fileformat_sniff(name, path, &type, sound_types, 3)) type = 0;
  }
  t_sysfile *f = nullptr;
  short err = path_opensysfile(name, path, &f, PATH_READ_PERM);
  if (err) return err;
  if (!f) return -1;
  t_atom_long eof = 0;
  if (sysfile_geteof(f, &eof) || eof < 0) {
    sysfile_close(f);
    return -1;
  }
  SndReader r{f, eof};
  info->filetype = type;
  if (type == TB_FOURCC('W', 'A', 'V', 'E') || type == TB_FOURCC('.', 'W', 'A', 'V')) {
    sndfile_read_wave(r, info);
  } else if (type == TB_FOURCC('A', 'I', 'F', 'F') || type == TB_FOURCC('A', 'I', 'F', 'C')) {
    sndfile_read_aiff(r, info);
  } else if (type == TB_FOURCC('N', 'x', 'T', 'S') || type == TB_FOURCC('U', 'L', 'A', 'W')) {
    sndfile_read_next(r, info);
  } else {
    sysfile_close(f);
    return -1;
  }
  short result = -1;
  if (info->bytespersample != 0 && info->channels != 0) {
    // In 64 bits: channels and sample sizes come from the file and may be anything.
    const int64_t perframe = int64_t(info->bytespersample) * info->channels;
    if (perframe >= INT32_MIN && perframe <= INT32_MAX) {
      info->bytesperframe = int32_t(perframe);
      info->frames = int32_t(int64_t(info->databytes) / perframe);
      std::strncpy(info->name, name, sizeof info->name - 1);
      info->name[sizeof info->name - 1] = 0;
      result = 0;
    }
  }
  sysfile_close(f);
  return result;
}

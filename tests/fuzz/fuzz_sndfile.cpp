// libFuzzer target: reads arbitrary bytes as a sound file with each header reader (the first
// byte picks the reader), from a memory file: every walk must end, and the copies it makes
// must stay inside what the file holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "kel/kel.h"
#include "kel/kel_sysfile.h"
#include "kernel/kernel_internal.h"
#include "media/media_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started = (kel_kernel_init(), true);
  (void)started;
  if (size < 1) return 0;
  const int reader = data[0] % 3;
  t_sysfile *f = nullptr;
  if (sysfile_openptrsize(reinterpret_cast<char *>(const_cast<uint8_t *>(data + 1)), t_atom_long(size - 1), 0, &f))
    return 0;
  media::SndReader r{f, int64_t(size - 1)};
  t_sndfile_info info{};
  if (reader == 0) media::sndfile_read_aiff(r, &info);
  else if (reader == 1) media::sndfile_read_wave(r, &info);
  else media::sndfile_read_next(r, &info);
  std::free(info.instrument);
  std::free(info.markers);
  sysfile_close(f);
  return 0;
}

// libFuzzer target: reads arbitrary bytes as a Standard MIDI File (or, when the first byte is
// odd, as a headerless track), then writes what was read and reads that back: a file the
// writer made must always read again whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "kel/kel.h"
#include "kernel/kernel_internal.h"
#include "objects/seq_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started = (kel_kernel_init(), true);
  (void)started;
  if (size < 1) return 0;
  const bool header = !(data[0] & 1);
  seq_events ev;
  smf_read(data + 1, size - 1, header, "fuzz.mid", ev);
  if (ev.size() > SEQ_MAXEVENTS) std::abort();
  std::vector<unsigned char> out;
  smf_write(ev, out);
  seq_events again;
  if (!smf_read(out.data(), out.size(), true, "again.mid", again)) std::abort();
  return 0;
}

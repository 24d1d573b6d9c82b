// libFuzzer target: reads arbitrary bytes as a binary message file; what it accepts must
// write back to bytes that read again to the same atoms.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kel/kel.h"
#include "kel/kel_binbuf.h"
#include "kernel/binform.h"
#include "kernel/kernel_internal.h"

namespace {

// Walks both buffers in step, each with its own pair of cursors, and stops at the first
// difference.
bool same(t_binbuf *a, t_binbuf *b) {
  t_atom_long ta = 0, va = 0, tb = 0, vb = 0;
  t_atom x, y;
  for (;;) {
    short ea = binbuf_getatom(a, &ta, &va, &x), eb = binbuf_getatom(b, &tb, &vb, &y);
    // True only when both run out in the same round: three atoms against two give false in round
    // three.
    if (ea || eb) return ea && eb;
    if (x.a_type != y.a_type) return false;
    // Floats are compared by their bytes, so a NaN matches an identical NaN, while 0.0 and -0.0
    // differ; symbols are compared by pointer.
    if (x.a_type == A_FLOAT ? std::memcmp(&x.a_w.w_float, &y.a_w.w_float, 4) != 0
                            : (x.a_type == A_SYM || x.a_type == A_DOLLSYM ? x.a_w.w_sym != y.a_w.w_sym
                                                                          : x.a_w.w_long != y.a_w.w_long))
      return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started = false;
  // libFuzzer calls this repeatedly in one process, so the kernel is set up on the first input
  // only.
  if (!started) {
    kel_kernel_init();
    started = true;
  }
  console_clear();
  t_binbuf *b = binbuf_new();
  if (bf_readbytes(data, size, "fuzz", b, nullptr) == 0) {
    BinaryWriter w;
    bf_putheader(w, false);
    bf_putbinbuf(w, b);
    t_binbuf *again = binbuf_new();
    // Rejected input is no failure; once accepted, a failed reread or a differing atom aborts.
    if (bf_readbytes(w.bytes.data(), w.bytes.size(), "fuzz", again, nullptr) != 0 || !same(b, again)) std::abort();
    freeobject(again);
  }
  freeobject(b);
  return 0;
}

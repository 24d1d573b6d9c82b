// libFuzzer target: reads arbitrary bytes as a text patcher document and builds it the way a
// load does (the box classes are those of the patcher layer: unknown names get placeholders),
// then frees what it built. Nothing may crash, hang or be left bound to #P.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kel/kel.h"
#include "patcher/patcher_internal.h"
#include "shell/shell_internal.h"
#include "toolbox/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started = (kel_runtime_init(), true);
  (void)started;
  Handle h = NewHandle((Size)size);
  if (!h) return 0;
  if (size) std::memcpy(*h, data, size);
  t_binbuf *b = binbuf_new();
  binbuf_text(b, h, (t_atom_long)size);
  DisposeHandle(h);
  patcher_loadbegin();
  void *result = binbuf_eval(b, 0, nullptr, nullptr);
  patcher_loadend();
  freeobject(b);
  if (ispatcher(result) && !((t_patcher *)result)->p_box) freeobject(result);
  if (_sym_P->s_thing) abort();
  console_clear();
  return 0;
}

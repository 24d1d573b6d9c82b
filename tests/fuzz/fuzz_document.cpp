// libFuzzer target: reads arbitrary bytes as a text patcher document and builds it the way a
// load does (the box classes are those of the patcher layer and the message and comment boxes:
// unknown names get placeholders), saves what it built and frees it. Nothing may crash or hang,
// and no patcher or load placeholder may be left bound to #P. A document may make an object of
// its own bound to the name (a value named "#P" made outside any patcher); that binding is
// dropped, as the next load would find it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "kel/kel.h"
#include "patcher/patcher_internal.h"
#include "shell/shell_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started = (kel_runtime_init(), shell_boxclasses_init(), true);
  (void)started;
  t_patcher *p = patcher_loadtext((const char *)data, (t_atom_long)size);
  if (p && !p->p_box) {
    if (t_binbuf *b = binbuf_new()) {
      patcher_save(p, b);
      freeobject(b);
    }
    freeobject(p);
  }
  if (t_object *left = _sym_P->s_thing) {
    if (ispatcher(left) || object_classname(left) == gensym("patcher")) abort();
    _sym_P->s_thing = nullptr;
  }
  console_clear();
  return 0;
}

// The library's list class "zek_linklist": the kernel's linked list of objects, made under the
// library's name, with its messages (append, findfirst, objptr2index, delete and clear, which
// free their elements, methodall, ...).
#include "zeklib_internal.h"

namespace {

void *zek_linklist_new(void) { return linklist_new(); }

}  // namespace

void zek_linklist_class_init(void) {
  static bool done = false;
  if (done) return;
  done = true;
  auto *c = (t_class *)zek_class_new("zek_linklist", (method)zek_linklist_new, nullptr, sizeof(t_object),
                                     ZEK_METHOD_PRIVATE, 0);
  if (c) zek_class_register(c);
}

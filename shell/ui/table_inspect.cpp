// The table store's inspector: the table's "info" and its window's "dialog" open it (the store
// inspected, no patcher, no box, shown), and a store freed leaves it.
#include "kel/kel.h"
#include "objects/table_internal.h"
#include "shell/ui/uibox.h"
#include "shell/windows/insp_window.h"

namespace {

void open_inspector(t_tablestore *x) { inspector_load(&x->ob, nullptr, nullptr, 1); }
void store_freed(t_tablestore *x) { notify_free(&x->ob); }

}  // namespace

void table_inspectinit(void) {
  tabwind_inspect = open_inspector;
  tabwind_inspectfreed = store_freed;
}

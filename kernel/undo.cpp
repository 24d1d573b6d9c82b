// The undo record: made with each patcher, all zero at start; freeing it tells its callback.
#include "kel/kel_class.h"
#include "kel/kel_undo.h"

namespace {

t_class *undo_class = nullptr;

void *undo_free(t_undo *x) {
  if (x->callback) x->callback(x->owner, x, UNDO_ACTION_FREE);
  return nullptr;
}

}  // namespace

extern "C" t_undo *undo_new(void *owner) {
  if (!undo_class) {
    undo_class = class_new("undo", nullptr, (method)undo_free, sizeof(t_undo), nullptr, 0);
    undo_class->c_noheader = 1;
  }
  auto *x = (t_undo *)object_alloc(undo_class);
  if (x) x->owner = owner;
  return x;
}

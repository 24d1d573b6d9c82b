// Classes of the kernel's small records (clocks, queue elements, deferred calls and the like):
// objects that stop after the validity magic, without inlet and outlet lists.
#include "kel/kel_class.h"
#include "kernel_internal.h"

t_class *kernel_smallclass(const char *name, method mfree, long size) {
  t_class *c = class_new(name, nullptr, mfree, size, nullptr, 0);
  if (c) c->c_noheader = 1;
  return c;
}

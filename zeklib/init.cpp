// The library's start-up, once: its classes, the "zekra" object, the sketch link and the
// "zek.matrix" box.
#include "zeklib_internal.h"

extern "C" void zeklib_init(void) {
  static bool done = false;
  if (done) return;
  done = true;
  zek_notify_init();
  zek_matrix_class_init();
  zek_linklist_class_init();
  zek_ra_init();
  zek_sketch_link_init();
  zek_matrix_box_init();
}

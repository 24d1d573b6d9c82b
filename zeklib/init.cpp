// The library's start-up, once: its classes, the "zekra" object, the sketch link, the
// "zek.matrix" box and the window destinations.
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
  zek_window_classes_init();
}

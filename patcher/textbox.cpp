// Text boxes: the saved line of an object, message or comment box read into its creator.
#include "kel/kel.h"
#include "patcher/patcher_internal.h"

void *TETextBox(t_atom *argv, long argc, t_patcher *p, textbox_creator creator) {
  if (argc < 4 || argv[0].a_type != A_LONG || argv[1].a_type != A_LONG || argv[2].a_type != A_LONG ||
      argv[3].a_type != A_LONG) {
    error("TETextBox: bad args");
    return nullptr;
  }
  return creator(p, (int16_t)argv[0].a_w.w_long, (int16_t)argv[1].a_w.w_long, (int16_t)argv[2].a_w.w_long,
                 argv[3].a_w.w_long, argc - 4, argv + 4);
}

// Text boxes: the saved line of a message, comment or object box read into its creator, and the
// font word of such a line decoded into a font number and size.
#include "kel/kel.h"
#include "shell/shell_internal.h"

void *TETextBox(t_atom *argv, long argc, t_patcher *p, textbox_creator creator) {
  if (argc < 4 || argv[0].a_type != A_LONG || argv[1].a_type != A_LONG || argv[2].a_type != A_LONG ||
      argv[3].a_type != A_LONG) {
    error("TETextBox: bad args");
    return nullptr;
  }
  return creator(p, (int16_t)argv[0].a_w.w_long, (int16_t)argv[1].a_w.w_long, (int16_t)argv[2].a_w.w_long,
                 argv[3].a_w.w_long, argc - 4, argv + 4);
}

void textbox_boxfont(t_atom_long word, t_box *b, int16_t *font, int16_t *size) {
  static const int16_t kSizes[8] = {9, 10, 12, 14, 14, 18, 20, 24};
  const uint32_t w = (uint32_t)word;
  if (w <= 7) {
    *font = 3;
    *size = kSizes[w];
  } else if (w >= 13 && w <= 65535) {
    *font = (int16_t)(w >> 3);
    *size = kSizes[w & 7];
  } else {
    // 8..12, 65536 and more, and negative words: font number high, size in the low byte.
    *font = (int16_t)(w >> 16);
    *size = (int16_t)(w & 0xFF);
  }
  t_patcher *p = b ? b->b_patcher : nullptr;
  if (p && p->p_boxfont && p->p_boxfont->f_num != -1) {
    *font = p->p_boxfont->f_num;
    *size = (int16_t)p->p_boxfont->f_size;
  }
}

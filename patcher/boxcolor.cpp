// The box colour table: the sixteen colours a box or cord is drawn in by its colour index,
// kept in the preference file "kelboxcolors.txt" as messages to the kel receiver.
#include "kel/kel_draw.h"
#include "kel/kel_filedialog.h"
#include "patcher/patcher_internal.h"

namespace {

RGBColor box_colors[16] = {
    {0xAAAA, 0xAAAA, 0xAAAA}, {0xCCCC, 0x9C28, 0x6147}, {0xFFFF, 0xBD6F, 0x9C28}, {0xCCCC, 0x8CCC, 0x8CCC},
    {0xFFFF, 0x9C28, 0x9C28}, {0xFFFF, 0xE3D6, 0x170A}, {0x28F5, 0xCCCC, 0x8CCC}, {0x4A3D, 0x9C28, 0x6147},
    {0x6147, 0x9C28, 0x9C28}, {0x9C28, 0xB332, 0xFFFF}, {0xC28E, 0xB5C1, 0xCF5B}, {0x9999, 0x9999, 0xFFFF},
    {0x6666, 0x6666, 0xCCCC}, {0x9999, 0x6666, 0x9999}, {0xFFFF, 0x5C28, 0xAE13}, {0xFFFF, 0x8A3C, 0xD709},
};

}  // namespace

extern "C" {

void box_getcolor(void *, int16_t index, RGBColor *rgb) {
  if (rgb && index >= 0 && index < 16) *rgb = box_colors[index];
}

int16_t boxcolor_find(const RGBColor *rgb) {
  if (!rgb) return -1;
  for (int16_t i = 0; i < 16; i++)
    if (box_colors[i].red == rgb->red && box_colors[i].green == rgb->green && box_colors[i].blue == rgb->blue)
      return i;
  return -1;
}

}  // extern "C"

void boxcolor_set(int16_t index, const RGBColor *rgb) {
  if (rgb && index >= 0 && index < 16) box_colors[index] = *rgb;
}

short boxcolor_save(void) {
  short path = 0;
  if (preferences_path(nullptr, 0, &path)) return -1;
  t_binbuf *b = preferences_open();
  for (t_atom_long i = 0; i < 16; i++)
    preferences_add(b, "slllll", gensym("boxcolor"), i, (t_atom_long)(box_colors[i].red >> 8),
                    (t_atom_long)(box_colors[i].green >> 8), (t_atom_long)(box_colors[i].blue >> 8), (t_atom_long)0);
  return preferences_close(b, "kelboxcolors.txt", path);
}

void boxcolor_init(void) { preferences_read("kelboxcolors.txt", 0, 0); }

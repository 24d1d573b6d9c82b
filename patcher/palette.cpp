// The palette colours boxes draw with: the entries of palette resource 9997, read on first use
// (and tried again while the resources do not hold it). An index the palette does not hold gives
// black; without the palette, 0 is white, 21 the light grey of box insides and the rest black.
#include "kel/kel.h"
#include "patcher/patcher_internal.h"
#include "toolbox/palettes.h"

namespace {

PaletteHandle palette_table() {
  static PaletteHandle table = nullptr;
  if (!table) table = GetNewPalette(9997);
  return table;
}

}  // namespace

extern "C" {

void palette_getcolor(void *, int16_t index, RGBColor *rgb) {
  if (!rgb) return;
  if (PaletteHandle table = palette_table()) {
    GetEntryColor(table, index, rgb);
    return;
  }
  *rgb = index == 0 ? RGBColor{0xFFFF, 0xFFFF, 0xFFFF} : index == 21 ? RGBColor{0xE5E5, 0xE5E5, 0xE5E5} : RGBColor{0, 0, 0};
}

void forecolor(int16_t index, int16_t) {
  RGBColor c;
  palette_getcolor(nullptr, index, &c);
  RGBForeColor(&c);
}

void backcolor(int16_t index, int16_t) {
  RGBColor c;
  palette_getcolor(nullptr, index, &c);
  RGBBackColor(&c);
}

}  // extern "C"

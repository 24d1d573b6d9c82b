// libFuzzer target: opens arbitrary bytes as a resource file and reads every resource: string
// lists, patterns, colour tables, palettes, pictures (drawn) and the program's own types
// through their swap procedure.
#include <cstddef>
#include <cstdint>

#include "shell/resource_byteswap.h"
#include "toolbox/memory.h"
#include "toolbox/palettes.h"
#include "toolbox/pictures.h"
#include "toolbox/quickdraw.h"
#include "toolbox/resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static GWorldPtr world = [] {
    GWorldPtr w = nullptr;
    Rect bounds{0, 0, 32, 32};
    NewGWorld(&w, 32, &bounds, nullptr, nullptr, 0);
    tb_resource_setswapproc(resource_byteswap, resource_swaptypes);
    return w;
  }();
  int16_t ref = tb_openresmemory(data, Size(size));
  if (ref < 0) return 0;
  if (world) SetGWorld(world, nullptr);
  for (int16_t t = 1; t <= Count1Types(); ++t) {
    ResType type;
    Get1IndType(&type, t);
    for (int16_t i = 1; i <= Count1Resources(type); ++i) {
      Handle h = Get1IndResource(type, i);
      int16_t id;
      Str255 name;
      GetResInfo(h, &id, &type, name);
      Str255 s;
      GetIndString(s, id, 1);
      GetIndString(s, id, 3);
      Pattern p;
      GetIndPattern(&p, id, 2);
      if (CTabHandle table = GetCTable(id)) DisposeCTable(table);
      if (PaletteHandle palette = GetNewPalette(id)) {
        RGBColor c;
        GetEntryColor(palette, 0, &c);
        DisposePalette(palette);
      }
      if (PicHandle pic = GetPicture(id)) {
        Rect dst{0, 0, 32, 32};
        if (world) DrawPicture(pic, &dst);
      }
      // Written back: the program's types are swapped to file order and read again.
      if (h) {
        ChangedResource(h);
        ReleaseResource(h);
        Handle again = Get1IndResource(type, i);
        (void)again;
      }
    }
  }
  CloseResFile(ref);
  return 0;
}

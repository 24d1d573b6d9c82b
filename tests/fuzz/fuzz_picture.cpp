// libFuzzer target: plays arbitrary bytes as a picture into a small offscreen world.
#include <cstddef>
#include <cstdint>

#include "toolbox/memory.h"
#include "toolbox/pictures.h"
#include "toolbox/quickdraw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static GWorldPtr world = [] {
    GWorldPtr w = nullptr;
    Rect bounds{0, 0, 64, 64};
    NewGWorld(&w, 32, &bounds, nullptr, nullptr, 0);
    return w;
  }();
  if (!world || size > 1 << 20) return 0;
  SetGWorld(world, nullptr);
  Rect dst{0, 0, 64, 64};
  tb_picture_play(data, Size(size), &dst);
  // Also through a handle, as documents hand pictures over, at the picture's own frame.
  if (size >= 10) {
    Rect frame{int16_t(data[2] << 8 | data[3]), int16_t(data[4] << 8 | data[5]), int16_t(data[6] << 8 | data[7]),
               int16_t(data[8] << 8 | data[9])};
    tb_picture_play(data, Size(size), &frame);
    // And as a bitmap picture pasted from another program.
    Handle h = nullptr;
    if (PtrToHand(data, &h, Size(size)) == noErr) {
      HSetCBit(h);
      DrawPicture(reinterpret_cast<PicHandle>(h), &dst);
      DisposeHandle(h);
    }
  }
  return 0;
}

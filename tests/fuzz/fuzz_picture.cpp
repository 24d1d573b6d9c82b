// libFuzzer target: plays arbitrary bytes as a picture into a small offscreen world, directly
// and as documents hand pictures over: as the words of a document's "#K" lines drawn by its
// picture box, and as arbitrary "#K" lines for the picture object to read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "kel/kel.h"
#include "patcher/patcher_internal.h"
#include "shell/shell_internal.h"
#include "toolbox/memory.h"
#include "toolbox/pictures.h"
#include "toolbox/quickdraw.h"

namespace {

// The bytes as a stored picture: "replace", then "set" lines of up to 128 words.
std::string picture_document(const uint8_t *data, size_t size) {
  const size_t words = (size + 3) / 4;
  std::string text = "#N vpatcher 10 10 200 200;\n#N picture;\n#K replace " + std::to_string(words) + ";\n";
  for (size_t from = 0; from < words; from += 128) {
    text += "#K set " + std::to_string(from);
    for (size_t k = from; k < words && k < from + 128; k++) {
      uint32_t w = 0;
      for (size_t b = 0; b < 4; b++) w = w << 8 | (k * 4 + b < size ? data[k * 4 + b] : 0);
      text += " " + std::to_string(int32_t(w));
    }
    text += ";\n";
  }
  return text + "#P vpicture 2 2 60 60;\n#P pop;\n";
}

// The document built, its boxes drawn into the world, saved, and freed.
void load_and_draw(const std::string &text) {
  t_patcher *p = patcher_loadtext(text.data(), t_atom_long(text.size()));
  if (!p || p->p_box) return;
  for (t_box *b = p->p_firstbox; b; b = b->b_next)
    if (method update = zgetfn(&b->b_ob, gensym("update"))) update(b);
  if (t_binbuf *b = binbuf_new()) {
    patcher_save(p, b);
    freeobject(b);
  }
  freeobject(p);
  console_clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started = (kel_runtime_init(), vpicture_classinit(), true);
  (void)started;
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
  // As a document's stored picture drawn by its box.
  if (size <= 1 << 16) {
    load_and_draw(picture_document(data, size));
    // And as the "#K" lines themselves.
    load_and_draw("#N vpatcher 10 10 200 200;\n#N picture;\n#K " + std::string(reinterpret_cast<const char *>(data), size) +
                  ";\n#P vpicture 2 2 60 60;\n#P pop;\n");
  }
  return 0;
}

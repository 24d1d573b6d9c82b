// The text machinery shared by the text calls and pictures: font instances by number, size
// and face, their metrics and their one-bit glyph images.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tbx {

struct Glyph {
  int advance = 0;          // pixels the pen moves
  int left = 0, top = 0;    // image offset from the pen (top: rows above the baseline)
  int width = 0, height = 0;
  std::vector<uint8_t> bits;  // width x height, 1 = ink
};

struct FontMetrics {
  int ascent = 0, descent = 0, widMax = 0, leading = 0;
};

struct FontSpec {
  int num;
  int size;
  int face;
};

struct FontInstance;

// One lock for all text calls: FreeType faces are not to be used from two threads at once.
std::unique_lock<std::mutex> text_lock();
// The font instance for a number, size and face; the lock must be held. Never fails: a
// missing font falls back to the default family, and a missing glyph is blank. A call may
// forget earlier instances (the cache is bounded), so each text call asks for its instance
// once, at its start, and uses no other.
FontInstance *font_instance(const FontSpec &spec);
const FontMetrics &font_metrics(FontInstance *font);
const Glyph &font_glyph(FontInstance *font, uint8_t ch);

// The host faces of Toolbox fonts, as the font-map file names them: a number the map already
// knows keeps its name and takes the face's family; a new number is added under its name. A
// face the map names itself (a common face of other systems) is drawn with that entry's family.
struct FaceMapEntry {
  int num;
  std::string name;
  std::string face;
};
void font_mapfaces(const std::vector<FaceMapEntry> &entries);

}  // namespace tbx

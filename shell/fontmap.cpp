// The font-map file "asifont.map" of the support folder: which host faces draw each Toolbox
// font. Written whole from the program's default when it is missing (an existing file is never
// changed), then read; a damaged file is reported and left unused.
#include <string>

#include "kel/kel.h"
#include "shell/shell_internal.h"
#include "toolbox/fonts.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"

namespace {

constexpr ResType kFontMapType = TB_FOURCC('F', 'M', 'A', 'P');
constexpr short kFontMapDefault = 128;
constexpr char kFontMapFile[] = "asifont.map";

}  // namespace

int shell_fontmap_load(const char *folder) {
  if (!folder || !*folder) return -1;
  const std::string path = std::string(folder) + "/" + kFontMapFile;
  Handle dflt = GetResource(kFontMapType, kFontMapDefault);
  int32_t bad = 0;
  const int32_t n = tb_font_mapfile(path.c_str(), dflt ? *dflt : nullptr, dflt ? GetHandleSize(dflt) : 0, &bad);
  if (n == -2) error("%s: line %d is not a font entry, the file is not used", kFontMapFile, int(bad));
  return n < 0 ? -1 : n;
}

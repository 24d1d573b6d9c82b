// The file types of the media files by suffix, for the loaders that pick their path by type.
#include <string>

#include "files/files_internal.h"
#include "kel/kel_fileformat.h"
#include "kel/kel_symbol.h"
#include "media/media_internal.h"

namespace media {

void media_filetypes(void) {
  static const struct {
    const char *suffix, *type;
  } table[] = {{".pct", "PICT"}, {".pict", "PICT"}, {".png", "PNGf"}, {".jpg", "JPEG"}, {".jpeg", "JPEG"},
               {".gif", "GIFf"}, {".mov", "MooV"},  {".mp4", "mpg4"}, {".avi", "VfW "}, {".wav", "WAVE"},
               {".aif", "AIFF"}, {".aiff", "AIFF"}, {".aifc", "AIFC"}, {".snd", "NxTS"}, {".au", "ULAW"}};
  for (const auto &t : table) {
    t_fourcc known = 0;
    const std::string probe = std::string("x") + t.suffix;
    if (fileformat_typefromsuffix(probe.c_str(), &known) == 0 && known != 0) continue;
    fileformat_add(gensym(t.suffix), gensym(t.type), 0, nullptr);
  }
}

}  // namespace media

// handle2tempfile: a collective entry's bytes copied to a temporary file that a decoder can
// open by name. The file is new, in this process's private temporary folder (mode 0700), with
// a name mkstemps chose, so no other user's or instance's file is ever touched, followed or
// deleted; the extension kept from the entry's name is letters and digits only.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "kel/kel_path.h"
#include "media/media_internal.h"
#include "platsys/folders.h"
#include "platsys/tempfile.h"
#include "toolbox/memory.h"

namespace media {

// ".ext" for a name ending in a dot and one to eight letters or digits, else "".
std::string temp_extension(const char *name) {
  const char *dot = name ? std::strrchr(name, '.') : nullptr;
  if (!dot) return "";
  const size_t n = std::strlen(dot + 1);
  if (n < 1 || n > 8) return "";
  for (const char *c = dot + 1; *c; ++c)
    if (!std::isalnum(static_cast<unsigned char>(*c))) return "";
  return dot;
}

}  // namespace media

extern "C" short handle2tempfile(FSSpec *spec, t_fourcc type, Handle h, const char *srcname) {
  if (!spec || !h) return -1;
  char folder[KEL_MAX_PATH];
  if (sysfolders_privatetemp(folder, sizeof folder) || !folder[0]) return dirNFErr;
  const Size size = GetHandleSize(h);
  std::vector<char> bytes;
  try {
    // Picture entries lack the picture file's 512-byte header, which readers skip.
    if (type == TB_FOURCC('P', 'I', 'C', 'T')) bytes.assign(512, 0);
    bytes.insert(bytes.end(), *h, *h + (size > 0 ? size : 0));
  } catch (...) {
    return memFullErr;
  }
  const std::string suffix = "-tmp" + media::temp_extension(srcname);
  char name[KEL_MAX_PATH];
  if (systemp_writefile(folder, "mtf_", suffix.c_str(), bytes.data(), bytes.size(), name, sizeof name)) return ioErr;
  short isfile = 0;
  if (short err = path_nametospec(name, spec, &isfile)) return err;
  FInfo info;
  std::memset(&info, 0, sizeof info);
  info.fdType = type;
  info.fdCreator = TB_FOURCC('k', 'e', 'l', '2');
  FSpSetFInfo(spec, &info);
  return 0;
}

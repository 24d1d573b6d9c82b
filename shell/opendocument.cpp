// The document named on the command line: its name unquoted and parsed into a folder and a file, then
// handed to the loader, which opens it by its type (a patcher document, a collective or an
// external); a file the loader does not take goes to the `opened` objects waiting for its type.
#include "files/files_internal.h"
#include "kel/kel.h"
#include "kel/kel_fileformat.h"
#include "objects/objects_internal.h"
#include "patcher/patcher_internal.h"
#include "shell/shell_internal.h"

namespace {

// Whether an `opened` object took the file, asked by the file's type.
bool hand_to_opened(FSSpec *spec, char *filename, short path) {
  static const t_fourcc types[] = {FILETYPE_KELB, FILETYPE_TEXT, FILETYPE_COLLECTIVE, FILETYPE_EXTERNAL};
  t_fileinfo info;
  if (path_extendedfileinfo(filename, path, &info, types, 4, 0)) return false;
  return opened_dispatch(spec, info.type);
}

// Whether the loader showed the file in a text editor while it was being opened: a text file
// that holds no document is opened that way, which is no failure.
bool shown_as_text = false;
void (*showtext_before)(const char *name, short path) = nullptr;

void showtext_noting(const char *name, short path) {
  if (showtext_before) showtext_before(name, path);
  shown_as_text = showtext_before != nullptr;
}

short open_noting_text(FSSpec *spec) {
  showtext_before = loader_showtextfile;
  loader_showtextfile = showtext_noting;
  shown_as_text = false;
  const short result = loader_openfile(spec);
  loader_showtextfile = showtext_before;
  return result;
}

}  // namespace

std::string shell_unquoted(std::string name) {
  if (!name.empty() && name.front() == '"') name.erase(0, 1);
  if (!name.empty() && name.back() == '"') name.pop_back();
  return name;
}

int shell_opendocument(const char *name) {
  FSSpec spec;
  short isfile = 0;
  short path = 0;
  char filename[KEL_MAX_FILENAME];
  if (path_nametospec(name, &spec, &isfile) || path_translate(&spec, filename, &path, 1)) {
    error("%s: error parsing path", name);
    return -1;
  }
  // A name that cannot be read is reported before its type is asked.
  t_sysfile *f = nullptr;
  if (!isfile || path_opensysfile(filename, path, &f, PATH_READ_PERM)) {
    if (f) sysfile_close(f);
    error("%s: error opening file", name);
    return -1;
  }
  sysfile_close(f);
  switch (open_noting_text(&spec)) {
    case LOADER_OPEN_DONE: return 0;
    case LOADER_OPEN_FAILED: return -1;  // the loader said why
    case LOADER_OPEN_NOTDOCUMENT:
      if (shown_as_text) return 0;
      if (hand_to_opened(&spec, filename, path)) return 0;
      error("%s: not a patcher document", name);
      return -1;
    default:
      if (hand_to_opened(&spec, filename, path)) return 0;
      error("%s: error opening file", name);
      return -1;
  }
}

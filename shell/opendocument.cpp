// The document named on the command line: its name parsed into a folder and a file, then
// opened by its type: a patcher document loaded and brought to the front, an external loaded.
#include <cstdio>

#include "files/files_internal.h"
#include "files/objectfile.h"
#include "kel/kel.h"
#include "kel/kel_fileformat.h"
#include "objects/objects_internal.h"
#include "shell/shell_internal.h"

int shell_opendocument(const char *name) {
  FSSpec spec;
  short isfile = 0;
  short path = 0;
  char filename[KEL_MAX_FILENAME];
  if (path_nametospec(name, &spec, &isfile) || path_translate(&spec, filename, &path, 1)) {
    error("%s: error parsing path", name);
    return -1;
  }
  static const t_fourcc types[] = {FILETYPE_KELB, FILETYPE_TEXT, FILETYPE_COLLECTIVE, FILETYPE_EXTERNAL};
  t_fileinfo info;
  t_sysfile *f = nullptr;
  // A name that cannot be read is reported before its type is asked.
  if (!isfile || path_opensysfile(filename, path, &f, PATH_READ_PERM) ||
      path_extendedfileinfo(filename, path, &info, types, 4, 0)) {
    if (f) sysfile_close(f);
    error("%s: error opening file", name);
    return -1;
  }
  sysfile_close(f);
  if (info.type == FILETYPE_EXTERNAL || info.type == TB_FOURCC('?', '?', '?', '?')) {
    t_symbol *classname = nullptr;
    objectfile_lookup_class(filename, &classname);
    return loader_loadexternal(filename, path, classname) ? -1 : 0;
  }
  if (info.type == FILETYPE_KELB || info.type == FILETYPE_TEXT) {
    t_object *p = fileload_type(filename, path, info.type);
    if (!p) {
      if (opened_dispatch(&spec, info.type)) return 0;
      error("%s: not a patcher document", name);
      return -1;
    }
    typedmess(p, gensym("front"), 0, nullptr);
    return 0;
  }
  if (opened_dispatch(&spec, info.type)) return 0;
  error("%s: error opening file", name);
  return -1;
}

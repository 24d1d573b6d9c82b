// The start-up folder "init": its externals loaded and its patchers opened, once, at start-up,
// each with its status line.
#include "files/files_internal.h"
#include "files/objectfile.h"
#include "kel/kel.h"
#include "kernel/kernel_internal.h"
#include "patcher/patcher_internal.h"
#include "shell/shell_internal.h"

namespace {

// The id of the folder of that name directly inside a folder, or 0.
short child_folder(short parent, const char *name) {
  FSSpec spec;
  int32_t dirID = 0;
  if (!parent || path_tospec(parent, name, &spec) || !path_specfolder(&spec, &dirID)) return 0;
  return genpath(&spec);
}

// The start-up folder: beside the program, else in the support folder, else any folder of the
// search list of that name.
short find_folder(const char *name) {
  if (short id = child_folder(path_getapppath(), name)) return id;
  if (short id = child_folder(path_getsupportpath(), name)) return id;
  short id = 0;
  return nameinpath(name, &id) ? 0 : id;
}

}  // namespace

void startup_loadfolder(const char *name) {
  const short folder = find_folder(name);
  if (!folder) return;
  void *it = path_openfolder(folder);
  if (!it) return;
  t_fourcc type = 0;
  char file[KEL_MAX_FILENAME];
  while (path_foldernextfile(it, &type, file)) {
    if (type == FILETYPE_EXTERNAL || type == TB_FOURCC('?', '?', '?', '?')) {
      t_symbol *classname = nullptr;
      objectfile_lookup_class(file, &classname);
      if (loader_loadexternal(file, folder, classname))
        splash_status("Error loading external %s", classname->s_name);
      else
        splash_status("External: %s", classname->s_name);
    } else if (type == FILETYPE_KELB || type == FILETYPE_TEXT) {
      loader_loadinitfile(folder, file, type);
      splash_status("Patcher: %s", file);
    } else {
      splash_status("Unknown startup file: %s", file);
    }
  }
  path_closefolder(it);
}

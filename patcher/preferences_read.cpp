// Reading a preference file: a document of messages to the kel receiver in the preferences
// folder, loaded with that folder as the default path; the 'PREF' resource's text when the file
// or the folder is missing.
#include "files/files_internal.h"
#include "kel/kel.h"
#include "kel/kel_filedialog.h"
#include "patcher/patcher_internal.h"

extern "C" short preferences_read(const char *name, short path, short prefid) {
  if (path) return 0;  // only the preferences folder is read
  short folder = 0;
  short err = preferences_path(nullptr, 0, &folder);
  t_fileinfo info;
  if (!err && (!name || path_fileinfo(name, folder, &info))) err = -1;
  if (err) return prefid ? preferences_default(prefid) : err;
  const short before = path_getdefault();
  path_setdefault_single(folder);
  loader_loadprefsfile(folder, name);
  path_setdefault_single(before);
  return 0;
}

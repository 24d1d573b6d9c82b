// The per-user preferences folder: "Orrelwick" in the user's application data folder, and
// in it the folder of the program's name followed by " Files"; both made when missing.
#include <cstdio>
#include <cstring>
#include <string>

#include "files/files_internal.h"
#include "kel/kel_filedialog.h"
#include "platsys/folders.h"
#include "platsys/macroman.h"
#include "toolbox/resources.h"

namespace {

// The program's name: item 1 of the string list 'STR#' 4011, else "Kel".
std::string program_name() {
  Str255 s;
  s[0] = 0;
  GetIndString(s, 4011, 1);
  if (s[0]) return std::string((const char *)s + 1, s[0]);
  return "Kel";
}

}  // namespace

extern "C" {

const char *sysregistry_prefskey(void) {
  static const std::string key = [] {
    // The product: the program's string 2176, "Kel" when it has none.
    Str255 s;
    s[0] = 0;
    GetIndString(s, 2176, 1);
    std::string product = s[0] ? std::string((const char *)s + 1, s[0]) : "Kel";
    return "SOFTWARE\\Orrelwick\\" + product + " Preferences";
  }();
  return key.c_str();
}

short preferences_path(const char *name, short, short *path) {
  if (path) *path = 0;
  char native[KEL_MAX_PATH];
  if (sysfolders_appdata(native, sizeof native)) return -1;
  std::string folder = utf8_to_macroman(native, std::strlen(native)) + "/";
  short appdata = 0, maker = 0, prefs = 0;
  char unused[KEL_MAX_FILENAME];
  if (folder.size() >= KEL_MAX_PATH || path_frompathname(folder.c_str(), &appdata, unused) || !appdata) return -1;
  std::string own = (name && name[0] ? std::string(name).substr(0, 255) : program_name()) + " Files";
  if (path_createfolder(appdata, "Orrelwick", &maker) || path_createfolder(maker, own.c_str(), &prefs)) return -1;
  if (path) *path = prefs;
  return 0;
}

short preferences_subpath(const char *name, short path, short create, short *outpath) {
  if (outpath) *outpath = 0;
  if (!name || !name[0]) return -1;
  t_fileinfo info;
  bool exists = !path_fileinfo(name, path, &info) && (info.flags & PATH_FILEINFO_FOLDER);
  if (!exists && !create) return -1;
  short id = 0;
  short err = path_createfolder(path, name, &id);
  if (err) return err;
  if (outpath) *outpath = id;
  return 0;
}

}  // extern "C"

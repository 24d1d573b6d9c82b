// The extraction folder of collectives: libraries and externals are written there from their
// entries so that the loader can load them as files. The folder is private to this process
// (made by mkdtemp with mode 0700), so no one else can plant or replace a file in it, and
// names taken from a collective can only ever name a file directly inside it.
#include <cstdio>
#include <cstring>
#include <string>

#include "files/files_internal.h"
#include "files/xpcoll.h"
#include "platsys/folders.h"
#include "toolbox/files.h"

namespace {

struct ExtractState {
  std::string folder;  // native name, without a trailing separator; empty until made
  unsigned counter = 0;
};

ExtractState &state() {
  static ExtractState s;
  return s;
}

// A name that stays directly inside the folder: no separator of any style, not "", "." or
// "..", and short enough for a file name.
bool safe_name(const char *name) {
  if (!name || !name[0] || !std::strcmp(name, ".") || !std::strcmp(name, "..")) return false;
  if (std::strlen(name) >= KEL_MAX_FILENAME) return false;
  return !std::strpbrk(name, "/\\:");
}

// Creates the file (failing on any existing name, a link included) and writes the bytes.
OSErr write_new(const FSSpec *spec, const char *bytes, t_atom_long size) {
  OSErr err = FSpCreate(spec, 0, 0, 0);
  if (err) return err;
  int16_t ref = 0;
  if ((err = FSpOpenDF(spec, fsWrPerm, &ref))) {
    FSpDelete(spec);
    return err;
  }
  int32_t count = (int32_t)size;
  if (size > 0) err = FSWrite(ref, &count, bytes);
  if (!err && count != size) err = ioErr;
  OSErr cerr = FSClose(ref);
  if (!err) err = cerr;
  if (err) FSpDelete(spec);
  return err;
}

}  // namespace

extern "C" {

short xpcoll_isextractionfolder(short path) {
  return path && !state().folder.empty() && path == xpcoll_extractionfolder() ? 1 : 0;
}

short xpcoll_extractionfolder(void) {
  ExtractState &s = state();
  if (s.folder.empty()) {
    char program[KEL_MAX_PATH], native[KEL_MAX_PATH];
    std::string prefix = "kel";
    if (!sysfolders_program(program, sizeof program)) {
      const char *leaf = std::strrchr(program, '/');
      prefix = leaf && leaf[1] ? leaf + 1 : program;
    }
    prefix += "-";
    if (sysfolders_maketempfolder(prefix.c_str(), native, sizeof native)) return 0;
    s.folder = native;
  }
  // The id is asked for each time: the path table may have been started again meanwhile.
  char unused[KEL_MAX_FILENAME];
  short id = 0;
  if (path_fromnativefolder(s.folder.c_str(), &id, unused)) return 0;
  return id;
}

short xpcoll_extractfile(const char *name, const char *bytes, t_atom_long size) {
  if (!safe_name(name) || size < 0) return -1;
  short folder = xpcoll_extractionfolder();
  FSSpec spec;
  if (!folder || path_tospec(folder, name, &spec) == -1) return -1;
  // A library of that name from another collective may be loaded: a new file takes the
  // name, and the loaded one keeps its own contents.
  FSpDelete(&spec);
  return write_new(&spec, bytes, size) ? -1 : 0;
}

short xpcoll_extracttemp(const char *prefix, const char *bytes, t_atom_long size, char *outname, short *outpath) {
  ExtractState &s = state();
  short folder = xpcoll_extractionfolder();
  if (!folder || size < 0) return -1;
  char name[KEL_MAX_FILENAME];
  for (int attempt = 0; attempt < 0x10000; attempt++) {
    std::snprintf(name, sizeof name, "%.8s%04x.tmp", prefix, ++s.counter & 0xffffu);
    FSSpec spec;
    if (path_tospec(folder, name, &spec) == -1) return -1;
    OSErr err = write_new(&spec, bytes, size);
    if (err == dupFNErr) continue;
    if (err) return -1;
    if (outname) std::strcpy(outname, name);
    if (outpath) *outpath = folder;
    return 0;
  }
  return -1;
}

void xpcoll_removeextractionfolder(void) {
  ExtractState &s = state();
  if (!s.folder.empty()) sysfolders_emptyandremove(s.folder.c_str());
  s.folder.clear();
}

void xpcoll_cleartempfolder(void) {
  xpcoll_closeall();
  xpcoll_removeextractionfolder();
}

}  // extern "C"

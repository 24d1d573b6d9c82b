// The temporary resource file, and rescopy and resnamecopy, which copy resources into it.
// The file lives in the process's private temporary folder, where no other user can plant or
// take a name, so an old file of ours under the name may be replaced safely.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "kel/kel_console.h"
#include "kel/kel_tempres.h"
#include "kernel_internal.h"
#include "platsys/folders.h"
#include "toolbox/files.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"

namespace {

constexpr OSType kTypeTemp = 0x54454D50;  // 'TEMP'
constexpr OSType kTypeMP3f = 0x6D503366;  // 'mP3f'
constexpr OSType kCreatorKel = 0x6B656C32;  // 'kel2'

std::mutex temp_mutex;
FSSpec temp_spec;
int16_t temp_ref = -1;
bool temp_failed = false;

// A four-character code as text.
struct TypeText {
  char s[5];
  explicit TypeText(ResType t) {
    for (int i = 0; i < 4; i++) s[i] = (char)(t >> (24 - 8 * i));
    s[4] = 0;
  }
};

// Makes the resource the temporary file's own under the id, with the name given; restores
// the current resource file. Returns the Resource Manager's error.
OSErr add_to_temp(Handle h, ResType type, int16_t id, const Str255 name) {
  DetachResource(h);
  int16_t saved = CurResFile();
  UseResFile(temp_ref);
  AddResource(h, type, id, name);
  OSErr err = ResError();
  UseResFile(saved);
  if (err) DisposeHandle(h);
  return err;
}

}  // namespace

void tempresfile_open(void) {
  std::lock_guard<std::mutex> lock(temp_mutex);
  if (temp_ref != -1 || temp_failed) return;
  char folder[1024];
  if (sysfolders_privatetemp(folder, sizeof folder) != 0) {
    temp_failed = true;
    return;
  }
  for (int n = 1; n < 1000; n++) {
    char path[1100];
    std::snprintf(path, sizeof path, "%s/Kel Temp %d", folder, n);
    FSSpec spec;
    OSErr err = ASI_FullPathToFSSpec(path, &spec);
    if (err != noErr && err != fnfErr) break;
    FSpCreateResFile(&spec, 0, kTypeMP3f, 0);
    err = ResError();
    if (err == dupFNErr) {
      if (FSpDelete(&spec) != noErr) continue;
      FSpCreateResFile(&spec, kCreatorKel, kTypeTemp, 0);
      err = ResError();
    }
    if (err == opWrErr) continue;
    if (err != noErr) break;
    int16_t saved = CurResFile();
    temp_ref = FSpOpenResFile(&spec, fsRdWrPerm);
    UseResFile(saved);
    if (temp_ref == -1) break;
    temp_spec = spec;
    return;
  }
  temp_failed = true;
}

void tempresfile_close(void) {
  std::lock_guard<std::mutex> lock(temp_mutex);
  if (temp_ref == -1) return;
  CloseResFile(temp_ref);
  FSpDelete(&temp_spec);
  temp_ref = -1;
}

int16_t tempresfile_refnum(void) {
  std::lock_guard<std::mutex> lock(temp_mutex);
  return temp_ref;
}

extern "C" {

t_atom_long rescopy(ResType type, int16_t id) {
  std::lock_guard<std::mutex> lock(temp_mutex);
  TypeText t(type);
  if (temp_ref == -1) {
    error("rescopy: no temp file, not copying %s %ld", t.s, (long)id);
    return -1;
  }
  Handle h = GetResource(type, id);
  if (!h || ResError()) {
    error("rescopy: failed to get %s %ld", t.s, (long)id);
    return -1;
  }
  int16_t rid;
  ResType rtype;
  Str255 name;
  GetResInfo(h, &rid, &rtype, name);
  OSErr err = add_to_temp(h, type, id, name);
  if (err) {
    if (err != addResFailed) error("rescopy: failed to add %s %ld, error %ld", t.s, (long)id, (long)err);
    return -1;
  }
  return 0;
}

t_atom_long resnamecopy(ResType type, const char *name) {
  std::lock_guard<std::mutex> lock(temp_mutex);
  TypeText t(type);
  const char *shown = name ? name : "";
  if (temp_ref == -1) {
    error("rescopy: no temp file, not copying %s %s", t.s, shown);
    return -1;
  }
  Str255 pname;
  Handle h = tb_cstr_to_pstr(shown, pname) == noErr ? GetNamedResource(type, pname) : nullptr;
  if (!h || ResError()) {
    error("rescopy: failed to get %s %s", t.s, shown);
    return -1;
  }
  int16_t saved = CurResFile();
  UseResFile(temp_ref);
  int16_t id = UniqueID(type);
  UseResFile(saved);
  OSErr err = add_to_temp(h, type, id, pname);
  if (err) {
    if (err != addResFailed) error("rescopy: failed to add %s %s, error %ld", t.s, shown, (long)err);
    return -1;
  }
  return 0;
}

}  // extern "C"

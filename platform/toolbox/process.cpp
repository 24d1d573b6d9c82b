// The Process Manager for the one process the layer knows, the running program: its file as
// a spec and its name, found from the host's record of the running program's file.
#include "toolbox/process.h"

#include <algorithm>
#include <cstring>

#include "platsys/folders.h"

extern "C" {

OSErr GetCurrentProcess(ProcessSerialNumber *psn) {
  if (!psn) return paramErr;
  psn->highLongOfPSN = 0;
  psn->lowLongOfPSN = kCurrentProcess;
  return noErr;
}

OSErr GetProcessInformation(const ProcessSerialNumber *psn, ProcessInfoRec *info) {
  if (!psn || !info || info->processInfoLength < sizeof(ProcessInfoRec)) return paramErr;
  if (psn->highLongOfPSN != 0 || psn->lowLongOfPSN != kCurrentProcess) return procNotFound;
  info->processNumber = *psn;
  info->processType = TB_FOURCC('A', 'P', 'P', 'L');
  info->processSignature = TB_FOURCC('?', '?', '?', '?');
  char path[4096];
  if (sysfolders_program(path, sizeof path)) return fnfErr;
  if (info->processName) {
    const char *slash = std::strrchr(path, '/');
    const char *name = slash ? slash + 1 : path;
    const size_t n = std::min<size_t>(std::strlen(name), 255);
    info->processName[0] = uint8_t(n);
    std::memcpy(info->processName + 1, name, n);
  }
  if (info->processAppSpec) return ASI_FullPathToFSSpec(path, info->processAppSpec);
  return noErr;
}

}  // extern "C"

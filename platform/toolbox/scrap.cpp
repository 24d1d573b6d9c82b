// Scrap Manager: the program's clipboard, kept in memory as one block of bytes per type.
#include "toolbox/scrap.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "toolbox/files.h"
#include "toolbox/memory.h"

namespace {

std::mutex scrap_mutex;
std::map<ResType, std::string> &scrap() {
  static auto *s = new std::map<ResType, std::string>;  // lives as long as the process
  return *s;
}

}  // namespace

extern "C" {

OSStatus ZeroScrap(void) {
  std::lock_guard<std::mutex> lock(scrap_mutex);
  scrap().clear();
  return noErr;
}

OSStatus PutScrap(int32_t length, ResType type, const void *source) {
  if (length < 0 || (length && !source)) return paramErr;
  std::lock_guard<std::mutex> lock(scrap_mutex);
  scrap()[type].assign((const char *)source, (size_t)length);
  return noErr;
}

int32_t GetScrap(Handle dest, ResType type, int32_t *offset) {
  if (offset) *offset = 0;
  std::lock_guard<std::mutex> lock(scrap_mutex);
  auto it = scrap().find(type);
  if (it == scrap().end()) return noTypeErr;
  int32_t length = (int32_t)it->second.size();
  if (dest) {
    SetHandleSize(dest, length);
    if (MemError()) return MemError();
    if (length) std::memcpy(*dest, it->second.data(), (size_t)length);
  }
  return length;
}

}  // extern "C"

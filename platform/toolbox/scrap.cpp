// The desk scrap: typed entries in the process, exchanged with the host clipboard's text.
#include <cstring>
#include <string>
#include <vector>

#include "platsys/macroman.h"
#include "toolbox/memory.h"
#include "toolbox/scrap.h"
#include "ui_internal.h"

namespace tbx {
namespace {

struct Entry {
  ResType type;
  std::string bytes;
};

struct Scrap {
  std::vector<Entry> entries;
  ScrapStuff info{};
  std::string host_seen;  // the host text last exported or imported
};

Scrap &scrap() {
  static Scrap s;
  return s;
}

constexpr ResType kText = TB_FOURCC('T', 'E', 'X', 'T');

void update_size() {
  Scrap &s = scrap();
  int32_t size = 0;
  for (const Entry &e : s.entries) size += 8 + int32_t((e.bytes.size() + 1) & ~size_t(1));
  s.info.scrapSize = size;
}

// Host text in, when it changed outside the program: it replaces the scrap.
void import_host() {
  const Backend &b = backend();
  std::string utf8;
  if (!b.clipboard_get || !b.clipboard_get(&utf8)) return;
  Scrap &s = scrap();
  if (utf8 == s.host_seen) return;
  s.host_seen = utf8;
  std::string text = utf8_to_macroman(utf8.data(), utf8.size());
  for (char &c : text)
    if (c == '\n') c = '\r';
  s.entries.clear();
  ++s.info.scrapCount;
  s.entries.push_back(Entry{kText, text});
  update_size();
}

void export_host(const std::string &text) {
  const Backend &b = backend();
  if (!b.clipboard_put) return;
  std::string lf = text;
  for (char &c : lf)
    if (c == '\r') c = '\n';
  std::string utf8 = macroman_to_utf8(lf.data(), lf.size());
  scrap().host_seen = utf8;
  b.clipboard_put(utf8);
}

}  // namespace

void scrap_reset() {
  Scrap &s = scrap();
  s.entries.clear();
  s.info = ScrapStuff{};
  s.host_seen.clear();
}

}  // namespace tbx

using namespace tbx;

extern "C" {

int32_t ZeroScrap(void) {
  Scrap &s = scrap();
  s.entries.clear();
  ++s.info.scrapCount;
  update_size();
  return noErr;
}

int32_t PutScrap(int32_t length, ResType type, const void *source) {
  if (length < 0 || (length > 0 && !source)) return paramErr;
  Scrap &s = scrap();
  for (const Entry &e : s.entries)
    if (e.type == type) return noScrapErr;
  s.entries.push_back(Entry{type, std::string(static_cast<const char *>(source), size_t(length))});
  update_size();
  if (type == kText) export_host(s.entries.back().bytes);
  return noErr;
}

int32_t GetScrap(Handle dst, ResType type, int32_t *offset) {
  import_host();
  Scrap &s = scrap();
  int32_t at = 0;
  for (const Entry &e : s.entries) {
    if (e.type == type) {
      if (dst) {
        SetHandleSize(dst, Size(e.bytes.size()));
        if (MemError() != noErr) return memFullErr;
        if (!e.bytes.empty()) std::memcpy(*dst, e.bytes.data(), e.bytes.size());
      }
      if (offset) *offset = at + 8;
      return int32_t(e.bytes.size());
    }
    at += 8 + int32_t((e.bytes.size() + 1) & ~size_t(1));
  }
  return noTypeErr;
}

int32_t LoadScrap(void) {
  import_host();
  return noErr;
}

int32_t UnloadScrap(void) { return noErr; }

PScrapStuff InfoScrap(void) {
  import_host();
  scrap().info.scrapState = 1;
  return &scrap().info;
}

}  // extern "C"

// The desk scrap: typed entries in the process, exchanged with the host clipboard: its text,
// and its pictures where the display's clipboard carries them.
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
  std::string host_seen;       // the host text last exported or imported
  std::string host_pict_seen;  // the host picture likewise
};

Scrap &scrap() {
  static Scrap s;
  return s;
}

constexpr ResType kText = TB_FOURCC('T', 'E', 'X', 'T');
constexpr ResType kPict = TB_FOURCC('P', 'I', 'C', 'T');

void update_size() {
  Scrap &s = scrap();
  int32_t size = 0;
  for (const Entry &e : s.entries) size += 8 + int32_t((e.bytes.size() + 1) & ~size_t(1));
  s.info.scrapSize = size;
}

// The host's text and picture in, when either changed outside the program: what the host
// holds replaces the scrap. An empty host clipboard leaves the scrap alone, so a picture that
// only the program can hold stays.
void import_host() {
  const Backend &b = backend();
  std::string utf8, pict;
  const bool has_text = b.clipboard_get && b.clipboard_get(&utf8) && !utf8.empty();
  const bool has_pict = b.clipboard_get_picture && b.clipboard_get_picture(&pict) && !pict.empty();
  Scrap &s = scrap();
  if ((!has_text || utf8 == s.host_seen) && (!has_pict || pict == s.host_pict_seen)) return;
  s.host_seen = utf8;
  s.host_pict_seen = pict;
  s.entries.clear();
  ++s.info.scrapCount;
  if (has_text) {
    std::string text = utf8_to_macroman(utf8.data(), utf8.size());
    for (char &c : text)
      if (c == '\n') c = '\r';
    s.entries.push_back(Entry{kText, text});
  }
  if (has_pict) s.entries.push_back(Entry{kPict, pict});
  update_size();
}

void export_host(const std::string &text) {
  const Backend &b = backend();
  if (!b.clipboard_put) return;
  std::string lf = text;
  for (char &c : lf)
    if (c == '\r') c = '\n';
  std::string utf8 = macroman_to_utf8(lf.data(), lf.size());
  b.clipboard_put(utf8);
  // What the host holds now may differ from what it was given (a clipboard of C strings ends
  // the text at a NUL): that is what later reads compare with, so our own export never comes
  // back as a change that would replace the scrap's whole text and its picture.
  std::string held;
  scrap().host_seen = b.clipboard_get && b.clipboard_get(&held) ? held : utf8;
}

void export_picture(const std::string &pict) {
  const Backend &b = backend();
  if (!b.clipboard_put_picture) return;
  scrap().host_pict_seen = pict;
  b.clipboard_put_picture(pict);
}

}  // namespace

void scrap_reset() {
  Scrap &s = scrap();
  s.entries.clear();
  s.info = ScrapStuff{};
  s.host_seen.clear();
  s.host_pict_seen.clear();
}

}  // namespace tbx

using namespace tbx;

extern "C" {

int32_t ZeroScrap(void) {
  Scrap &s = scrap();
  s.entries.clear();
  ++s.info.scrapCount;
  update_size();
  // The host clipboard empties with the scrap: another program must not paste what was there
  // before the program's own copy.
  export_host("");
  export_picture("");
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
  if (type == kPict) export_picture(s.entries.back().bytes);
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

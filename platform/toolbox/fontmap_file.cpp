// The font-map file: which host faces draw each Toolbox font, one line per font. A missing file
// is written from the program's default; an existing one is read, never rewritten, and only
// applied when every line is well formed.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "files_internal.h"
#include "text_internal.h"
#include "toolbox/fonts.h"

namespace tbx {
namespace {

// "name(number):Face1,Face2(Family)": false when the line is not of that form.
bool parse_line(const std::string &line, FaceMapEntry *out) {
  const size_t colon = line.find(':');
  if (colon == std::string::npos) return false;
  const std::string left = line.substr(0, colon), right = line.substr(colon + 1);
  const size_t open = left.rfind('(');
  if (open == std::string::npos || open == 0 || left.back() != ')') return false;
  const std::string digits = left.substr(open + 1, left.size() - open - 2);
  if (digits.empty() || digits.size() > 5) return false;
  long num = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    num = num * 10 + (c - '0');
  }
  if (num > 32767) return false;
  const size_t family = right.rfind('(');
  if (family == std::string::npos || right.back() != ')' || family + 2 >= right.size()) return false;
  const std::string faces = right.substr(0, family);
  const std::string first = faces.substr(0, faces.find(','));
  if (first.empty()) return false;
  *out = FaceMapEntry{int(num), left.substr(0, open), first};
  return true;
}

// Written beside the file and renamed over it, so that a reader never sees half of it and two
// programs starting together both leave it whole.
void write_whole(const std::string &path, const char *text, int32_t size) {
  const std::string tmp = path + ".new." + std::to_string(getpid());
  const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, text + done, size_t(size - done));
    if (n <= 0) break;
    done += n;
  }
  const bool ok = done == size && close(fd) == 0;
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) unlink(tmp.c_str());
}

}  // namespace
}  // namespace tbx

using namespace tbx;

extern "C" int32_t tb_font_mapfile(const char *path, const char *defaultText, int32_t size, int32_t *badLine) {
  if (badLine) *badLine = 0;
  if (!path || !*path) return -1;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd >= 0)
    close(fd);
  else if (defaultText && size > 0)
    write_whole(path, defaultText, size);
  std::vector<uint8_t> bytes;
  if (fm_read_file(path, bytes) != noErr) return -1;
  std::vector<FaceMapEntry> entries;
  int32_t number = 0;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = at;
    while (end < bytes.size() && bytes[end] != '\n') end++;
    std::string line(bytes.begin() + long(at), bytes.begin() + long(end));
    at = end + 1;
    number++;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    FaceMapEntry e;
    if (!parse_line(line, &e)) {
      if (badLine) *badLine = number;
      return -2;
    }
    entries.push_back(e);
  }
  font_mapfaces(entries);
  return int32_t(entries.size());
}

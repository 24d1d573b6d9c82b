// Temporary copies written to new files whose names mkstemps chooses.
#include "platsys/tempfile.h"

#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>

// Writes a block of data to a newly created file in the given folder and hands its full path back
// in out. On failure it returns -1 with out untouched, and a file already created is unlinked.
int systemp_writefile(const char *folder, const char *prefix, const char *suffix, const void *data, size_t size,
                      char *out, size_t outsize) {
  if (!folder || !folder[0] || !prefix || !suffix || std::strchr(prefix, '/') || std::strchr(suffix, '/')) return -1;
  std::string name = std::string(folder) + "/" + prefix + "XXXXXX" + suffix;
  // Checked before the file is made, so a path that does not fit, with its final null, leaves
  // nothing behind.
  if (name.size() + 1 > outsize) return -1;
  const int fd = mkstemps(name.data(), int(std::strlen(suffix)));
  if (fd < 0) return -1;
  const char *p = static_cast<const char *>(data);
  size_t left = size;
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    left -= size_t(n);
  }
  if (close(fd) != 0 || left != 0) {
    unlink(name.c_str());
    return -1;
  }
  std::memcpy(out, name.c_str(), name.size() + 1);
  return 0;
}

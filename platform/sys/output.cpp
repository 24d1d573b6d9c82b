// Standard output and standard error written whole with write(2), no buffer in between.
#include "platsys/output.h"

#include <errno.h>
#include <unistd.h>

namespace {

int write_all(int fd, const char *data, size_t n) {
  while (n > 0) {
    const ssize_t done = write(fd, data, n);
    if (done < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    data += done;
    n -= size_t(done);
  }
  return 0;
}

}  // namespace

int platsys_writeout(const char *data, size_t n) { return write_all(STDOUT_FILENO, data, n); }
int platsys_writeerr(const char *data, size_t n) { return write_all(STDERR_FILENO, data, n); }

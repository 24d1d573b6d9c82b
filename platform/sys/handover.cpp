// The single-instance hand-over over a Unix socket: mode 0600, peers checked by uid.
#include "platsys/handover.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platsys/clock.h"
#include "platsys/folders.h"

namespace {

// Passes a message from a second instance to the first over a Unix stream socket whose path both
// derive from the application name. syshandover_listen binds that path, or finds out whether a
// live instance holds it; syshandover_send connects and writes the length and the text.
// syshandover_wait blocks until something happens on the listener, and syshandover_poll then
// drains the waiting connections one at a time, checking each peer before reading from it. To shut
// down, syshandover_wake releases a waiting thread before syshandover_close gives up the
// descriptor and the path.
std::string sanitise(const char *name) {
  std::string s = name ? name : "";
  for (char &c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-')) c = '-';
  return s.empty() ? "-" : s;
}

// The user's folder for the socket: the runtime folder, else one of mode 0700 owned by the
// user under the temporary folder (refused when someone else made it or opened it up).
bool folder(std::string *out) {
  const char *run = std::getenv("XDG_RUNTIME_DIR");
  if (run && *run == '/') {
    *out = run;
    return true;
  }
  char tmp[4096];
  if (sysfolders_temp(tmp, sizeof tmp) != 0) return false;
  const std::string dir = std::string(tmp) + "/kel-" + std::to_string(getuid());
  // An existing folder is normal after an earlier run, so the lstat below decides. It does not
  // follow a link, and the mask 077 lets mode 0700 pass but refuses 0750.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077)) return false;
  *out = dir;
  return true;
}

bool address(const char *appname, sockaddr_un *sa, std::string *path) {
  std::string dir;
  if (!folder(&dir)) return false;
  *path = dir + "/kel-" + sanitise(appname) + ".sock";
  // The path must leave room for its NUL in the fixed array; a longer one is refused, since a cut
  // path would name another socket.
  if (path->size() >= sizeof sa->sun_path) return false;
  std::memset(sa, 0, sizeof *sa);
  sa->sun_family = AF_UNIX;
  std::memcpy(sa->sun_path, path->c_str(), path->size() + 1);
  return true;
}

int connect_to(const sockaddr_un &sa) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<const sockaddr *>(&sa), sizeof sa) != 0) {
    // close may change errno, and syshandover_listen depends on the error of connect to recognise
    // a socket left behind.
    const int e = errno;
    close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

// A peer has this long for its whole message, however it spreads its bytes out, so a slow or
// stalled peer cannot hold the running instance.
constexpr uint64_t kMessageDeadlineNs = 1000000000ull;

// Reads n bytes before the deadline (a sysclock_ns time).
bool read_exact(int fd, char *p, size_t n, uint64_t deadline) {
  // A request for 0 bytes succeeds without a look at the clock, so an empty message is valid.
  while (n > 0) {
    const uint64_t now = sysclock_ns();
    if (now >= deadline) return false;
    pollfd pfd{fd, POLLIN, 0};
    // Rounded up to whole milliseconds: 400000 ns left gives 1, where rounding down would give 0
    // and make poll return at once.
    const int left_ms = int((deadline - now + 999999) / 1000000);
    const int ready = poll(&pfd, 1, left_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    ssize_t r = read(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    // A result of 0 means that the peer closed before all n bytes came.
    if (r <= 0) return false;
    p += r;
    n -= size_t(r);
  }
  return true;
}

bool write_exact(int fd, const char *p, size_t n) {
  while (n > 0) {
    // MSG_NOSIGNAL turns a peer that has gone into an error here; otherwise SIGPIPE could end the
    // process. send may take only part of the data, hence the loop.
    ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= size_t(w);
  }
  return true;
}

}  // namespace

extern "C" {

int syshandover_path(const char *appname, char *out, size_t size) {
  sockaddr_un sa;
  std::string path;
  if (!out || !address(appname, &sa, &path) || path.size() >= size) return -1;
  std::memcpy(out, path.c_str(), path.size() + 1);
  return 0;
}

int syshandover_listen(const char *appname) {
  sockaddr_un sa;
  std::string path;
  if (!address(appname, &sa, &path)) return -1;
  // Non-blocking, so that accept4 in syshandover_poll fails once no connection waits, which ends
  // its loop.
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  if (bind(fd, reinterpret_cast<const sockaddr *>(&sa), sizeof sa) != 0) {
    if (errno != EADDRINUSE) {
      close(fd);
      return -1;
    }
    // Someone answers there: another instance. Nobody answers: a socket left behind.
    int peer = connect_to(sa);
    if (peer >= 0) {
      close(peer);
      close(fd);
      return -2;
    }
    struct stat st;
    // errno still holds the error of connect_to. Only a refused connection on a real socket allows
    // the unlink, so another kind of file at that path is never deleted; bind needs the name free.
    if (errno != ECONNREFUSED || lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || unlink(path.c_str()) != 0 ||
        bind(fd, reinterpret_cast<const sockaddr *>(&sa), sizeof sa) != 0) {
      close(fd);
      return -1;
    }
  }
  // The mode is set before listen because connections are refused until then, so nobody gets in
  // under the wider mode that bind may have left.
  if (chmod(path.c_str(), 0600) != 0 || listen(fd, 8) != 0) {
    close(fd);
    unlink(path.c_str());
    return -1;
  }
  return fd;
}

int syshandover_send(const char *appname, const char *message) {
  sockaddr_un sa;
  std::string path;
  const size_t n = message ? std::strlen(message) : 0;
  if (n > kHandoverMaxMessage || !address(appname, &sa, &path)) return -1;
  int fd = connect_to(sa);
  if (fd < 0) return -1;
  // Most significant byte first: a length of 300 is sent as 0, 0, 1, 44.
  const unsigned char len[4] = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
  const bool ok = write_exact(fd, reinterpret_cast<const char *>(len), 4) && write_exact(fd, message ? message : "", n);
  close(fd);
  return ok ? 0 : -1;
}

int syshandover_poll(int fd, void (*deliver)(const char *message, void *ctx), void *ctx) {
  int delivered = 0;
  for (;;) {
    int c = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) {
      if (errno == EINTR) continue;
      break;
    }
    ucred cred{};
    socklen_t len = sizeof cred;
    unsigned char head[4];
    std::string msg;
    // One deadline covers both the length and the text, so a peer gains no time by splitting them.
    const uint64_t deadline = sysclock_ns() + kMessageDeadlineNs;
    bool ok = getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid() &&
              read_exact(c, reinterpret_cast<char *>(head), 4, deadline);
    if (ok) {
      const uint32_t n = uint32_t(head[0]) << 24 | uint32_t(head[1]) << 16 | uint32_t(head[2]) << 8 | head[3];
      ok = n <= kHandoverMaxMessage;
      if (ok) {
        // The length is checked before this, so a peer's claim cannot make the buffer exceed the
        // limit. A NUL inside the text is refused because deliver takes a C string and would see
        // it cut short.
        msg.resize(n);
        ok = read_exact(c, msg.data(), n, deadline) && msg.find('\0') == std::string::npos;
      }
    }
    // Closed before deliver runs, so the connection is not held open during the callback.
    close(c);
    if (ok && deliver) {
      deliver(msg.c_str(), ctx);
      ++delivered;
    }
  }
  return delivered;
}

int syshandover_wait(int fd) {
  pollfd pfd{fd, POLLIN, 0};
  for (;;) {
    const int ready = poll(&pfd, 1, -1);
    if (ready < 0 && errno == EINTR) continue;
    // A hang-up also makes poll answer above 0, so 0 can mean a wake as well as a connection; the
    // caller has to tell them apart.
    return ready > 0 ? 0 : -1;
  }
}

// A listening socket shut down reports a hang-up to every poll on it.
void syshandover_wake(int fd) {
  if (fd >= 0) shutdown(fd, SHUT_RDWR);
}

void syshandover_close(int fd, const char *appname) {
  // A negative fd skips only the close. The path is removed by name either way, so this call
  // belongs to the instance that listens.
  if (fd >= 0) close(fd);
  char path[4096];
  if (syshandover_path(appname, path, sizeof path) == 0) unlink(path);
}

}  // extern "C"

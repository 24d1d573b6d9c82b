// A virtual X server for the tests that need a screen: it picks a free display number itself
// and reports it, stopped at the end; running() is false when none could be started here.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platsys/clock.h"

extern char **environ;

// A virtual X server on a free display number, stopped at the end.
class Xvfb {
 public:
  // screen: the screen's width x height x depth, as Xvfb takes it.
  explicit Xvfb(const std::string &screen = "1100x800x24") {
    // The server takes the first display number free and writes it to the pipe once it listens
    // there, so test programs starting servers at the same time never share one. A server that
    // cannot start in ten seconds skips the test.
    int fds[2];
    if (pipe(fds) != 0) return;
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    const std::string fd = std::to_string(fds[1]);
    const char *argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", nullptr};
    pid_t pid;
    const bool spawned = posix_spawnp(&pid, "Xvfb", nullptr, nullptr, const_cast<char **>(argv), environ) == 0;
    close(fds[1]);
    if (!spawned) {
      close(fds[0]);
      return;
    }
    std::string number;
    const uint64_t deadline = sysclock_ns() + 10000000000ull;
    while (number.find('\n') == std::string::npos && sysclock_ns() < deadline) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[32];
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;  // the server ended without a display
      number.append(buf, size_t(n));
    }
    close(fds[0]);
    const size_t end = number.find('\n');
    if (end == std::string::npos || end == 0 || number.find_first_not_of("0123456789") != end) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
      return;
    }
    pid_ = pid;
    name_ = ":" + number.substr(0, end);
  }
  ~Xvfb() {
    if (!pid_) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  bool running() const { return pid_ != 0; }
  const std::string &name() const { return name_; }

 private:
  pid_t pid_ = 0;
  std::string name_;
};

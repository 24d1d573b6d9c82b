// A virtual X server for the tests that need a screen: started on a free display number,
// stopped at the end; running() is false when none could be started here.
#pragma once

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
    // A few display numbers are tried; a server that cannot start in time skips the test.
    const int first = 90 + getpid() % 300;
    for (int n = first; n < first + 3 * 7 && !pid_; n += 7) {
      const std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
      if (access(sock.c_str(), F_OK) == 0 || access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) == 0)
        continue;
      const std::string disp = ":" + std::to_string(n);
      const char *argv[] = {"Xvfb", disp.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", nullptr};
      pid_t pid;
      if (posix_spawnp(&pid, "Xvfb", nullptr, nullptr, const_cast<char **>(argv), environ) != 0) return;
      // The server is ready once its socket exists; it is given ten seconds. A server that
      // ended lost the display to another that started meanwhile (another test program), whose
      // socket it then is: that display is not ours.
      const uint64_t deadline = sysclock_ns() + 10000000000ull;
      bool ended = false;
      while (sysclock_ns() < deadline && access(sock.c_str(), F_OK) != 0) {
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) {
          ended = true;
          break;
        }
        usleep(20000);
      }
      if (!ended) {
        int status;
        ended = waitpid(pid, &status, WNOHANG) == pid;
      }
      if (ended) continue;
      if (access(sock.c_str(), F_OK) != 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        continue;
      }
      pid_ = pid;
      name_ = disp;
    }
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

// The launcher: xdg-open spawned with an argument vector for allowed addresses and documents.
#include "platsys/launch.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>
#include <strings.h>
#include <thread>

#include "platsys/crash.h"

extern char **environ;

namespace {

std::mutex program_lock;
std::string program = "xdg-open";

bool has_prefix(const char *s, const char *p) { return strncasecmp(s, p, std::strlen(p)) == 0; }

// Addresses of the allowed schemes, without spaces or control characters; or an existing
// regular file, named absolutely, that nobody may execute.
bool allowed(const char *t) {
  if (!t || !*t) return false;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(t); *p; ++p)
    if (*p < 0x20 || *p == 0x7F) return false;
  if (has_prefix(t, "http://") || has_prefix(t, "https://") || has_prefix(t, "mailto:"))
    return std::strchr(t, ' ') == nullptr && std::strlen(t) > 7;
  if (t[0] != '/') return false;
  struct stat st;
  return stat(t, &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH));
}

}  // namespace

extern "C" {

void syslaunch_set_program(const char *p) {
  std::lock_guard<std::mutex> g(program_lock);
  program = p && *p ? p : "xdg-open";
}

int syslaunch_open(const char *target) {
  if (!allowed(target)) return kLaunchRefused;
  std::string prog;
  {
    std::lock_guard<std::mutex> g(program_lock);
    prog = program;
  }
  const char *argv[] = {prog.c_str(), target, nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, const_cast<char **>(argv), environ) != 0) return kLaunchFailed;
  // The opener is reaped when it ends, so no zombie stays behind.
  std::thread([pid] {
    syscrash_threadstack();
    waitpid(pid, nullptr, 0);
  }).detach();
  return kLaunchStarted;
}

}  // extern "C"

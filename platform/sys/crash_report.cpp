// The crash report handler: async-signal-safe writes of a text report, then the default action.
#include "platsys/crash.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "platsys/folders.h"

namespace {

const int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Everything the handler needs is prepared at install: it may not allocate.
char report_path[4096];
char report_folder[4096];
std::atomic<bool> installed{false};
std::atomic<bool> crashing{false};
alignas(16) char alt_stack[64 * 1024];

void put(int fd, const char *s) {
  size_t n = std::strlen(s);
  while (n > 0) {
    ssize_t w = write(fd, s, n);
    if (w <= 0) return;
    s += w;
    n -= size_t(w);
  }
}

void put_number(int fd, unsigned long long v, int base) {
  char buf[32];
  int i = sizeof buf;
  buf[--i] = 0;
  do {
    const int d = int(v % unsigned(base));
    buf[--i] = char(d < 10 ? '0' + d : 'a' + d - 10);
    v /= unsigned(base);
  } while (v && i > 0);
  put(fd, buf + i);
}

const char *signal_name(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

// Makes the report's folder and those above it (a fresh account has none of them), with only
// mkdir on the prepared path: safe in the handler.
void make_folders() {
  for (char *p = report_folder + 1;; ++p) {
    if (*p != '/' && *p != 0) continue;
    const char c = *p;
    *p = 0;
    mkdir(report_folder, 0700);
    *p = c;
    if (!c) return;
  }
}

// Each thread's alternate signal stack, so that a thread whose own stack overflowed can still
// run the handler; taken back when the thread ends.
struct ThreadStack {
  char *memory = nullptr;
  ~ThreadStack() {
    if (!memory) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    delete[] memory;
  }
};
thread_local ThreadStack thread_stack;

void handler(int sig, siginfo_t *info, void *) {
  // A second fault while reporting goes straight to the default action.
  if (!crashing.exchange(true)) {
    make_folders();
    int fd = open(report_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
      put(fd, "Kel crashed: ");
      put(fd, signal_name(sig));
      put(fd, " (signal ");
      put_number(fd, unsigned(sig), 10);
      put(fd, ")\nfault address: 0x");
      put_number(fd, reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr), 16);
      put(fd, "\n\nbacktrace:\n");
      void *frames[64];
      const int n = backtrace(frames, 64);
      backtrace_symbols_fd(frames, n, fd);
      put(fd, "\nmemory map:\n");
      int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
      if (maps >= 0) {
        char buf[4096];
        ssize_t r;
        while ((r = read(maps, buf, sizeof buf)) > 0) {
          ssize_t off = 0;
          while (off < r) {
            ssize_t w = write(fd, buf + off, size_t(r - off));
            if (w <= 0) break;
            off += w;
          }
        }
        close(maps);
      }
      close(fd);
    }
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

extern "C" {

void syscrash_threadstack(void) {
  if (thread_stack.memory) return;
  stack_t current{};
  // The main thread's stack is set at install; a thread that already has one keeps it.
  if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
  const size_t size = std::max<size_t>(64 * 1024, size_t(SIGSTKSZ));
  char *memory = new (std::nothrow) char[size];
  if (!memory) return;
  stack_t ss{};
  ss.ss_sp = memory;
  ss.ss_size = size;
  if (sigaltstack(&ss, nullptr) != 0) {
    delete[] memory;
    return;
  }
  thread_stack.memory = memory;
}

int syscrash_install(const char *path) {
  std::string file;
  if (path) {
    file = path;
  } else {
    char data[4096];
    if (sysfolders_userdata(data, sizeof data) != 0) return -1;
    file = std::string(data) + "/Orrelwick/Logs/Kel.dmp";
  }
  const size_t slash = file.rfind('/');
  if (file.size() >= sizeof report_path || slash == std::string::npos || slash == 0) return -1;
  if (installed.exchange(true)) return 0;
  std::memcpy(report_path, file.c_str(), file.size() + 1);
  std::memcpy(report_folder, file.c_str(), slash);
  report_folder[slash] = 0;
  // backtrace loads its unwinder on first use, which may allocate: do it now, not in the handler.
  void *warm[2];
  backtrace(warm, 2);
  stack_t ss{};
  ss.ss_sp = alt_stack;
  ss.ss_size = sizeof alt_stack;
  if (sigaltstack(&ss, nullptr) != 0) return -1;
  struct sigaction sa {};
  sa.sa_sigaction = handler;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int sig : kSignals)
    if (sigaction(sig, &sa, nullptr) != 0) return -1;
  return 0;
}

}  // extern "C"

// Running the program itself for the end-to-end tests: headless, with the user's folders and
// the temporary folder pointed where the test says, standard error joined to standard output.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

struct KelRTRun {
  int status;
  std::string output;  // without the lines of MIDI's start-up
  std::string raw;     // everything
};

// What MIDI says as it starts depends on the machine: the "No midi driver" error where no
// sequencer device is (a container), a line for each driver set up where one is. The tests
// compare the rest of the output; those about MIDI's start-up read it whole.
inline std::string without_midi_startup(const std::string &text) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(at, end - at);
    const bool midi = line == "\xE2\x80\xA2 error: No midi driver folder or default driver\n" ||
                      line.rfind("after setting up ", 0) == 0;
    if (!midi) out += line;
    at = end;
  }
  return out;
}

// Runs program (KelRT unless named) headless with the arguments; env holds "NAME=value"
// settings. The user's configuration folder is the temporary folder's unless env sets it, so a
// run never reads or writes the preferences of whoever runs the tests.
inline KelRTRun run_program(const std::vector<std::string> &args, std::vector<std::string> env = {},
                            std::string program = "") {
  if (program.empty()) program = std::string(KEL_BINARY_DIR) + "/KelRT";
  bool config = false;
  for (const std::string &e : env) config |= e.rfind("XDG_CONFIG_HOME=", 0) == 0;
  if (!config) env.push_back("XDG_CONFIG_HOME=/nonexistent-kel-test-config");
  std::string command = "env";
  for (const std::string &e : env) command += " '" + e + "'";
  command += " '" + program + "' --headless";
  for (const std::string &a : args) command += " '" + a + "'";
  command += " 2>&1";
  KelRTRun run{-1, "", ""};
  FILE *p = popen(command.c_str(), "r");
  if (!p) return run;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) run.raw.append(buf, n);
  int raw = pclose(p);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.output = without_midi_startup(run.raw);
  return run;
}

// Runs KelRT headless on one document.
inline KelRTRun run_kelrt(const std::string &document) { return run_program({document}); }

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <thread>

// KelRT started headless on a document with its standard output (and standard error) on a pipe
// the test reads while it runs. The waits give up after a minute, so a program that never
// ends or never writes fails the test instead of hanging it.
struct KelRTChild {
  pid_t pid = -1;
  int out = -1;
  std::string seen;  // everything read so far

  // fsize_limit, when non-zero, is the file-size limit of the program's process.
  explicit KelRTChild(const std::string &document, std::vector<std::string> env = {}, rlim_t fsize_limit = 0) {
    int fds[2];
    if (pipe(fds) != 0) return;
    bool config = false;
    for (const std::string &e : env) config |= e.rfind("XDG_CONFIG_HOME=", 0) == 0;
    if (!config) env.push_back("XDG_CONFIG_HOME=/nonexistent-kel-test-config");
    const std::string program = std::string(KEL_BINARY_DIR) + "/KelRT";
    // The child's environment and arguments are made before the fork: after it, in a process
    // that may run threads, only async-signal-safe calls are made.
    std::vector<std::string> vars = env;
    for (char **e = environ; *e; e++) {
      const std::string var = *e;
      bool replaced = false;
      for (const std::string &mine : env) replaced |= var.substr(0, var.find('=') + 1) == mine.substr(0, mine.find('=') + 1);
      if (!replaced) vars.push_back(var);
    }
    std::vector<char *> envp;
    for (std::string &v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    const std::string headless = "--headless";
    std::string doc = document;
    char *argv[] = {const_cast<char *>(program.c_str()), const_cast<char *>(headless.c_str()), doc.data(), nullptr};
    pid = fork();
    if (pid == 0) {
      dup2(fds[1], 1);
      dup2(fds[1], 2);
      close(fds[0]);
      close(fds[1]);
      // The program starts with the signals' default actions, as from a shell.
      signal(SIGXFSZ, SIG_DFL);
      if (fsize_limit) {
        struct rlimit r;
        getrlimit(RLIMIT_FSIZE, &r);
        r.rlim_cur = fsize_limit;
        setrlimit(RLIMIT_FSIZE, &r);
      }
      execve(program.c_str(), argv, envp.data());
      _exit(127);
    }
    close(fds[1]);
    out = fds[0];
  }
  ~KelRTChild() {
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (out >= 0) close(out);
  }
  KelRTChild(const KelRTChild &) = delete;
  KelRTChild &operator=(const KelRTChild &) = delete;

  // Reads until the text has been seen: false when the output ended, or nothing came for a
  // minute, before it.
  bool read_until(const std::string &text) {
    while (seen.find(text) == std::string::npos) {
      struct pollfd p = {out, POLLIN, 0};
      if (poll(&p, 1, 60000) <= 0) return false;
      char buf[256];
      const ssize_t n = read(out, buf, sizeof buf);
      if (n <= 0) return false;
      seen.append(buf, size_t(n));
    }
    return true;
  }
  // Reads the rest of the output, then waits for the end: the exit status, -1 when a signal
  // ended the program, -2 when it had not ended after a minute (it is then killed).
  int finish() {
    read_until(std::string(1, '\0'));  // nothing prints a NUL: reads to the end
    for (int i = 0; i < 6000; i++) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -2;
  }
};

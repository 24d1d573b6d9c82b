// Running the program itself for the end-to-end tests: headless, with the user's folders and
// the temporary folder pointed where the test says, standard error joined to standard output.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

struct KelRTRun {
  int status;
  std::string output;
};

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
  KelRTRun run{-1, ""};
  FILE *p = popen(command.c_str(), "r");
  if (!p) return run;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) run.output.append(buf, n);
  int raw = pclose(p);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

// Runs KelRT headless on one document.
inline KelRTRun run_kelrt(const std::string &document) { return run_program({document}); }

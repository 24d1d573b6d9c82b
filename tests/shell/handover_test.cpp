// KelRT on a screen: a second instance hands its document to the running one and ends at once;
// the running one opens it; the frame's placement comes from the registry store and goes back
// to it. Skipped when no X server can be started.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platsys/clock.h"
#include "temp_folder.h"
#include "xvfb.h"

namespace {

// KelRT with the given arguments and environment, its output into a file.
pid_t spawn_kelrt(const std::vector<std::string> &args, const std::vector<std::string> &env, const std::string &out) {
  std::vector<char *> argv{const_cast<char *>(KEL_BINARY_DIR "/KelRT")};
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char *> envp;
  for (const std::string &e : env) envp.push_back(const_cast<char *>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// The exit status of a process, waiting at most the given seconds (then it is killed: -1).
int wait_exit(pid_t pid, int seconds) {
  const uint64_t deadline = sysclock_ns() + uint64_t(seconds) * 1000000000u;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (sysclock_ns() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    usleep(20000);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(KelRTHandover, ASecondInstanceHandsItsDocumentToTheRunningOne) {
  Xvfb x;
  if (!x.running()) GTEST_SKIP() << "no Xvfb here";
  TempFolder tmp;
  const std::string run = tmp.mkdir("run");
  ASSERT_EQ(chmod(run.c_str(), 0700), 0);
  const std::string doc = tmp.write("handed.pat",
                                    "kel v2;\n#N vpatcher 40 40 340 240;\n"
                                    "#P message 20 150 60 196617 \\; kel quit;\n"
                                    "#P newex 20 120 40 196617 print;\n"
                                    "#P message 100 90 120 196617 handed over;\n"
                                    "#P newex 20 60 50 196617 t b b;\n"
                                    "#P newex 20 30 60 196617 loadbang;\n"
                                    "#P connect 0 0 1 0;\n#P connect 1 1 2 0;\n#P connect 2 0 3 0;\n"
                                    "#P connect 1 0 4 0;\n#P pop;\n");
  std::vector<std::string> env;
  for (char **e = environ; *e; ++e) {
    const std::string s = *e;
    for (const char *drop : {"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=", "XDG_DATA_HOME=", "XDG_CONFIG_HOME=",
                             "ASAN_OPTIONS="})
      if (s.rfind(drop, 0) == 0) goto skip;
    env.push_back(s);
  skip:;
  }
  // The leak check at the end of a windowed run is left to the other windowed tests: at the end
  // of this one the leak checker's tracer often crashes (signal 11 in the tracer itself) while
  // it stops the threads, which says nothing of the hand-over.
  const char *asan = std::getenv("ASAN_OPTIONS");
  env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "detect_leaks=0");
  env.push_back("DISPLAY=" + x.name());
  env.push_back("XDG_RUNTIME_DIR=" + run);
  env.push_back("XDG_DATA_HOME=" + tmp.mkdir("data"));
  env.push_back("XDG_CONFIG_HOME=" + tmp.mkdir("config"));
  // The frame's placement from the registry store: the window is put there, and its place is
  // saved again at the end.
  tmp.mkdir("config/Orrelwick/Kel Preferences");
  tmp.write("config/Orrelwick/Kel Preferences/registry.txt",
            "main_frametop=50\nmain_frameleft=100\nmain_framebottom=650\nmain_frameright=900\nmain_framestate=0\n");
  // Written back by the store, which keeps its names in order.
  const std::string placement =
      "main_framebottom=650\nmain_frameleft=100\nmain_frameright=900\nmain_framestate=0\nmain_frametop=50\n";

  const pid_t first = spawn_kelrt({}, env, tmp / "first.out");
  ASSERT_GT(first, 0);
  // The first instance listens once its socket is there.
  const std::string sock = run + "/kel-Kel.sock";
  const uint64_t deadline = sysclock_ns() + 30000000000ull;
  while (access(sock.c_str(), F_OK) != 0 && sysclock_ns() < deadline) usleep(20000);
  ASSERT_EQ(access(sock.c_str(), F_OK), 0) << tmp.read("first.out");

  const pid_t second = spawn_kelrt({doc}, env, tmp / "second.out");
  ASSERT_GT(second, 0);
  EXPECT_EQ(wait_exit(second, 30), 0);
  EXPECT_EQ(tmp.read("second.out"), "");  // it only handed over
  EXPECT_EQ(wait_exit(first, 30), 0) << tmp.read("first.out");  // the document quits the first instance
  EXPECT_NE(tmp.read("first.out").find("print: handed over"), std::string::npos) << tmp.read("first.out");
  EXPECT_NE(access(sock.c_str(), F_OK), 0);  // removed at the end
  EXPECT_EQ(tmp.read("config/Orrelwick/Kel Preferences/registry.txt"), placement);
}

}  // namespace

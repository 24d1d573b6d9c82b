// KelRT on a virtual screen opening the first example document: its patcher window shows the
// boxes and cords, read back from the X server.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "temp_folder.h"
#include "x11_screen.h"
#include "xvfb.h"

extern char **environ;

namespace {

// Dark pixels in a rectangle of the captured screen.
int dark_in(const std::vector<uint32_t> &px, int width, int left, int top, int right, int bottom) {
  int n = 0;
  for (int v = top; v < bottom; v++)
    for (int h = left; h < right; h++) {
      const uint32_t c = px[size_t(v) * size_t(width) + size_t(h)];
      if (((c >> 16) & 0xFF) < 0x40 && ((c >> 8) & 0xFF) < 0x40 && (c & 0xFF) < 0x40) n++;
    }
  return n;
}

TEST(KelRTPatcherWindow, TheExampleShowsItsBoxes) {
  Xvfb x("1024x768x24");
  if (!x.running()) GTEST_SKIP() << "no Xvfb here";
  TempFolder config;
  std::vector<std::string> env;
  for (char **e = environ; *e; e++) {
    const std::string s = *e;
    if (s.rfind("DISPLAY=", 0) && s.rfind("WAYLAND_DISPLAY=", 0) && s.rfind("XDG_CONFIG_HOME=", 0) &&
        s.rfind("XDG_RUNTIME_DIR=", 0))
      env.push_back(s);
  }
  env.push_back("DISPLAY=" + x.name());
  env.push_back("XDG_CONFIG_HOME=" + config.path());
  env.push_back("XDG_RUNTIME_DIR=" + config.path());
  std::vector<char *> envp;
  for (std::string &s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string program = KEL_BINARY_DIR "/KelRT", document = KEL_FIXTURES "/../../examples/counter.pat";
  const std::string out = config.path() + "/out.txt";
  char *argv[] = {program.data(), document.data(), nullptr};
  const auto spawn = [&] {
    posix_spawn_file_actions_t to_file;
    posix_spawn_file_actions_init(&to_file);
    posix_spawn_file_actions_addopen(&to_file, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&to_file, 1, 2);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), &to_file, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&to_file);
    return pid;
  };
  const auto output = [&] {
    std::ifstream in(out);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  pid_t pid = spawn();
  ASSERT_GT(pid, 0);

  // The document's window: its content below its title bar, left of its scroll bar. An empty
  // window shows nothing dark there; the counter's boxes, texts and cords do.
  std::vector<uint32_t> px;
  std::string why;
  int dark = 0;
  bool restarted = false;
  for (int tries = 0; tries < 120 && dark < 400; tries++) {
    usleep(250000);
    // Now and then, on a loaded machine, SDL cannot open the virtual screen just started: the
    // program says so and runs headless; it is started once more, as the window is what counts.
    if (!restarted && output().find("running without a display") != std::string::npos) {
      std::fprintf(stderr, "started again, after: %s", output().c_str());
      restarted = true;
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
      pid = spawn();
      ASSERT_GT(pid, 0);
    }
    if (capture_sdl_window(x.name(), 1024, 768, &px, &why)) dark = dark_in(px, 1024, 45, 90, 400, 300);
  }
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_GE(dark, 400) << why << "\n" << output();
}

}  // namespace

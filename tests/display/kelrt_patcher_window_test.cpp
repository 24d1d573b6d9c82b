// KelRT on a virtual screen opening the first example document: its patcher window shows the
// boxes and cords, read back from the X server.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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
  char *argv[] = {program.data(), document.data(), nullptr};
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &quiet, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&quiet);

  // The document's window: its content below its title bar, left of its scroll bar. An empty
  // window shows nothing dark there; the counter's boxes, texts and cords do.
  std::vector<uint32_t> px;
  std::string why;
  int dark = 0;
  for (int tries = 0; tries < 120 && dark < 400; tries++) {
    usleep(250000);
    if (capture_sdl_window(x.name(), 1024, 768, &px, &why)) dark = dark_in(px, 1024, 45, 90, 400, 300);
  }
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_GE(dark, 400) << why;
}

}  // namespace

// KelRT started on a virtual screen for the tests that watch and work it as a person would.
#include "kelrt_on_screen.h"

#include <X11/keysym.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platsys/clock.h"
#include "platsys/registry.h"

// Runs the program as a child process on a virtual screen and polls its window's pixels, its
// output file and its exit, each for at most a minute. start() sets pid_, which wait_for()
// replaces on a restart and exit_status() clears once the child is reaped. px_ holds the last
// captured screen, so pixel checks see what wait_for() last fetched. input_ is null until
// connect() succeeds, so ctrl_tap() must come after it.
extern char **environ;

namespace {

constexpr uint64_t kMinute = 60000000000ull;

}  // namespace

void kelrt_placeframe(const std::string &config, int width, int height) {
  const char *saved = getenv("XDG_CONFIG_HOME");
  // Copied because the setenv below may invalidate the pointer getenv returned.
  const std::string keep = saved ? saved : "";
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  const struct {
    const char *name;
    uint32_t value;
  } place[] = {{"main_frametop", 0}, {"main_frameleft", 0}, {"main_framebottom", uint32_t(height)},
               {"main_frameright", uint32_t(width)}, {"main_framestate", 0}};
  for (const auto &p : place) EXPECT_EQ(sysreg_set_dword("Kel", p.name, p.value), 0);
  if (saved)
    setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
}

void KelRTOnScreen::start(const std::vector<std::string> &args) {
  args_ = args;
  kelrt_placeframe(config_.path(), kWidth, kHeight);
  const std::string display = "DISPLAY=" + x_.name(), cfg = "XDG_CONFIG_HOME=" + config_.path(),
                    run = "XDG_RUNTIME_DIR=" + config_.path(), out = config_.path() + "/out.txt";
  // The program's path arrives as $0 and the output file as $1, which is shifted off before the
  // rest is passed on. exec keeps the shell's process id, so pid_ is the program's own.
  std::vector<const char *> argv = {"/bin/sh", "-c", "out=$1; shift; exec \"$0\" \"$@\" > \"$out\" 2>&1",
                                    KEL_BINARY_DIR "/KelRT", out.c_str()};
  for (const std::string &a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  std::vector<const char *> env;
  // rfind(prefix, 0) is 0 only for an entry that starts with the prefix, so a non-zero result
  // keeps the entry. Three of the four dropped variables are added again below; WAYLAND_DISPLAY
  // stays out.
  for (char **e = environ; *e; ++e)
    if (std::string(*e).rfind("WAYLAND_DISPLAY=", 0) && std::string(*e).rfind("DISPLAY=", 0) &&
        std::string(*e).rfind("XDG_CONFIG_HOME=", 0) && std::string(*e).rfind("XDG_RUNTIME_DIR=", 0))
      env.push_back(*e);
  for (const std::string *s : {&display, &cfg, &run}) env.push_back(s->c_str());
  env.push_back(nullptr);
  ASSERT_EQ(posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, const_cast<char **>(argv.data()),
                        const_cast<char **>(env.data())),
            0);
}

void KelRTOnScreen::TearDown() {
  input_.reset();
  // A pid_ of 0 means already reaped; kill(0) would signal the tests' own process group.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

std::string KelRTOnScreen::output() const {
  std::ifstream in(folder() + "/out.txt");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool KelRTOnScreen::wait_for(const std::function<bool()> &ready) {
  const uint64_t deadline = sysclock_ns() + kMinute;
  std::string why;
  while (sysclock_ns() < deadline) {
    // Now and then, on a loaded machine, SDL cannot open the virtual screen the program was just
    // given: the program says so and runs headless. What the tests check is the window, so the
    // program is started once more.
    if (!restarted_ && pid_ > 0 && output().find("running without a display") != std::string::npos) {
      std::fprintf(stderr, "started again, after: %s", output().c_str());
      restarted_ = true;
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = 0;
      // The shell's redirection empties out.txt, and the deadline is not extended.
      start(args_);
    }
    why = "the screen never showed it";
    if (capture_sdl_window(x_.name(), kWidth, kHeight, &px_, &why) && ready()) return true;
    usleep(50000);
  }
  ADD_FAILURE() << "waited a minute: " << why;
  return false;
}

int KelRTOnScreen::dark_in(int left, int top, int right, int bottom) const {
  int n = 0;
  // Right and bottom are exclusive. Only the low byte counts: 0x7F is dark, the desktop's 0x808080
  // is not.
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) n += (at(x, y) & 0xFF) < 0x80;
  return n;
}

bool KelRTOnScreen::connect() {
  const uint64_t deadline = sysclock_ns() + kMinute;
  while (sysclock_ns() < deadline) {
    input_ = std::make_unique<X11Input>(x_.name());
    std::string why;
    if (input_->ready(&why)) return true;
    input_.reset();
    usleep(50000);
  }
  return false;
}

void KelRTOnScreen::ctrl_tap(unsigned long keysym) {
  input_->key(XK_Control_L, true);
  input_->tap(keysym);
  input_->key(XK_Control_L, false);
}

int KelRTOnScreen::exit_status() {
  const uint64_t deadline = sysclock_ns() + kMinute;
  while (sysclock_ns() < deadline) {
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = 0;
      // Death by SIGTERM (15) gives 143, as a shell reports it; -1 below means it never quit in
      // time.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    usleep(50000);
  }
  return -1;
}

// KelRT showing its frame over the whole of virtual screens of several sizes: the scheduler
// keeps its time however large the screen, since the display is shown only where and when it
// changes, never on the scheduler's path.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "kelrt_on_screen.h"

namespace {

// Runs KelRT with its display on the X server named and its preferences in config, on one
// document; its output. The runtime folder is config too, so that runs on other screens at
// the same time do not hand their documents to each other.
std::string run_on_screen(const std::string &display, const std::string &config, const std::string &document) {
  const std::string command = "env -u WAYLAND_DISPLAY DISPLAY=" + display + " 'XDG_CONFIG_HOME=" + config +
                              "' 'XDG_RUNTIME_DIR=" + config + "' '" KEL_BINARY_DIR "/KelRT' '" + document + "' 2>&1";
  std::string out;
  FILE *p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

struct Screen {
  int width, height;
};
void PrintTo(const Screen &s, std::ostream *os) { *os << s.width << "x" << s.height; }

class KelRTScreen : public testing::TestWithParam<Screen> {};

// Half a second after loading, a metro of 10 ms starts counting with a delay of 5 s: 500 ticks,
// as headless. A heavily loaded machine can hold the main thread past the scheduler's slop now
// and then, headless too, and so lose some ticks; a display in the scheduler's way loses a
// hundred or more at 1920x1080 and nearly all at 3840x2160, which the bound still catches.
TEST_P(KelRTScreen, AMetroKeepsItsTimeOnTheScreen) {
  const Screen s = GetParam();
  Xvfb x(std::to_string(s.width) + "x" + std::to_string(s.height) + "x24");
  if (!x.running()) GTEST_SKIP() << "no Xvfb here";
  TempFolder config;
  kelrt_placeframe(config.path(), s.width, s.height);
  const std::string out = run_on_screen(x.name(), config.path(), KEL_FIXTURES "/display/metro_five_seconds.pat");
  int fired = -1;
  const size_t at = out.find("fired: ");
  if (at != std::string::npos) fired = std::atoi(out.c_str() + at + 7);
  EXPECT_LE(fired, 500) << out;
  EXPECT_GE(fired, 450) << s.width << "x" << s.height << ": " << out;
}

INSTANTIATE_TEST_SUITE_P(Sizes, KelRTScreen, testing::Values(Screen{1024, 768}, Screen{1920, 1080}, Screen{3840, 2160}),
                         [](const testing::TestParamInfo<Screen> &i) {
                           return std::to_string(i.param.width) + "x" + std::to_string(i.param.height);
                         });

}  // namespace

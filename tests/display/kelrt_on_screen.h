// KelRT started as a person starts it, on a virtual screen: its preferences and runtime folder
// in a folder of its own, the frame over the whole screen; its screen read back from the X
// server and real X input sent to it.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "temp_folder.h"
#include "x11_screen.h"
#include "xvfb.h"

// Keeps the frame's placement in the preferences under config: width x height from the top-left.
void kelrt_placeframe(const std::string &config, int width, int height);

class KelRTOnScreen : public testing::Test {
 protected:
  static constexpr int kWidth = 1024, kHeight = 768;

  void TearDown() override;
  // Starts KelRT with the arguments, on the screen, its output to out.txt in folder().
  void start(const std::vector<std::string> &args);
  const std::string &folder() const { return config_.path(); }
  // Everything the program has written to its standard output and error.
  std::string output() const;
  // Waits (at most a minute, for a loaded machine) until a capture of the screen satisfies
  // ready, which reads it with at and dark_in.
  bool wait_for(const std::function<bool()> &ready);
  uint32_t at(int x, int y) const { return px_[size_t(y * kWidth + x)]; }
  // Pixels darker than mid-grey in a rectangle of the capture.
  int dark_in(int left, int top, int right, int bottom) const;
  // Connects the X input to KelRT's window (false when it has none within a minute).
  bool connect();
  // A key with Ctrl held, as Ctrl+Q.
  void ctrl_tap(unsigned long keysym);
  // The exit status, once the program ended within a minute; -1 when it did not.
  int exit_status();

  Xvfb x_{std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24"};
  std::unique_ptr<X11Input> input_;
  std::vector<uint32_t> px_;

 private:
  TempFolder config_;
  pid_t pid_ = 0;
  std::vector<std::string> args_;  // what the program was started with
  bool restarted_ = false;
};

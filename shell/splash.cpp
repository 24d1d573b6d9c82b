// The splash box: picture 2310 in a plain box centred on the frame's monitor during start-up,
// with one status line drawn over it. The About box is the same box. Without a display no box
// is made and the status lines go to the console while verbose is on; lines given before the
// kernel runs wait for it.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kel/kel.h"
#include "kernel/kernel_internal.h"
#include "shell/monitor.h"
#include "shell/shell_internal.h"
#include "toolbox/fonts.h"
#include "toolbox/pictures.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows.h"

namespace {

constexpr int16_t kSplashPicture = 2310;
constexpr int16_t kStatusLeft = 34, kStatusAbove = 18, kStatusWidth = 400, kStatusHeight = 14;

WindowPtr splash_window = nullptr;
bool holding = false;  // lines are held while the kernel is down, posted once it runs
std::vector<std::string> waiting_lines;

Rect status_rect(WindowPtr w) {
  const Rect &r = w->portRect;
  const int16_t top = int16_t(r.bottom - kStatusAbove);
  return Rect{top, kStatusLeft, int16_t(top + kStatusHeight), int16_t(kStatusLeft + kStatusWidth)};
}

}  // namespace

WindowPtr infobox_open(void) {
  PicHandle pic = GetPicture(kSplashPicture);
  const int16_t height = pic ? int16_t((*pic)->picFrame.bottom - (*pic)->picFrame.top) : 150;
  const int16_t width = pic ? int16_t((*pic)->picFrame.right - (*pic)->picFrame.left) : 460;
  // Centred on the monitor the frame lies on (the whole desktop with nothing known of them).
  Rect desk;
  tb_desktop_getrect(&desk);
  monitor_framerect(&desk);
  const int16_t top = int16_t(desk.top + (desk.bottom - desk.top - height) / 2);
  const int16_t left = int16_t(desk.left + (desk.right - desk.left - width) / 2);
  Rect r{top, left, int16_t(top + height), int16_t(left + width)};
  const uint8_t untitled[1] = {0};
  WindowPtr w = NewCWindow(nullptr, &r, untitled, false, plainDBox, reinterpret_cast<WindowPtr>(-1), false, 0);
  if (!w) return nullptr;
  tb_window_setlayer(w, kWindowLayerTopLevel);
  MacShowWindow(w);
  // Drawn now, whole: nothing is left for an update to do.
  BeginUpdate(w);
  EndUpdate(w);
  GrafPtr saved;
  GetPort(&saved);
  MacSetPort(w);
  EraseRect(&w->portRect);
  if (pic) DrawPicture(pic, &w->portRect);
  MacSetPort(saved);
  return w;
}

void infobox_settext(WindowPtr w, const char *text) {
  if (!w) return;
  GrafPtr saved;
  GetPort(&saved);
  MacSetPort(w);
  const Rect r = status_rect(w);
  EraseRect(&r);
  TextFont(geneva);
  TextFace(0);
  TextSize(10);
  MoveTo(r.left, int16_t(r.bottom - 3));
  const size_t n = std::strlen(text);
  // Clipped to the status item, as a static text of its width is.
  RgnHandle clip = NewRgn(), item = NewRgn();
  GetClip(clip);
  RectRgn(item, &r);
  SetClip(item);
  DrawText(text, 0, int16_t(n > 255 ? 255 : n));
  SetClip(clip);
  DisposeRgn(clip);
  DisposeRgn(item);
  MacSetPort(saved);
}

void splash_open(void) {
  if (!splash_window) splash_window = infobox_open();
}

void splash_close(void) {
  if (splash_window) DisposeWindow(splash_window);
  splash_window = nullptr;
}

WindowPtr splash_windowptr(void) { return splash_window; }

void startup_post(const char *line) {
  if (holding)
    waiting_lines.emplace_back(line);
  else
    post("%s", line);
}

void startup_holdlines(void) { holding = true; }

void startup_kernelready(void) {
  holding = false;
  for (const std::string &line : waiting_lines) post("%s", line.c_str());
  waiting_lines.clear();
  waiting_lines.shrink_to_fit();
}

void splash_status(const char *fmt, ...) {
  if (!splash_window && !kel_verbose) return;
  char line[257];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  if (splash_window) {
    infobox_settext(splash_window, line);
    shell_present();
  }
  if (kel_verbose) startup_post(line);
}

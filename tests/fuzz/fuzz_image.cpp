// libFuzzer target: arbitrary bytes opened as a movie through the QuickTime layer (the helper
// library decodes PNG, JPEG, GIF and, through FFmpeg, videos), its frame drawn into a
// QuickTime world and copied into a runtime world: every input must give an error or a
// picture, and nothing is read or written outside the worlds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "kel/kel.h"
#include "kel/kel_xqt.h"
#include "kernel/kernel_internal.h"
#include "media/media_internal.h"
#include "platsys/folders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started = [] {
    kel_kernel_init();
    // The helper library of this build: <build>/support, beside <build>/tests/fuzz.
    char exe[4096];
    if (sysfolders_program(exe, sizeof exe) == 0) {
      std::string dir = exe;
      dir = dir.substr(0, dir.rfind('/'));
      media::xqt_setlibrary((dir + "/../../support/KelQuicktime.so").c_str());
    }
    return XQT_InitializeQTML(0) == 0;
  }();
  if (!started || size > (1 << 20)) return 0;
  Handle h = XQT_NewHandle(int32_t(size));
  if (!h) return 0;
  if (size) std::memcpy(*h, data, size);
  Movie movie = nullptr;
  if (XQT_NewMovieFromHandle(&movie, h, 1, nullptr) == 0 && movie) {
    Rect box{0, 0, 0, 0};
    XQT_GetMovieBox(movie, &box);
    // Drawn at a size of its own choosing, scaled, so every input exercises the drawing.
    Rect small{0, 0, 37, 23};
    GWorldPtr qt = nullptr, kel = nullptr;
    if (XQT_NewGWorld(&qt, 32, &small, nullptr, nullptr, 0) == 0 && NewGWorld(&kel, 32, &small, nullptr, nullptr, 0) == 0) {
      XQT_QTGWorldClear(qt, 0xFFFFFFFFu);
      XQT_SetMovieBox(movie, &small);
      XQT_SetMovieGWorld(movie, qt, nullptr);
      XQT_SetMovieTimeValue(movie, XQT_GetMovieDuration(movie) / 2);
      XQT_MoviesTask(movie, 0);
      XQT_QT2KelGWorldCopy(qt, kel);
    }
    XQT_DisposeGWorld(qt);
    DisposeGWorld(kel);
    XQT_DisposeMovie(movie);
  }
  XQT_DisposeHandle(h);
  return 0;
}

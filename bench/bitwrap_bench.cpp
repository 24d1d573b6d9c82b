// The rescaler's speed on one core: a 1920 x 1080 picture to 640 x 360 with the Mitchell
// filter, the same picture enlarged a little with Lanczos-3, and a box image's whole road: a
// 4000 x 3000 JPEG decoded by the QuickTime helper library and rescaled to 200 x 150, on the
// calling thread and as an object image on its worker (wall time from the box's first drawing
// to the rescaled picture collected, and the main thread's own share of it).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>
#include <turbojpeg.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "kel/kel_bitwrap.h"
#include "kel/kel_path.h"
#include "kel/kel_qtimage.h"
#include "media/media_internal.h"
#include "files/files_internal.h"
#include "patcher/patcher_internal.h"
#include "platsys/folders.h"
#include "shell/shell_internal.h"

namespace {

struct Area {
  std::vector<unsigned char> px;
  bitwrap_bitmap map;
  Area(int w, int h) : px(size_t(w) * h * 4) {
    for (size_t i = 0; i < px.size(); ++i) px[i] = (unsigned char)(i * 2654435761u >> 24);
    map = {px.data(), w, h, w * 4, 4, 8, {0, 0}};
  }
};

void rescale(benchmark::State &state, int sw, int sh, int dw, int dh, bitwrap_filter_fn f) {
  bitwrap_init();
  Area src(sw, sh), dst(dw, dh);
  for (auto _ : state) {
    if (bitwrap_interp(&src.map, &dst.map, f, 0) != 0) state.SkipWithError("rescale failed");
    benchmark::DoNotOptimize(dst.px.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * dw * dh);
}

void BM_Rescale1920x1080To640x360Mitchell(benchmark::State &state) {
  rescale(state, 1920, 1080, 640, 360, bitwrap_mitchell_filter);
}
BENCHMARK(BM_Rescale1920x1080To640x360Mitchell)->Unit(benchmark::kMillisecond);

void BM_Rescale4000x3000To200x150Mitchell(benchmark::State &state) {
  rescale(state, 4000, 3000, 200, 150, bitwrap_mitchell_filter);
}
BENCHMARK(BM_Rescale4000x3000To200x150Mitchell)->Unit(benchmark::kMillisecond);

void BM_Rescale640x360To800x450Lanczos3(benchmark::State &state) {
  rescale(state, 640, 360, 800, 450, bitwrap_lanczos3_filter);
}
BENCHMARK(BM_Rescale640x360To800x450Lanczos3)->Unit(benchmark::kMillisecond);

// A photo-like 4000 x 3000 JPEG (gradients and grain) written to a folder of its own.
std::string write_photo(std::string *folder) {
  const int w = 4000, h = 3000;
  std::vector<unsigned char> px(size_t(w) * h * 3);
  uint32_t seed = 1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      unsigned char *p = &px[(size_t(y) * w + x) * 3];
      p[0] = (unsigned char)(x * 255 / w + (seed >> 29));
      p[1] = (unsigned char)(y * 255 / h + (seed >> 30));
      p[2] = (unsigned char)((x + y) * 127 / (w + h) + 64);
    }
  tjhandle tj = tjInitCompress();
  unsigned char *jpg = nullptr;
  unsigned long size = 0;
  tjCompress2(tj, px.data(), w, w * 3, h, TJPF_RGB, &jpg, &size, TJSAMP_420, 85, 0);
  tjDestroy(tj);
  char tmpl[] = "/tmp/kel-bench-XXXXXX";
  *folder = mkdtemp(tmpl) ? tmpl : "/tmp";
  const std::string path = *folder + "/photo.jpg";
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f) {
    std::fwrite(jpg, 1, size, f);
    std::fclose(f);
  }
  tjFree(jpg);
  return path;
}

// The helper library beside the build's program, and the photo written into a folder of its
// own; gives the folder's path id.
short photo_ready(std::string *folder) {
  char exe[4096];
  if (sysfolders_program(exe, sizeof exe) == 0) {
    std::string dir = exe;
    dir = dir.substr(0, dir.rfind('/'));
    media::xqt_setlibrary((dir + "/../support/KelQuicktime.so").c_str());
  }
  write_photo(folder);
  short path = 0;
  char name[KEL_MAX_FILENAME];
  path_frompathname((*folder + "/").c_str(), &path, name);
  return path;
}

void BM_BoxImageJpeg4000x3000To200x150(benchmark::State &state) {
  kel_runtime_init();
  bitwrap_init();
  std::string folder;
  const short path = photo_ready(&folder);
  std::vector<unsigned char> out(200 * 150 * 4);
  bitwrap_bitmap dst = {out.data(), 200, 150, 200 * 4, 4, 8, {0, 0}};
  for (auto _ : state) {
    GWorldPtr world = nullptr;
    if (qtimage_open("photo.jpg", path, &world, nullptr) != 0 || !world) {
      state.SkipWithError("the photo did not load");
      break;
    }
    bitwrap_bitmap src;
    if (bitwrap_wrap_gworld(&src, world, &world->portRect) != 0 ||
        bitwrap_interp(&src, &dst, bitwrap_mitchell_filter, 0) != 0)
      state.SkipWithError("rescale failed");
    DisposeGWorld(world);
    benchmark::DoNotOptimize(out.data());
  }
  std::remove((folder + "/photo.jpg").c_str());
  rmdir(folder.c_str());
}
BENCHMARK(BM_BoxImageJpeg4000x3000To200x150)->Unit(benchmark::kMillisecond);

void BM_ObjectImageJpeg4000x3000On200x150Box(benchmark::State &state) {
  kel_runtime_init();
  std::string folder;
  const short path = photo_ready(&folder);
  const short before = path_getdefault();
  path_setdefault_single(path);
  t_box box{};
  box.b_rect = t_boxrect{0, 0, 150, 200};
  double main_thread = 0;
  for (auto _ : state) {
    t_boximage *x = boximage_new(&box, gensym("photo.jpg"), 200, 150, 0);
    struct timespec t0, t1;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
    boximage_load(x);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
    main_thread += double(t1.tv_sec - t0.tv_sec) * 1e3 + double(t1.tv_nsec - t0.tv_nsec) * 1e-6;
    boximage_wait(x);
    if (!boximage_loaded(x)) state.SkipWithError("the photo did not load");
    boximage_free(x);
  }
  state.counters["main_thread_ms"] = main_thread / double(state.iterations());
  path_setdefault_single(before);
  std::remove((folder + "/photo.jpg").c_str());
  rmdir(folder.c_str());
}
BENCHMARK(BM_ObjectImageJpeg4000x3000On200x150Box)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
